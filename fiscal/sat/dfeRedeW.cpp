/*
 * Writes a TRede as a config document, with size checks that end up as alerts in the generator.
 * GerarXml starts the buffers afresh, opens the group and writes the fields, with the wireless,
 * LAN and proxy details depending on tipoInter, tipoLan and proxy. Most fields go through wCampo;
 * the wireless key and the two passwords go through CampoLiteral, which lets wCampo check them but
 * appends the element itself.
 */
#include "fiscal/sat/dfeRedeW.h"

#include "fiscal/xml/dfeAuxiliar.h"

namespace dfeRede {

namespace {
// XML escaping of a text value, by the writer's own attribute helper.
QString Escapar(const QString& v)
{
    // The helper's result has four characters before the value and a closing quote after it. For
    // the value ab it is 7 long, so mid(4, 2) gives back ab.
    const QString a = AtributoXML(QStringLiteral("v"), v); // ' v="..."'
    return a.mid(4, a.size() - 5);
}
} // namespace

TRedeW::TRedeW(const TRede* AOwner)
    : Rede(AOwner)
{
}

// Writes an optional text element whose value is escaped but otherwise kept as it stands, blanks
// included. An empty value gives neither an element nor a check.
void TRedeW::CampoLiteral(
    const QString& ID, const QString& TAG, int max, const QString& Valor, const QString& Descricao)
{
    if (Valor.isEmpty())
        return;
    TGerador& g = Gerador;
    // The size rules and their alerts stay the writer's own.
    const bool somenteValidar = g.Opcoes.SomenteValidar;
    // While this is set, wCampo checks the value without writing it; otherwise the element would
    // appear twice. The caller's setting must be put back before the next field, or that one would
    // not be written either.
    g.Opcoes.SomenteValidar = true;
    g.wCampo(tcStr, ID, TAG, 1, max, 0, Valor, Descricao);
    g.Opcoes.SomenteValidar = somenteValidar;
    if (somenteValidar)
        return;
    QByteArray& out = g.ArquivoFormatoXML;
    // Appending by hand means doing the generator's layout here too: with a size of 3 at level 1
    // the tag gets three blanks, and the line ends in CR LF.
    if (g.Opcoes.IdentarXML)
        out.append(QByteArray(g.Opcoes.TamanhoIdentacao * g.Opcoes.FNivelIdentacao, ' '));
    const QByteArray tag = TAG.toUtf8();
    out += '<' + tag + '>' + Escapar(Valor).toUtf8() + "</" + tag + '>';
    if (g.Opcoes.IdentarXML)
        out.append("\r\n", 2);
}

bool TRedeW::GerarXml()
{
    TGerador& g = Gerador;
    const TRede& r = *Rede;
    g.LayoutArquivoTXT.clear();
    g.ArquivoFormatoTXT.clear();
    g.ArquivoFormatoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (g.Opcoes.IdentarXML)
        g.ArquivoFormatoXML += "\r\n";

    g.wGrupo(QStringLiteral("config"));
    g.wCampo(tcStr, QStringLiteral("C01"), QStringLiteral("tipoInter"), 1, 4, 1, TipoInterfaceToStr(r.tipoInter),
        QStringLiteral("Tipo de interface de rede utilizada pelo Equipamento"));
    // With infETHE these three settings are left out even when they hold values, so they do not
    // survive a save and reload.
    if (r.tipoInter == infWIFI) {
        g.wCampo(tcStr, QStringLiteral("C02"), QStringLiteral("SSID"), 1, 32, 0, r.SSID,
            QStringLiteral("Nome da rede sem fio do estabelecimento"));
        g.wCampo(tcStr, QStringLiteral("C03"), QStringLiteral("seg"), 1, 25, 0, SegSemFioToStr(r.seg),
            QStringLiteral("Se a rede sem fio possui algum tipo de segurança"));
        CampoLiteral(QStringLiteral("C04"), QStringLiteral("codigo"), 64, r.codigo,
            QStringLiteral("Frase ou chave de acesso à rede sem fio"));
    }
    g.wCampo(tcStr, QStringLiteral("C05"), QStringLiteral("tipoLan"), 1, 8, 1, TipoLanToStr(r.tipoLan),
        QStringLiteral("Tipo de Rede LAN utilizada"));
    // At most one of the two LAN blocks is written, and lanDHCP writes neither. An infETHE,
    // lanDHCP setup with proxy 0 therefore yields just tipoInter, tipoLan and proxy.
    if (r.tipoLan == lanPPPoE) {
        g.wCampo(tcStr, QStringLiteral("C11"), QStringLiteral("usuario"), 1, 64, 0, r.usuario,
            QStringLiteral("Se a rede necessitar de usuário para obtenção do endereço IP"));
        CampoLiteral(QStringLiteral("C12"), QStringLiteral("senha"), 64, r.senha,
            QStringLiteral("Se a rede necessitar de senha para obtenção do endereço IP"));
    }
    if (r.tipoLan == lanIPFIX) {
        g.wCampo(
            tcStr, QStringLiteral("C06"), QStringLiteral("lanIP"), 1, 15, 0, r.lanIP, QStringLiteral("Endereço IP"));
        g.wCampo(tcStr, QStringLiteral("C07"), QStringLiteral("lanMask"), 1, 15, 0, r.lanMask,
            QStringLiteral("Máscara de sub-rede"));
        g.wCampo(
            tcStr, QStringLiteral("C08"), QStringLiteral("lanGW"), 1, 15, 0, r.lanGW, QStringLiteral("Gateway Padrão"));
        g.wCampo(tcStr, QStringLiteral("C09"), QStringLiteral("lanDNS1"), 1, 15, 0, r.lanDNS1,
            QStringLiteral("DNS preferencial"));
        g.wCampo(tcStr, QStringLiteral("C10"), QStringLiteral("lanDNS2"), 1, 15, 0, r.lanDNS2,
            QStringLiteral("DNS alternativo"));
    }
    g.wCampo(tcInt, QStringLiteral("C13"), QStringLiteral("proxy"), 1, 1, 1, r.proxy,
        QStringLiteral("0= Não usa proxy, 1= Proxy com configuração, 2= Proxy transparente"));
    // Both 1 and 2 pass this test, so a transparent proxy also gets its filled-in details written.
    if (r.proxy > 0) {
        g.wCampo(tcStr, QStringLiteral("C14"), QStringLiteral("proxy_ip"), 1, 15, 0, r.proxy_ip,
            QStringLiteral("Endereço IP do Servidor Proxy"));
        g.wCampo(tcInt, QStringLiteral("C15"), QStringLiteral("proxy_porta"), 1, 5, 0, r.proxy_porta,
            QStringLiteral("Porta TCP do Servidor Proxy"));
        g.wCampo(tcStr, QStringLiteral("C16"), QStringLiteral("proxy_user"), 1, 64, 0, r.proxy_user,
            QStringLiteral("Se o proxy necessitar de usuário para navegação"));
        CampoLiteral(QStringLiteral("C17"), QStringLiteral("proxy_senha"), 64, r.proxy_senha,
            QStringLiteral("Se o proxy necessitar de senha para navegação"));
    }
    g.wGrupo(QStringLiteral("/config"));
    // Alerts do not stop the writing: on false, the XML is still complete up to the closing tag.
    return g.ListaDeAlertas.isEmpty();
}

} // namespace dfeRede
