/*
 * Writes a cancellation as XML into Gerador, with the same methods for both shapes. GerarXml
 * stores the shape in ApenasTagsAplicacao, opens infCFe, lets GerarInfCFe write the inner groups
 * in their fixed order and ends with the signature. The group methods test that flag: the request
 * keeps the cancelled sale's key, the application's CNPJ and signAC and the till number, while
 * emit and total shrink to empty pairs of tags.
 */
#include "fiscal/sat/dfeCFeCancW.h"

#include "fiscal/xml/dfeAuxiliar.h"

namespace dfeCFeCanc {

TCFeCancW::TCFeCancW(TCFeCanc* AOwner)
    : CFeCanc(AOwner)
{
    Gerador.FIgnorarTagNivel = dfeCFe::GruposForaDoCaminho();
}

// The name uses the key's digits alone, so an ID with or without the CFe prefix gives the same
// file name; an ID without digits leaves just the suffix.
QString TCFeCancW::ObterNomeArquivo() const
{
    return SomenteDigitos(CFeCanc->infCFe.ID) + QStringLiteral("-can-cfe.xml");
}

bool TCFeCancW::GerarXml(bool ApenasTagsAplicacao)
{
    // The parameter hides the member of the same name, hence this->. The group methods read the
    // member, so it must be set before any of them runs.
    this->ApenasTagsAplicacao = ApenasTagsAplicacao;
    TGerador& g = Gerador;
    dfeCFe::IniciarDocumento(g);

    g.wGrupo(QStringLiteral("CFeCanc"));
    const TInfCFe& inf = CFeCanc->infCFe;
    // The digits serve twice, for the Id attribute and for the signature below, which keeps the
    // two on the same key. An ID that holds no digits goes into Id as it stands, trimmed and
    // without the prefix.
    const QString digitos = SomenteDigitos(inf.ID);
    QString infCFe = QStringLiteral("infCFe");
    if (!ApenasTagsAplicacao) {
        infCFe += AtributoXML(QStringLiteral("versao"), dfeCFe::FormatarVersao(inf.versao)) + QLatin1Char(' ');
        // The key named by the layout's prefix, as the signature's reference names it.
        infCFe
            += AtributoXML(QStringLiteral("Id"), digitos.isEmpty() ? inf.ID.trimmed() : QStringLiteral("CFe") + digitos)
            + QLatin1Char(' ');
    }
    // Written in both shapes and as held, so the caller supplies the CFe prefix; nothing is added
    // here as it is for Id.
    infCFe += AtributoXML(QStringLiteral("chCanc"), inf.chCanc);
    g.wGrupo(infCFe, QStringLiteral("A01"));
    if (!ApenasTagsAplicacao) {
        g.wCampo(tcDatCFe, QStringLiteral("A07"), QStringLiteral("dEmi"), 8, 8, 0, QVariant::fromValue(inf.dEmi()),
            QStringLiteral("Data de emissão"));
        // Takes the whole moment because the field is optional: at midnight the time half alone
        // would be zero and look like no time at all.
        g.wCampo(tcHorCFe, QStringLiteral("A08"), QStringLiteral("hEmi"), 6, 6, 0, QVariant::fromValue(inf.DataHora()),
            QStringLiteral("Hora de emissão"));
    }
    GerarInfCFe();
    g.wGrupo(QStringLiteral("/infCFe"));

    // Comes after infCFe is closed, so the signature is its sibling and not part of the content it
    // refers to.
    dfeCFe::EscreverAssinatura(g, Opcoes.GerarTagAssinatura, CFeCanc->signature, digitos);
    g.wGrupo(QStringLiteral("/CFeCanc"));
    return g.ListaDeAlertas.isEmpty();
}

// The calls follow the order of the groups in the XML, so moving one moves its group.
void TCFeCancW::GerarInfCFe()
{
    GerarIde();
    GerarEmit();
    GerarDest();
    GerarTotal();
    GerarInfAdic();
}

void TCFeCancW::GerarIde()
{
    TGerador& g = Gerador;
    const Tide& ide = CFeCanc->ide;
    // The request leaves out whatever the device assigns, such as the number, the date and the
    // check digit; CNPJ, signAC and numeroCaixa go out in both shapes.
    const bool completo = !ApenasTagsAplicacao;
    g.wGrupo(QStringLiteral("ide"), QStringLiteral("B01"));
    if (completo) {
        g.wCampo(tcInt, QStringLiteral("B02"), QStringLiteral("cUF"), 2, 2, 1, ide.cUF,
            QStringLiteral("Código do UF (Unidade da Federação)"));
        // A separate check, since a number can have two digits and still be no state's code. It
        // adds an alert and leaves the field already written in place.
        if (!ValidarCodigoUF(ide.cUF))
            g.wAlerta(QStringLiteral("B02"), QStringLiteral("cUF"),
                QStringLiteral("Código do UF (Unidade da Federação)"), QStringLiteral("Conteúdo inválido"));
        // Passed as text padded with zeros, so that 42 goes out as 000042 and fills the six
        // places.
        g.wCampo(tcStr, QStringLiteral("B03"), QStringLiteral("cNF"), 6, 6, 1, IntToStrZeros(ide.cNF, 6),
            QStringLiteral("Número da Nota Fiscal Eletrônica"));
        g.wCampo(tcInt, QStringLiteral("B04"), QStringLiteral("mod"), 2, 2, 1, ide.modelo, QStringLiteral("Modelo"));
        g.wCampo(tcInt, QStringLiteral("B05"), QStringLiteral("nserieSAT"), 9, 9, 1, ide.nserieSAT,
            QStringLiteral("Série do Documento Fiscal"));
        g.wCampo(tcInt, QStringLiteral("B06"), QStringLiteral("nCFe"), 6, 6, 1, ide.nCFe,
            QStringLiteral("Número do Cupom Fiscal Eletronico"));
        g.wCampo(tcDatCFe, QStringLiteral("B07"), QStringLiteral("dEmi"), 8, 8, 1, QVariant::fromValue(ide.dEmi()),
            QStringLiteral("Data de emissão"));
        g.wCampo(tcHorCFe, QStringLiteral("B08"), QStringLiteral("hEmi"), 6, 6, 0, QVariant::fromValue(ide.DataHora()),
            QStringLiteral("Hora de emissão"));
        g.wCampo(tcInt, QStringLiteral("B09"), QStringLiteral("cDV"), 1, 1, 1, ide.cDV,
            QStringLiteral("Digito Verificador"));
    }
    g.wCampoCNPJCPF(QStringLiteral("B10"), QStringLiteral("B10"), ide.CNPJ, true, true);
    g.wCampo(tcStr, QStringLiteral("B11"), QStringLiteral("signAC"), 344, 344, 1, ide.signAC,
        QStringLiteral("Assinatura do Aplicativo Comercial"));
    if (completo)
        g.wCampo(tcStr, QStringLiteral("B12"), QStringLiteral("assinaturaQRCODE"), 344, 344, 1, ide.assinaturaQRCODE,
            QStringLiteral("Assinatura Digital para uso em QRCODE"));
    g.wCampo(tcInt, QStringLiteral("B13"), QStringLiteral("numeroCaixa"), 3, 3, 1, ide.numeroCaixa,
        QStringLiteral("Número do Caixa ao qual o SAT está conectado"));
    g.wGrupo(QStringLiteral("/ide"));
}

void TCFeCancW::GerarEmit()
{
    TGerador& g = Gerador;
    const TEmit& e = CFeCanc->Emit;
    g.wGrupo(QStringLiteral("emit"), QStringLiteral("C01"));
    if (!ApenasTagsAplicacao) {
        g.wCampoCNPJCPF(QStringLiteral("C02"), QStringLiteral("C02"), e.CNPJ, true, true);
        g.wCampo(tcStr, QStringLiteral("C03"), QStringLiteral("xNome"), 1, 60, 1, e.xNome,
            QStringLiteral("Razão Social ou Nome"));
        g.wCampo(tcStr, QStringLiteral("C04"), QStringLiteral("xFant"), 1, 60, 0, e.xFant,
            QStringLiteral("Razão Social ou Nome"));
        GerarEnderEmit();
        g.wCampo(tcStr, QStringLiteral("C12"), QStringLiteral("IE"), 12, 12, 1, SomenteDigitos(e.IE),
            QStringLiteral("Inscrição Estadual"));
        g.wCampo(
            tcStr, QStringLiteral("C13"), QStringLiteral("IM"), 1, 15, 0, e.IM, QStringLiteral("Inscrição Municipal"));
    }
    g.wGrupo(QStringLiteral("/emit"));
}

void TCFeCancW::GerarEnderEmit()
{
    TGerador& g = Gerador;
    const TenderEmit& a = CFeCanc->Emit.EnderEmit;
    g.wGrupo(QStringLiteral("enderEmit"), QStringLiteral("C05"));
    g.wCampo(tcStr, QStringLiteral("C06"), QStringLiteral("xLgr"), 2, 60, 1, a.xLgr, QStringLiteral("Logradouro"));
    // Opcoes here is this writer's own set of options, apart from Gerador.Opcoes, which
    // TCFeCanc::Escrever fills.
    g.wCampo(tcStr, QStringLiteral("C07"), QStringLiteral("nro"), 1, 60, 1,
        ExecutarAjusteTagNro(Opcoes.AjustarTagNro, a.nro), QStringLiteral("Número"));
    g.wCampo(tcStr, QStringLiteral("C08"), QStringLiteral("xCpl"), 1, 60, 0, a.xCpl,
        QStringLiteral("Complemento (Endereço)"));
    g.wCampo(tcStr, QStringLiteral("C09"), QStringLiteral("xBairro"), 2, 60, 1, a.xBairro, QStringLiteral("Bairro"));
    g.wCampo(
        tcStr, QStringLiteral("C10"), QStringLiteral("xMun"), 2, 60, 1, a.xMun, QStringLiteral("Nome do Município"));
    g.wCampo(tcInt, QStringLiteral("C11"), QStringLiteral("CEP"), 8, 8, 1, a.CEP, QStringLiteral("CEP"));
    g.wGrupo(QStringLiteral("/enderEmit"));
}

void TCFeCancW::GerarDest()
{
    TGerador& g = Gerador;
    g.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    // The full document carries the buyer at any version; the request carries it only below layout
    // 0.07. A request at 0.06 has the buyer's number, one at 0.07 has an empty dest. A cleared
    // document has version 0 and so counts as below.
    if (!dfeCFe::VersaoAoMenos(CFeCanc->infCFe.versao, 0.07) || !ApenasTagsAplicacao)
        g.wCampoCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), CFeCanc->Dest.CNPJCPF, false, true);
    g.wGrupo(QStringLiteral("/dest"));
}

void TCFeCancW::GerarTotal()
{
    TGerador& g = Gerador;
    g.wGrupo(QStringLiteral("total"), QStringLiteral("W01"));
    if (!ApenasTagsAplicacao)
        g.wCampo(tcDe2, QStringLiteral("W11"), QStringLiteral("vCFe"), 1, 15, 1,
            QVariant::fromValue(CFeCanc->Total.vCFe), QStringLiteral("Valor Total do CF-e"));
    g.wGrupo(QStringLiteral("/total"));
}

void TCFeCancW::GerarInfAdic()
{
    // Without entries the group is left out altogether, unlike dest and total. With entries, the
    // request still gets just the empty pair of tags, because the entries belong to the full
    // document.
    if (CFeCanc->InfAdic.obsFisco.Count() == 0)
        return;
    Gerador.wGrupo(QStringLiteral("infAdic"), QStringLiteral("Z01"));
    if (!ApenasTagsAplicacao)
        GerarObsFisco();
    Gerador.wGrupo(QStringLiteral("/infAdic"));
}

void TCFeCancW::GerarObsFisco()
{
    // The sale's helper serves this list too, although its entry type is another; the last
    // argument tells it whether the layout has reached 0.08.
    dfeCFe::EscreverObsFisco(Gerador, CFeCanc->InfAdic.obsFisco, dfeCFe::VersaoAoMenos(CFeCanc->infCFe.versao, 0.08));
}

} // namespace dfeCFeCanc
