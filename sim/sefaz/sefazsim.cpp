// sefazsim: answers the NF-e/NFC-e 4.00 web services as a state tax authority does, over HTTPS
// with a client certificate, on 127.0.0.1 only.
//
//   sefazsim --cert server.pem --key server.key --ca ca.pem [--port N] [--schemas DIR]
//
// State folder (TIVENCO_SEFAZSIM_DIR): "servicos.ini" (written at start, addresses of this
// server), "falhas.ini" (fault injection, read at every call; per service, for the next N calls:
// [FecharProximas], [Http500Proximas] and [AtrasarProximas] by the service's name, the delay in
// [Atraso]; OcultarLoteAteResposta keeps a batch's notes unknown to the situation query until
// its receipt is answered), "contribuinte.ini" (CSC and IdCSC
// for the NFC-e QR code; cancellation deadline in minutes), "log/" (one file per call), "notas/",
// "numeros/", "recibos/", "inutilizacoes/", "eventos/" (what was done). Prints "PORTA <n>" once
// listening.
//
// A note's item, total and payment values are checked as the authority checks them (rules 629, 630,
// 483, 531-538, 564, 602-604, 610, 865, 866, 869; their words and tolerances in regras-valores.md
// beside this file).

#include "sim/sefaz/PedidoHttp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <memory>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

namespace {

const char* const kNFe = "http://www.portalfiscal.inf.br/nfe";
const char* const kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
const QString kWsdl = QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/");
const QString kVerAplic = QStringLiteral("SEFAZSIM_4.00");

QString Pasta;
QString PastaCA;
QString PastaSchemas;

// --- small XML helpers -----------------------------------------------------------------------

using TDoc = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

bool EhElemento(xmlNodePtr n, const char* nome)
{
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST nome) == 0;
}

xmlNodePtr Filho(xmlNodePtr pai, const char* nome)
{
    for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
        if (EhElemento(n, nome))
            return n;
    return nullptr;
}

xmlNodePtr PrimeiroElemento(xmlNodePtr pai)
{
    for (xmlNodePtr n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            return n;
    return nullptr;
}

// The first descendant of that name, depth first.
xmlNodePtr Achar(xmlNodePtr no, const char* nome)
{
    for (xmlNodePtr n = no ? no->children : nullptr; n; n = n->next) {
        if (EhElemento(n, nome))
            return n;
        if (xmlNodePtr r = Achar(n, nome))
            return r;
    }
    return nullptr;
}

QString Texto(xmlNodePtr n)
{
    if (!n)
        return {};
    xmlChar* t = xmlNodeGetContent(n);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(t));
    xmlFree(t);
    return r;
}

QString Atributo(xmlNodePtr n, const char* nome)
{
    if (!n)
        return {};
    xmlChar* t = xmlGetProp(n, BAD_CAST nome);
    const QString r = t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QString();
    xmlFree(t);
    return r;
}

QString Ns(xmlNodePtr n)
{
    return n && n->ns ? QString::fromUtf8(reinterpret_cast<const char*>(n->ns->href)) : QString();
}

QByteArray Serializar(xmlNodePtr n)
{
    xmlBufferPtr b = xmlBufferCreate();
    xmlNodeDump(b, n->doc, n, 0, 0);
    const QByteArray r(reinterpret_cast<const char*>(xmlBufferContent(b)), xmlBufferLength(b));
    xmlBufferFree(b);
    return r;
}

QString Escapar(const QString& s)
{
    return s.toHtmlEscaped();
}

// --- state -------------------------------------------------------------------------------------

// Read anew at every call: the tests change these files while the server runs.
QSettings& Reler(std::unique_ptr<QSettings>& s, const char* arquivo)
{
    s = std::make_unique<QSettings>(Pasta + u'/' + QLatin1String(arquivo), QSettings::IniFormat);
    return *s;
}

QSettings& Falhas()
{
    static std::unique_ptr<QSettings> s;
    return Reler(s, "falhas.ini");
}

// The company's settings at the authority: its CSC for the NFC-e QR code and the cancellation
// deadline.
QSettings& Contribuinte()
{
    static std::unique_ptr<QSettings> s;
    return Reler(s, "contribuinte.ini");
}

QByteArray Ler(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Gravar(const QString& arquivo, const QByteArray& dados)
{
    QDir().mkpath(QFileInfo(arquivo).path());
    QFile f(arquivo);
    if (f.open(QIODevice::WriteOnly))
        f.write(dados);
}

qint64 Proximo(const QString& contador)
{
    const QString arq = Pasta + QStringLiteral("/contadores/") + contador;
    const qint64 v = Ler(arq).toLongLong() + 1;
    Gravar(arq, QByteArray::number(v));
    return v;
}

QString Agora(int cUF)
{
    Q_UNUSED(cUF);
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
}

QString NovoProtocolo(int cUF)
{
    return QStringLiteral("1%1%2%3")
        .arg(cUF, 2, 10, QLatin1Char('0'))
        .arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0'))
        .arg(Proximo(QStringLiteral("protocolo")), 10, 10, QLatin1Char('0'));
}

// --- signatures ----------------------------------------------------------------------------

bool IniciarXmlSec()
{
    xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
        return false;
    xmlSecErrorsDefaultCallbackEnableOutput(qEnvironmentVariableIsSet("SEFAZSIM_DEPURAR") ? 1 : 0);
    return true;
}

// An enveloped signature of the element the reference names, C14N 1.0, RSA-SHA1, verified with
// the embedded certificate, which must chain to the test CA.
bool AssinaturaValida(xmlNodePtr doc, xmlNodePtr inf, QString& digest)
{
    xmlNodePtr sig = Filho(doc, "Signature");
    if (!sig || !inf || Ns(sig) != u"http://www.w3.org/2000/09/xmldsig#")
        return false;
    xmlNodePtr si = Filho(sig, "SignedInfo");
    xmlNodePtr ref = Filho(si, "Reference");
    if (Atributo(Filho(si, "CanonicalizationMethod"), "Algorithm") != u"http://www.w3.org/TR/2001/REC-xml-c14n-20010315"
        || Atributo(Filho(si, "SignatureMethod"), "Algorithm") != u"http://www.w3.org/2000/09/xmldsig#rsa-sha1"
        || Atributo(ref, "URI") != u'#' + Atributo(inf, "Id"))
        return false;
    digest = Texto(Filho(ref, "DigestValue")).trimmed();

    xmlAttrPtr id = xmlHasProp(inf, BAD_CAST "Id");
    if (!id)
        return false;
    xmlChar* valor = xmlNodeListGetString(inf->doc, id->children, 1);
    if (!xmlGetID(inf->doc, valor))
        xmlAddID(nullptr, inf->doc, valor, id);
    xmlFree(valor);

    xmlSecKeysMngrPtr mngr = xmlSecKeysMngrCreate();
    bool ok = mngr && xmlSecCryptoAppDefaultKeysMngrInit(mngr) >= 0
        && xmlSecCryptoAppKeysMngrCertLoad(
               mngr, PastaCA.toLocal8Bit().constData(), xmlSecKeyDataFormatPem, xmlSecKeyDataTypeTrusted)
            >= 0;
    if (ok) {
        xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(mngr);
        ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
        ok = xmlSecDSigCtxVerify(ctx, sig) >= 0 && ctx->status == xmlSecDSigStatusSucceeded;
        xmlSecDSigCtxDestroy(ctx);
    }
    if (mngr)
        xmlSecKeysMngrDestroy(mngr);
    return ok;
}

bool SchemaValido(xmlNodePtr elemento, const QString& schema)
{
    if (PastaSchemas.isEmpty())
        return true;
    const QByteArray arq = (PastaSchemas + u'/' + schema).toLocal8Bit();
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(arq.constData());
    xmlSchemaPtr s = pc ? xmlSchemaParse(pc) : nullptr;
    bool ok = false;
    if (s) {
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
        ok = xmlSchemaValidateOneElement(vc, elemento) == 0;
        xmlSchemaFreeValidCtxt(vc);
        xmlSchemaFree(s);
    }
    if (pc)
        xmlSchemaFreeParserCtxt(pc);
    return ok;
}

// A signed part is checked as a document of its own: inside the SOAP envelope, inclusive C14N
// would see the envelope's namespaces.
TDoc DocumentoProprio(xmlNodePtr no, QByteArray& texto)
{
    texto = Serializar(no);
    return TDoc(xmlReadMemory(texto.constData(), int(texto.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
}

// --- answers -------------------------------------------------------------------------------

struct TResposta {
    int http = 200;
    QByteArray corpo;
};

TResposta Falha(const QString& motivo)
{
    return { 500,
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12
            + "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:Sender</soap:Value></soap:Code><soap:Reason>"
              "<soap:Text xml:lang=\"pt-BR\">"
            + Escapar(motivo).toUtf8() + "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>" };
}

TResposta Envelope(const QString& servico, const QString& mensagem)
{
    return { 200,
        QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12
            + "\"><soap:Body><nfeResultMsg xmlns=\"" + (kWsdl + servico).toUtf8() + "\">" + mensagem.toUtf8()
            + "</nfeResultMsg></soap:Body></soap:Envelope>" };
}

QString Motivo(int cStat)
{
    switch (cStat) {
    case 100:
        return QStringLiteral("Autorizado o uso da NF-e");
    case 101:
        return QStringLiteral("Cancelamento de NF-e homologado");
    case 102:
        return QStringLiteral("Inutilizacao de numero homologado");
    case 103:
        return QStringLiteral("Lote recebido com sucesso");
    case 104:
        return QStringLiteral("Lote processado");
    case 105:
        return QStringLiteral("Lote em processamento");
    case 106:
        return QStringLiteral("Lote nao localizado");
    case 107:
        return QStringLiteral("Servico em Operacao");
    case 108:
        return QStringLiteral("Servico Paralisado Momentaneamente (curto prazo)");
    case 109:
        return QStringLiteral("Servico Paralisado sem Previsao");
    case 110:
        return QStringLiteral("Uso Denegado");
    case 128:
        return QStringLiteral("Lote de Evento Processado");
    case 135:
        return QStringLiteral("Evento registrado e vinculado a NF-e");
    case 136:
        return QStringLiteral("Evento registrado, mas nao vinculado a NF-e");
    case 150:
        return QStringLiteral("Autorizado o uso da NF-e, autorizacao fora de prazo");
    case 155:
        return QStringLiteral("Cancelamento homologado fora de prazo");
    case 206:
        return QStringLiteral("Rejeicao: NF-e ja esta inutilizada na Base de dados da SEFAZ");
    case 204:
        return QStringLiteral("Rejeicao: Duplicidade de NF-e");
    case 213:
        return QStringLiteral("Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");
    case 215:
        return QStringLiteral("Rejeicao: Falha no schema XML");
    case 208:
        return QStringLiteral("Rejeicao: CNPJ do destinatario invalido");
    case 217:
        return QStringLiteral("Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    case 237:
        return QStringLiteral("Rejeicao: CPF do destinatario invalido");
    case 222:
        return QStringLiteral("Rejeicao: Protocolo de Autorizacao de Uso difere do cadastrado");
    case 225:
        return QStringLiteral("Rejeicao: Falha no Schema XML do lote de NFe");
    case 226:
        return QStringLiteral("Rejeicao: Codigo da UF do Emitente diverge da UF autorizadora");
    case 241:
        return QStringLiteral("Rejeicao: Um numero da faixa ja foi utilizado");
    case 242:
        return QStringLiteral("Rejeicao: Cabecalho - Falha no Schema XML");
    case 250:
        return QStringLiteral("Rejeição: UF diverge da UF autorizadora");
    case 574:
        return QStringLiteral("Rejeição: Autor do evento diverge do emissor da NF-e");
    case 252:
        return QStringLiteral("Rejeicao: Ambiente informado diverge do Ambiente de recebimento");
    case 256:
        return QStringLiteral("Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ");
    case 764:
        return QStringLiteral("Rejeicao: Solicitada resposta sincrona para Lote com mais de uma NF-e (indSinc=1)");
    case 297:
        return QStringLiteral("Rejeicao: Assinatura difere do calculado");
    case 301:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente");
    case 302:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatario");
    case 464:
        return QStringLiteral("Rejeicao: Codigo de Hash no QR-Code difere do calculado");
    case 494:
        return QStringLiteral("Rejeicao: Chave de Acesso inexistente");
    case 502:
        return QStringLiteral(
            "Rejeicao: Erro na Chave de Acesso - Campo Id nao corresponde a concatenacao dos campos correspondentes");
    case 539:
        return QStringLiteral("Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso");
    case 563:
        return QStringLiteral("Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa de inutilizacao");
    case 573:
        return QStringLiteral("Rejeicao: Duplicidade de Evento");
    case 580:
        return QStringLiteral("Rejeicao: O evento exige uma NF-e autorizada");
    default:
        return QStringLiteral("Rejeicao: Erro nao catalogado");
    }
}

QString Cabecalho(const char* raiz, int tpAmb, int cStat, int cUF)
{
    return QStringLiteral("<%1 versao=\"4.00\" xmlns=\"%2\"><tpAmb>%3</tpAmb><verAplic>%4</verAplic><cStat>%5</cStat>"
                          "<xMotivo>%6</xMotivo><cUF>%7</cUF>")
        .arg(QLatin1String(raiz), QLatin1String(kNFe))
        .arg(tpAmb)
        .arg(kVerAplic)
        .arg(cStat)
        .arg(Motivo(cStat))
        .arg(cUF);
}

// --- the services --------------------------------------------------------------------------

struct TChamada {
    QString servico; // e.g. NFeStatusServico4
    int tpAmb = 2; // of the section called
    int cUF = 35;
    QString cnpjCertificado;
    xmlNodePtr msg = nullptr;
};

int Forcado(const QString& servico, int padrao)
{
    return Falhas().value(QStringLiteral("cStat/") + servico, padrao).toInt();
}

TResposta Status(const TChamada& c)
{
    const int cStat = Forcado(c.servico, 107);
    QString r = Cabecalho("retConsStatServ", c.tpAmb, cStat, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
        + QStringLiteral("</dhRecbto><tMed>") + QString::number(Falhas().value(QStringLiteral("tMed"), 1).toInt())
        + QStringLiteral("</tMed>");
    if (!Falhas().value(QStringLiteral("SemDhRetorno"), false).toBool() && cStat != 107)
        r += QStringLiteral("<dhRetorno>") + Agora(c.cUF) + QStringLiteral("</dhRetorno>");
    const QString obs = Falhas().value(QStringLiteral("xObs")).toString();
    if (!obs.isEmpty())
        r += QStringLiteral("<xObs>") + Escapar(obs) + QStringLiteral("</xObs>");
    return Envelope(c.servico, r + QStringLiteral("</retConsStatServ>"));
}

bool SoDigitos(const QString& s, int min, int max)
{
    return s.size() >= min && s.size() <= max
        && std::all_of(s.begin(), s.end(), [](QChar q) { return q >= u'0' && q <= u'9'; });
}

// A numbering series: CNPJ, model and series, the number as a plain integer.
QString Serie(const QString& cnpj, const QString& mod, const QString& serie)
{
    return cnpj + u'-' + QString::number(mod.toInt()) + u'-' + QString::number(serie.toInt());
}

// Voided ranges of a series, one "first last" line each.
QList<QPair<qint64, qint64>> Inutilizacoes(const QString& serie)
{
    QList<QPair<qint64, qint64>> r;
    for (const QByteArray& l : Ler(Pasta + QStringLiteral("/inutilizacoes/") + serie).split('\n')) {
        const QList<QByteArray> p = l.split(' ');
        if (p.size() == 2)
            r.append({ p[0].toLongLong(), p[1].toLongLong() });
    }
    return r;
}

bool Inutilizado(const QString& serie, qint64 de, qint64 ate)
{
    for (const auto& f : Inutilizacoes(serie))
        if (de <= f.second && ate >= f.first)
            return true;
    return false;
}

// The NFC-e QR code's hash, recomputed with the company's CSC. Checked when the note carries a
// QR code and a CSC is configured.
bool QRCodeConfere(xmlNodePtr nfe, xmlNodePtr inf, const QString& chave, const QString& digest)
{
    const QString csc = Contribuinte().value(QStringLiteral("CSC")).toString();
    xmlNodePtr supl = Filho(nfe, "infNFeSupl");
    if (!supl || csc.isEmpty())
        return true;
    const QString qr = Texto(Filho(supl, "qrCode")).trimmed();
    const qsizetype p = qr.indexOf(QStringLiteral("p="));
    if (p < 0)
        return false;
    const QStringList partes = qr.mid(p + 2).split(u'|');
    const int idCSC = Contribuinte().value(QStringLiteral("IdCSC")).toInt();
    xmlNodePtr ide = Filho(inf, "ide");
    const QString tpAmb = Texto(Filho(ide, "tpAmb"));
    QStringList esperado { chave, QStringLiteral("2"), tpAmb };
    if (Texto(Filho(ide, "tpEmis")) == u"9") {
        // Offline: day of issue, total and the note's digest in hexadecimal are in the hash too.
        esperado << Texto(Filho(ide, "dhEmi")).mid(8, 2) << Texto(Achar(Filho(inf, "total"), "vNF"))
                 << QString::fromLatin1(digest.toLatin1().toHex());
    }
    esperado << QString::number(idCSC);
    if (partes.size() != esperado.size() + 1)
        return false;
    for (qsizetype i = 0; i < esperado.size(); ++i) {
        const bool ok = i == esperado.size() - 1 ? partes[i].toInt() == idCSC && !partes[i].isEmpty()
                                                 : partes[i].compare(esperado[i], Qt::CaseInsensitive) == 0;
        if (!ok)
            return false;
    }
    const QByteArray hash
        = QCryptographicHash::hash((partes.mid(0, esperado.size()).join(u'|') + csc).toUtf8(), QCryptographicHash::Sha1)
              .toHex()
              .toUpper();
    return partes.last().toUpper().toLatin1() == hash;
}

// One note of a batch: its result code and, when accepted, the protocol stored.
// The text of the first element so named in stored XML.
QString Campo(const QByteArray& xml, const char* nome)
{
    const QByteArray a = QByteArray("<") + nome + '>';
    const qsizetype i = xml.indexOf(a);
    return i < 0 ? QString() : QString::fromUtf8(xml.mid(i + a.size(), xml.indexOf('<', i + a.size()) - i - a.size()));
}

// The mark of a note whose batch has not been answered yet.
QString Oculta(const QString& chave)
{
    return Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".oculta");
}

// Modulo-11 check digits of a CPF (11 digits) or CNPJ (14 digits).
bool DocumentoValido(const QString& doc)
{
    if (!SoDigitos(doc, 11, 14) || (doc.size() != 11 && doc.size() != 14))
        return false;
    const bool cpf = doc.size() == 11;
    const int n = doc.size() - 2;
    for (int dv = 0; dv < 2; ++dv) {
        const int tam = n + dv;
        int soma = 0;
        for (int i = 0; i < tam; ++i) {
            const int d = doc[i].digitValue();
            soma += d * (cpf ? tam + 1 - i : 2 + (tam - 1 - i) % 8);
        }
        int r = 11 - soma % 11;
        if (r >= 10)
            r = 0;
        if (doc[tam].digitValue() != r)
            return false;
    }
    return true;
}

// --- value rules (MOC Anexo I 7.00: regras-valores.md beside this file) -------------------------

// A decimal of the layout ("29.00", "10.0000000000", "-1.5") as an integer of 10^escala units;
// digits past the scale are cut (the schema allows none where the rules read them). Past 10^22
// units (wider than any figure of the layout) the value is held there, never overflowing.
__int128 Decimal(const QString& texto, int escala)
{
    static constexpr __int128 maximo = __int128(1000000000000000000LL) * 10000;
    const QString t = texto.trimmed();
    const bool negativo = t.startsWith(u'-');
    __int128 v = 0;
    auto junta = [&v](int digito) { v = std::min(v * 10 + digito, maximo); };
    int casas = -1;
    for (QChar q : QStringView(t).mid(negativo ? 1 : 0)) {
        if (q == u'.') {
            casas = 0;
            continue;
        }
        if (q < u'0' || q > u'9')
            break;
        if (casas >= escala)
            continue;
        junta(q.unicode() - u'0');
        if (casas >= 0)
            ++casas;
    }
    for (int i = std::max(casas, 0); i < escala; ++i)
        junta(0);
    return negativo ? -v : v;
}

// A money field in cents; absent is 0.
qint64 Centavos(xmlNodePtr n)
{
    // 13 digits and 2 decimals at most in the layout: anything wider is clamped, so sums never overflow.
    constexpr __int128 limite = 1000000000000000LL;
    return qint64(std::clamp(Decimal(Texto(n), 2), -limite, limite));
}

// Quantity (4 decimals) times unit value (10 decimals), rounded to the cent, half away from zero.
qint64 ProdutoEmCentavos(xmlNodePtr quantidade, xmlNodePtr unitario)
{
    // The layout's widths (11v4, 11v10) bound both factors; wider ones are held so the product fits.
    constexpr __int128 q15 = 1000000000000000LL, v21 = __int128(1000000000000000000LL) * 1000;
    const __int128 p = std::clamp(Decimal(Texto(quantidade), 4), -q15, q15)
        * std::clamp(Decimal(Texto(unitario), 10), -v21, v21); // 10^14 units
    const __int128 passo = __int128(1000000000000LL); // 10^12: one cent
    const __int128 a = p < 0 ? -p : p;
    const qint64 c = qint64(std::min((a + passo / 2) / passo, __int128(100000000000000000LL)));
    return p < 0 ? -c : c;
}

// The one group inside ICMS (ICMS00, ICMSSN102...), inside IPI (IPITrib...), and so on.
xmlNodePtr Grupo(xmlNodePtr imposto, const char* nome)
{
    return PrimeiroElemento(Filho(imposto, nome));
}

struct TRecusaValor {
    int cStat = 0;
    QString motivo;
};

// The payment rules of layout 4.00 (group YA): the payments cover the note's value, and what they
// pass it by is the change stated. To the cent: some states allow no rounding, so none is given.
TRecusaValor RegrasDePagamentos(xmlNodePtr inf, qint64 vNF)
{
    xmlNodePtr pag = Filho(inf, "pag");
    qint64 pago = 0;
    bool semPagamento = false;
    for (xmlNodePtr det = pag ? pag->children : nullptr; det; det = det->next) {
        if (!EhElemento(det, "detPag"))
            continue;
        pago += Centavos(Filho(det, "vPag"));
        semPagamento = semPagamento || Texto(Filho(det, "tPag")).trimmed() == u"90";
    }
    const QString finNFe = Texto(Filho(Filho(inf, "ide"), "finNFe")).trimmed();
    // Adjustment and return notes, and a note with no payment, need not be paid in full.
    const bool pagaOTotal = !semPagamento && finNFe != u"3" && finNFe != u"4";
    if (pagaOTotal && pago < vNF)
        return { 865, QStringLiteral("Rejeição: Total dos pagamentos menor que o total da nota") };
    xmlNodePtr troco = Filho(pag, "vTroco");
    if (pago > vNF && !troco)
        return { 866,
            QStringLiteral("Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total "
                           "da nota") };
    // Where the payments may fall short, the shortfall is no change.
    if (troco && Centavos(troco) != std::max<qint64>(pago - vNF, 0))
        return { 869, QStringLiteral("Rejeição: Valor do troco incorreto") };
    return {};
}

// The item and total rules the authority applies to a normal note's values. Item rules first, in
// item order; then the totals, in the layout's order. Sums compare to the cent; the unit-value
// products allow R$ 0,01 either way, the note's total R$ 0,50.
TRecusaValor RegrasDeValores(xmlNodePtr inf)
{
    xmlNodePtr ide = Filho(inf, "ide");
    const bool normal = Texto(Filho(ide, "finNFe")).trimmed() == u"1";
    const bool nfe55 = Texto(Filho(ide, "mod")).trimmed() == u"55";
    auto item = [](int cStat, const char* texto, const QString& nItem) {
        return TRecusaValor { cStat, QString::fromUtf8(texto) + QStringLiteral(" [nItem: ") + nItem + u']' };
    };
    qint64 vBC = 0, vICMS = 0, vBCST = 0, vST = 0, vProd = 0, vFrete = 0, vSeg = 0, vDesc = 0, vIPI = 0, vPIS = 0,
           vCOFINS = 0, vOutro = 0;
    bool importacao = false, veiculoDireto = false;
    for (xmlNodePtr det = inf ? inf->children : nullptr; det; det = det->next) {
        if (!EhElemento(det, "det"))
            continue;
        const QString nItem = Atributo(det, "nItem");
        xmlNodePtr prod = Filho(det, "prod");
        const qint64 valor = Centavos(Filho(prod, "vProd"));
        if (normal) {
            if (std::llabs(valor - ProdutoEmCentavos(Filho(prod, "qCom"), Filho(prod, "vUnCom"))) > 1)
                return item(629,
                    "Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade "
                    "Comercial",
                    nItem);
            if (std::llabs(valor - ProdutoEmCentavos(Filho(prod, "qTrib"), Filho(prod, "vUnTrib"))) > 1)
                return item(630,
                    "Rejeição: Valor do Produto difere do produto Valor Unitário de Tributação e Quantidade "
                    "Tributável",
                    nItem);
        }
        const qint64 desconto = Centavos(Filho(prod, "vDesc"));
        if (desconto > valor)
            return item(483, "Rejeição: Valor do desconto maior que valor do produto", nItem);
        importacao = importacao || Texto(Filho(prod, "CFOP")).trimmed().startsWith(u'3');
        veiculoDireto = veiculoDireto || Texto(Filho(Filho(prod, "veicProd"), "tpOp")).trimmed() == u"2";
        if (Texto(Filho(prod, "indTot")).trimmed() == u"1")
            vProd += valor;
        vFrete += Centavos(Filho(prod, "vFrete"));
        vSeg += Centavos(Filho(prod, "vSeg"));
        vDesc += desconto;
        vOutro += Centavos(Filho(prod, "vOutro"));

        xmlNodePtr imposto = Filho(det, "imposto");
        if (xmlNodePtr icms = Grupo(imposto, "ICMS")) {
            vBC += Centavos(Filho(icms, "vBC"));
            const QString cst = Texto(Filho(icms, "CST")).trimmed();
            if (cst != u"40" && cst != u"41" && cst != u"50")
                vICMS += Centavos(Filho(icms, "vICMS"));
            vBCST += Centavos(Filho(icms, "vBCST"));
            vST += Centavos(Filho(icms, "vICMSST"));
            // PIS and COFINS count only on items subject to ICMS; the ST groups are not Q09/S11.
            if (xmlNodePtr pis = Grupo(imposto, "PIS"))
                vPIS += Centavos(Filho(pis, "vPIS"));
            if (xmlNodePtr cofins = Grupo(imposto, "COFINS"))
                vCOFINS += Centavos(Filho(cofins, "vCOFINS"));
        }
        if (xmlNodePtr ipi = Filho(Filho(imposto, "IPI"), "IPITrib"))
            vIPI += Centavos(Filho(ipi, "vIPI"));
    }

    xmlNodePtr tot = Filho(Filho(inf, "total"), "ICMSTot");
    auto total = [&](const char* nome) { return Centavos(Filho(tot, nome)); };
    const struct {
        const char* campo;
        qint64 soma;
        int cStat;
        const char* motivo;
        bool aplica;
    } somas[] = {
        { "vBC", vBC, 531, "Rejeição: Total da BC ICMS difere do somatório dos itens", true },
        { "vICMS", vICMS, 532, "Rejeição: Total do ICMS difere do somatório dos itens", true },
        { "vBCST", vBCST, 533, "Rejeição: Total da BC ICMS-ST difere do somatório dos itens", true },
        { "vST", vST, 534, "Rejeição: Total do ICMS-ST difere do somatório dos itens", true },
        { "vProd", vProd, 564, "Rejeição: Total do Produto / Serviço difere do somatório dos itens", true },
        { "vFrete", vFrete, 535, "Rejeição: Total do Frete difere do somatório dos itens", true },
        { "vSeg", vSeg, 536, "Rejeição: Total do Seguro difere do somatório dos itens", true },
        { "vDesc", vDesc, 537, "Rejeição: Total do Desconto difere do somatório dos itens", true },
        { "vIPI", vIPI, 538, "Rejeição: Total do IPI difere do somatório dos itens", nfe55 },
        { "vPIS", vPIS, 602, "Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS", true },
        { "vCOFINS", vCOFINS, 603, "Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS", true },
        { "vOutro", vOutro, 604, "Rejeição: Total do vOutro difere do somatório dos itens", true },
    };
    for (const auto& s : somas)
        if (s.aplica && total(s.campo) != s.soma)
            return { s.cStat, QString::fromUtf8(s.motivo) };

    if (!importacao) {
        const qint64 semDeson = total("vProd") - total("vDesc") + total("vFrete") + total("vSeg") + total("vOutro")
            + total("vII") + total("vIPI") + Centavos(Filho(Filho(Filho(inf, "total"), "ISSQNtot"), "vServ"))
            + (veiculoDireto ? 0 : total("vST") + total("vFCPST") + total("vIPIDevol"));
        const qint64 vNF = total("vNF");
        // The exempted ICMS may be left in the total.
        const bool confere
            = std::llabs(vNF - (semDeson - total("vICMSDeson"))) <= 50 || std::llabs(vNF - semDeson) <= 50;
        if (!confere)
            return { 610,
                QStringLiteral("Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.") };
    }
    return RegrasDePagamentos(inf, total("vNF"));
}

QString ProcessarNota(const TChamada& c, xmlNodePtr noLote)
{
    QByteArray texto;
    TDoc docNota = DocumentoProprio(noLote, texto);
    xmlNodePtr nfe = docNota ? xmlDocGetRootElement(docNota.get()) : nullptr;
    xmlNodePtr inf = Filho(nfe, "infNFe");
    xmlNodePtr ide = Filho(inf, "ide");
    xmlNodePtr emitente = Filho(inf, "emit");
    const QString chave = Atributo(inf, "Id").mid(3);
    QString digest;
    int cStat = 100;
    QString motivo;
    if (Texto(Filho(ide, "tpAmb")).toInt() != c.tpAmb)
        cStat = 252;
    else if (Texto(Filho(ide, "cUF")).toInt() != c.cUF)
        cStat = 226;
    else if (!AssinaturaValida(nfe, inf, digest))
        cStat = 297;
    else if (Texto(Filho(emitente, "CNPJ")).left(8) != c.cnpjCertificado.left(8))
        cStat = 213;
    else if (xmlNodePtr cpf = Filho(Filho(inf, "dest"), "CPF"); cpf && !DocumentoValido(Texto(cpf)))
        cStat = 237;
    else if (xmlNodePtr cnpj = Filho(Filho(inf, "dest"), "CNPJ"); cnpj && !DocumentoValido(Texto(cnpj)))
        cStat = 208;
    else {
        const QString montada = Texto(Filho(ide, "cUF")) + Texto(Filho(ide, "dhEmi")).mid(2, 2)
            + Texto(Filho(ide, "dhEmi")).mid(5, 2) + Texto(Filho(emitente, "CNPJ")) + Texto(Filho(ide, "mod"))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "serie")).toInt(), 3, 10, QLatin1Char('0'))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "nNF")).toInt(), 9, 10, QLatin1Char('0'))
            + Texto(Filho(ide, "tpEmis"))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "cNF")).toInt(), 8, 10, QLatin1Char('0'))
            + Texto(Filho(ide, "cDV"));
        const QString serie
            = Serie(Texto(Filho(emitente, "CNPJ")), Texto(Filho(ide, "mod")), Texto(Filho(ide, "serie")));
        const QString numero = serie + u'-' + QString::number(Texto(Filho(ide, "nNF")).toLongLong());
        const QByteArray existente = Ler(Pasta + QStringLiteral("/numeros/") + numero);
        if (montada != chave)
            cStat = 502;
        else if (!QRCodeConfere(nfe, inf, chave, digest))
            cStat = 464;
        else if (Inutilizado(serie, Texto(Filho(ide, "nNF")).toLongLong(), Texto(Filho(ide, "nNF")).toLongLong()))
            cStat = 206;
        else if (QFile::exists(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".xml")))
            cStat = 204;
        else if (!existente.isEmpty() && QString::fromLatin1(existente) != chave)
            cStat = 539;
        else if (const TRecusaValor r = RegrasDeValores(inf); r.cStat != 0) {
            cStat = r.cStat;
            motivo = r.motivo;
        } else {
            cStat = Forcado(QStringLiteral("nota"), Texto(Filho(ide, "tpEmis")) == u"9" ? 150 : 100);
            if (cStat == 100 || cStat == 150 || cStat == 110 || cStat == 301 || cStat == 302) {
                const QString nProt = NovoProtocolo(c.cUF);
                const QString prot = QStringLiteral(
                    "<protNFe versao=\"4.00\"><infProt Id=\"ID%1\"><tpAmb>%2</tpAmb><verAplic>%3</verAplic>"
                    "<chNFe>%4</chNFe><dhRecbto>%5</dhRecbto><nProt>%1</nProt><digVal>%6</digVal>"
                    "<cStat>%7</cStat><xMotivo>%8</xMotivo></infProt></protNFe>")
                                         .arg(nProt)
                                         .arg(c.tpAmb)
                                         .arg(kVerAplic, chave, Agora(c.cUF), digest)
                                         .arg(cStat)
                                         .arg(Motivo(cStat));
                Gravar(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".xml"), texto);
                Gravar(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".prot"), prot.toUtf8());
                Gravar(Pasta + QStringLiteral("/numeros/") + numero, chave.toLatin1());
                return prot;
            }
        }
    }
    return QStringLiteral("<protNFe versao=\"4.00\"><infProt><tpAmb>%1</tpAmb><verAplic>%2</verAplic><chNFe>%3</chNFe>"
                          "<dhRecbto>%4</dhRecbto><cStat>%5</cStat><xMotivo>%6</xMotivo></infProt></protNFe>")
        .arg(c.tpAmb)
        .arg(kVerAplic, chave, Agora(c.cUF))
        .arg(cStat)
        .arg(motivo.isEmpty() ? Motivo(cStat) : Escapar(motivo));
}

TResposta Autorizacao(const TChamada& c)
{
    auto recusa = [&](int cStat) {
        return Envelope(c.servico,
            Cabecalho("retEnviNFe", c.tpAmb, cStat, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
                + QStringLiteral("</dhRecbto></retEnviNFe>"));
    };
    if (!EhElemento(c.msg, "enviNFe") || !SchemaValido(c.msg, QStringLiteral("enviNFe_v4.00.xsd")))
        return recusa(225);
    // A forced 103 processes a synchronous request by receipt; another code refuses the batch.
    const int forcado = Forcado(c.servico, 0);
    if (forcado != 0 && forcado != 103)
        return recusa(forcado);
    const bool sincrono = Texto(Filho(c.msg, "indSinc")) == u"1" && forcado != 103;
    int notas = 0;
    for (xmlNodePtr n = c.msg->children; n; n = n->next)
        notas += EhElemento(n, "NFe") ? 1 : 0;
    if (sincrono && notas > 1)
        return recusa(764);
    QStringList protocolos;
    for (xmlNodePtr n = c.msg->children; n; n = n->next)
        if (EhElemento(n, "NFe"))
            protocolos << ProcessarNota(c, n);

    if (sincrono && protocolos.size() == 1) {
        return Envelope(c.servico,
            Cabecalho("retEnviNFe", c.tpAmb, 104, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
                + QStringLiteral("</dhRecbto>") + protocolos.first() + QStringLiteral("</retEnviNFe>"));
    }
    const QString nRec = QStringLiteral("%1%2")
                             .arg(c.cUF, 2, 10, QLatin1Char('0'))
                             .arg(Proximo(QStringLiteral("recibo")), 13, 10, QLatin1Char('0'));
    Gravar(Pasta + QStringLiteral("/recibos/") + nRec, protocolos.join(QString()).toUtf8());
    if (Falhas().value(QStringLiteral("OcultarLoteAteResposta"), false).toBool())
        for (const QString& p : protocolos)
            Gravar(Oculta(Campo(p.toUtf8(), "chNFe")), nRec.toLatin1());
    return Envelope(c.servico,
        Cabecalho("retEnviNFe", c.tpAmb, 103, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
            + QStringLiteral("</dhRecbto><infRec><nRec>") + nRec
            + QStringLiteral("</nRec><tMed>1</tMed></infRec></retEnviNFe>"));
}

// The receipt answer's header: nRec comes before cStat, dhRecbto after cUF.
QString CabecalhoRecibo(const TChamada& c, const QString& nRec, int cStat)
{
    return Cabecalho("retConsReciNFe", c.tpAmb, cStat, c.cUF)
               .replace(QStringLiteral("<cStat>"), QStringLiteral("<nRec>") + nRec + QStringLiteral("</nRec><cStat>"))
        + QStringLiteral("<dhRecbto>") + Agora(c.cUF) + QStringLiteral("</dhRecbto>");
}

TResposta RetAutorizacao(const TChamada& c)
{
    const QString nRec = Texto(Filho(c.msg, "nRec"));
    const QString arq = Pasta + QStringLiteral("/recibos/") + nRec;
    auto cab = [&](int cStat) { return CabecalhoRecibo(c, SoDigitos(nRec, 15, 15) ? nRec : QString(15, u'0'), cStat); };
    if (nRec.isEmpty() || !QFile::exists(arq))
        return Envelope(c.servico, cab(106) + QStringLiteral("</retConsReciNFe>"));
    const qint64 consultas = Proximo(QStringLiteral("consultas-") + nRec);
    if (consultas <= Falhas().value(QStringLiteral("ConsultasEmProcessamento"), 0).toInt())
        return Envelope(c.servico, cab(105) + QStringLiteral("</retConsReciNFe>"));
    const QByteArray protocolos = Ler(arq);
    // Answered: its notes are known to the situation query from now on.
    for (qsizetype i = protocolos.indexOf("<chNFe>"); i >= 0; i = protocolos.indexOf("<chNFe>", i + 1))
        QFile::remove(Oculta(Campo(protocolos.mid(i), "chNFe")));
    return Envelope(c.servico, cab(104) + QString::fromUtf8(protocolos) + QStringLiteral("</retConsReciNFe>"));
}

// The situation of a note: its own protocol's code, or the cancellation's, with every event.
TResposta Consulta(const TChamada& c)
{
    const QString chave = Texto(Filho(c.msg, "chNFe"));
    QByteArray prot = SoDigitos(chave, 44, 44)
        ? Ler(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".prot"))
        : QByteArray();
    int cStat = 217;
    QString eventos;
    if (!prot.isEmpty() && Falhas().value(QStringLiteral("OcultarLoteAteResposta"), false).toBool()
        && QFile::exists(Oculta(chave)))
        prot.clear();
    if (!prot.isEmpty()) {
        cStat = Campo(prot, "cStat").toInt();
        const QByteArray situacao = Ler(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".sit"));
        if (!situacao.isEmpty())
            cStat = situacao.toInt();
        QDir pasta(Pasta + QStringLiteral("/eventos/") + chave);
        for (const QString& a : pasta.entryList({ QStringLiteral("*.xml") }, QDir::Files, QDir::Name))
            eventos += QString::fromUtf8(Ler(pasta.filePath(a)));
    }
    QString r = Cabecalho("retConsSitNFe", c.tpAmb, cStat, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
        + QStringLiteral("</dhRecbto><chNFe>") + Escapar(chave) + QStringLiteral("</chNFe>");
    return Envelope(c.servico, r + QString::fromUtf8(prot) + eventos + QStringLiteral("</retConsSitNFe>"));
}

QString Situacao(int cStat)
{
    return QStringLiteral("<cStat>%1</cStat><xMotivo>%2</xMotivo>").arg(cStat).arg(Motivo(cStat));
}

TResposta RetInutilizacao(const TChamada& c, const QString& infInut)
{
    return Envelope(c.servico,
        QStringLiteral("<retInutNFe versao=\"4.00\" xmlns=\"%1\">").arg(QLatin1String(kNFe)) + infInut
            + QStringLiteral("</retInutNFe>"));
}

TResposta RecusaInutilizacao(const TChamada& c, int cStat)
{
    return RetInutilizacao(c,
        QStringLiteral("<infInut><tpAmb>%1</tpAmb><verAplic>%2</verAplic>").arg(c.tpAmb).arg(kVerAplic)
            + Situacao(cStat)
            + QStringLiteral("<cUF>%1</cUF><dhRecbto>%2</dhRecbto></infInut>").arg(c.cUF).arg(Agora(c.cUF)));
}

// Voiding of a range of numbers never used.
TResposta Inutilizacao(const TChamada& c)
{
    QByteArray texto;
    TDoc doc = DocumentoProprio(c.msg, texto);
    xmlNodePtr raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNodePtr inf = Filho(raiz, "infInut");
    const QString cnpj = Texto(Filho(inf, "CNPJ")), mod = Texto(Filho(inf, "mod")),
                  serieTxt = Texto(Filho(inf, "serie"));
    const QString ano = Texto(Filho(inf, "ano"));
    const qint64 ini = Texto(Filho(inf, "nNFIni")).toLongLong(), fin = Texto(Filho(inf, "nNFFin")).toLongLong();
    auto recusa = [&](int cStat) { return RecusaInutilizacao(c, cStat); };
    QString digest;
    if (!raiz || !SchemaValido(raiz, QStringLiteral("inutNFe_v4.00.xsd")))
        return recusa(215);
    if (!AssinaturaValida(raiz, inf, digest))
        return recusa(297);
    if (cnpj.left(8) != c.cnpjCertificado.left(8))
        return recusa(213);
    if (Texto(Filho(inf, "cUF")).toInt() != c.cUF)
        return recusa(226);
    const QString serie = Serie(cnpj, mod, serieTxt);
    const QString faixa = QStringLiteral("%1/inutilizacoes/%2-%3-%4.xml").arg(Pasta, serie).arg(ini).arg(fin);
    const QByteArray anterior = Ler(faixa);
    if (!anterior.isEmpty()) // the same request again: the voiding already made
        return RetInutilizacao(c, QString::fromUtf8(anterior).replace(Situacao(102), Situacao(563)));
    if (fin < ini || Inutilizado(serie, ini, fin))
        return recusa(256);
    for (const QString& usado :
        QDir(Pasta + QStringLiteral("/numeros")).entryList({ serie + QStringLiteral("-*") }, QDir::Files)) {
        const qint64 n = usado.mid(serie.size() + 1).toLongLong();
        if (n >= ini && n <= fin)
            return recusa(241);
    }
    const QString nProt = NovoProtocolo(c.cUF);
    const QString feita = QStringLiteral("<infInut Id=\"ID%1\"><tpAmb>%2</tpAmb><verAplic>%3</verAplic>")
                              .arg(nProt)
                              .arg(c.tpAmb)
                              .arg(kVerAplic)
        + Situacao(102)
        + QStringLiteral("<cUF>%1</cUF><ano>%2</ano><CNPJ>%3</CNPJ><mod>%4</mod><serie>%5</serie>")
              .arg(c.cUF)
              .arg(Escapar(ano), Escapar(cnpj), Escapar(mod), Escapar(serieTxt))
        + QStringLiteral("<nNFIni>%1</nNFIni><nNFFin>%2</nNFFin><dhRecbto>%3</dhRecbto><nProt>%4</nProt></infInut>")
              .arg(ini)
              .arg(fin)
              .arg(Agora(c.cUF), nProt);
    Gravar(faixa, feita.toUtf8());
    QFile lista(Pasta + QStringLiteral("/inutilizacoes/") + serie);
    if (lista.open(QIODevice::Append))
        lista.write(QByteArray::number(ini) + ' ' + QByteArray::number(fin) + '\n');
    return RetInutilizacao(c, feita);
}

// One event of a batch: the retEvento element and, when registered, the procEventoNFe stored.
QString ProcessarEvento(const TChamada& c, xmlNodePtr noLote)
{
    QByteArray texto;
    TDoc doc = DocumentoProprio(noLote, texto);
    xmlNodePtr evento = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    xmlNodePtr inf = Filho(evento, "infEvento");
    const QString chave = Texto(Filho(inf, "chNFe")), tpEvento = Texto(Filho(inf, "tpEvento"));
    const QString nSeq = Texto(Filho(inf, "nSeqEvento"));
    const QString autor = Texto(Filho(inf, "CNPJ"));
    const QString notas = Pasta + QStringLiteral("/notas/") + chave;
    const QByteArray prot = SoDigitos(chave, 44, 44) ? Ler(notas + QStringLiteral(".prot")) : QByteArray();
    const QString arquivo = QStringLiteral("%1/eventos/%2/%3-%4.xml").arg(Pasta, chave, tpEvento, nSeq);
    QString digest;
    int cStat = 0;
    if (Texto(Filho(inf, "tpAmb")).toInt() != c.tpAmb)
        cStat = 252;
    else if (!AssinaturaValida(evento, inf, digest))
        cStat = 297;
    else if (autor.left(8) != c.cnpjCertificado.left(8) || autor.size() != 14)
        cStat = 213;
    else if (autor != chave.mid(6, 14))
        cStat = 574;
    else if (Texto(Filho(inf, "cOrgao")).toInt() != c.cUF)
        cStat = 250;
    else if (tpEvento != u"110111" || !SoDigitos(nSeq, 1, 2))
        cStat = 999; // only cancellations are served here
    else if (prot.isEmpty())
        cStat = 494;
    else if (const int situacao = Campo(prot, "cStat").toInt(); situacao != 100 && situacao != 150)
        cStat = 580;
    else if (Texto(Achar(inf, "nProt")) != Campo(prot, "nProt"))
        cStat = 222;
    else if (QFile::exists(arquivo) || QFile::exists(notas + QStringLiteral(".sit")))
        cStat = 573;
    else {
        const QDateTime recebida = QDateTime::fromString(Campo(prot, "dhRecbto"), Qt::ISODate);
        const QDateTime pedida = QDateTime::fromString(Texto(Filho(inf, "dhEvento")), Qt::ISODate);
        const int prazo = Contribuinte()
                              .value(QStringLiteral("PrazoCancelamentoMin"), chave.mid(20, 2) == u"65" ? 30 : 1440)
                              .toInt();
        cStat = Forcado(QStringLiteral("evento"),
            recebida.isValid() && pedida.isValid() && pedida > recebida.addSecs(qint64(prazo) * 60) ? 155 : 135);
    }
    const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
    const QString nProt = registrado ? NovoProtocolo(c.cUF) : QString();
    QString r = QStringLiteral("<retEvento versao=\"1.00\"><infEvento%1><tpAmb>%2</tpAmb><verAplic>%3</verAplic>"
                               "<cOrgao>%4</cOrgao><cStat>%5</cStat><xMotivo>%6</xMotivo>")
                    .arg(registrado ? QStringLiteral(" Id=\"ID") + nProt + u'"' : QString())
                    .arg(c.tpAmb)
                    .arg(kVerAplic)
                    .arg(c.cUF)
                    .arg(cStat)
                    .arg(cStat == 213 ? QStringLiteral("Rejeição: CNPJ-Base do Autor difere do CNPJ-Base do "
                                                       "Certificado Digital")
                                      : Motivo(cStat));
    if (SoDigitos(chave, 44, 44))
        r += QStringLiteral("<chNFe>") + chave + QStringLiteral("</chNFe>");
    if (SoDigitos(tpEvento, 6, 6))
        r += QStringLiteral("<tpEvento>") + tpEvento + QStringLiteral("</tpEvento>");
    if (registrado)
        r += QStringLiteral("<xEvento>Cancelamento registrado</xEvento>");
    if (SoDigitos(nSeq, 1, 2) && !nSeq.startsWith(u'0'))
        r += QStringLiteral("<nSeqEvento>") + nSeq + QStringLiteral("</nSeqEvento>");
    r += QStringLiteral("<dhRegEvento>") + Agora(c.cUF) + QStringLiteral("</dhRegEvento>");
    if (registrado)
        r += QStringLiteral("<nProt>") + nProt + QStringLiteral("</nProt>");
    r += QStringLiteral("</infEvento></retEvento>");
    if (registrado) {
        // The event as signed, in the NF-e namespace as the authority keeps it: copied out of an
        // answer into another document, its signature still verifies where it lands.
        const QByteArray enviado = texto.mid(texto.indexOf("<evento"));
        Gravar(arquivo,
            QByteArray("<procEventoNFe versao=\"1.00\" xmlns=\"") + kNFe + "\">" + enviado + r.toUtf8()
                + "</procEventoNFe>");
        Gravar(notas + QStringLiteral(".sit"), cStat == 155 ? "155" : "101");
    }
    return r;
}

TResposta RetEvento(const TChamada& c, const QString& idLote, int cStat, const QString& eventos)
{
    return Envelope(c.servico,
        QStringLiteral("<retEnvEvento versao=\"1.00\" xmlns=\"%1\"><idLote>%2</idLote><tpAmb>%3</tpAmb>"
                       "<verAplic>%4</verAplic><cOrgao>%5</cOrgao>")
                .arg(QLatin1String(kNFe), idLote)
                .arg(c.tpAmb)
                .arg(kVerAplic)
                .arg(c.cUF)
            + Situacao(cStat) + eventos + QStringLiteral("</retEnvEvento>"));
}

TResposta Evento(const TChamada& c)
{
    const QString idLote = Texto(Filho(c.msg, "idLote"));
    auto lote = [&](int cStat, const QString& eventos) {
        return RetEvento(c, SoDigitos(idLote, 1, 15) ? idLote : QStringLiteral("0"), cStat, eventos);
    };
    if (!SchemaValido(c.msg, QStringLiteral("envEventoCancNFe_v1.00.xsd")))
        return lote(215, QString());
    QString eventos;
    for (xmlNodePtr n = c.msg->children; n; n = n->next)
        if (EhElemento(n, "evento"))
            eventos += ProcessarEvento(c, n);
    return lote(128, eventos);
}

struct TServico {
    const char* nome;
    const char* raiz;
    const char* raizRetorno;
    const char* versao;
    TResposta (*executar)(const TChamada&);
};

const TServico kServicos[] = {
    { "NFeStatusServico4", "consStatServ", "retConsStatServ", "4.00", Status },
    { "NFeAutorizacao4", "enviNFe", "retEnviNFe", "4.00", Autorizacao },
    { "NFeRetAutorizacao4", "consReciNFe", "retConsReciNFe", "4.00", RetAutorizacao },
    { "NFeConsultaProtocolo4", "consSitNFe", "retConsSitNFe", "4.00", Consulta },
    { "NFeInutilizacao4", "inutNFe", "retInutNFe", "4.00", Inutilizacao },
    { "NFeRecepcaoEvento4", "envEvento", "retEnvEvento", "1.00", Evento },
};

TResposta Rejeicao(const TChamada& c, const TServico& s, int cStat)
{
    if (s.executar == Inutilizacao)
        return RecusaInutilizacao(c, cStat);
    if (s.executar == Evento)
        return RetEvento(c, QStringLiteral("0"), cStat, QString());
    const QString dh = QStringLiteral("<dhRecbto>") + Agora(c.cUF) + QStringLiteral("</dhRecbto>");
    if (s.executar == RetAutorizacao) {
        const QString nRec = Texto(Filho(c.msg, "nRec"));
        return Envelope(c.servico,
            CabecalhoRecibo(c, SoDigitos(nRec, 15, 15) ? nRec : QString(15, u'0'), cStat)
                + QStringLiteral("</retConsReciNFe>"));
    }
    QString resto = dh;
    if (s.executar == Consulta) {
        const QString chave = Texto(Filho(c.msg, "chNFe"));
        resto += QStringLiteral("<chNFe>") + (SoDigitos(chave, 44, 44) ? chave : QString(44, u'0'))
            + QStringLiteral("</chNFe>");
    }
    return Envelope(c.servico,
        Cabecalho(s.raizRetorno, c.tpAmb, cStat, c.cUF) + resto + QStringLiteral("</") + QLatin1String(s.raizRetorno)
            + u'>');
}

// --- SOAP --------------------------------------------------------------------------------------

TResposta Atender(const QByteArray& caminho, const QByteArray& corpo, const QString& acao, const QString& cnpjCert)
{
    // Paths: /<P|H>/<UF>/ws/<service>.asmx
    const QStringList partes = QString::fromLatin1(caminho).split(u'/', Qt::SkipEmptyParts);
    if (partes.size() != 4 || (partes[0] != u"P" && partes[0] != u"H") || partes[2] != u"ws")
        return Falha(QStringLiteral("Caminho desconhecido"));
    const QString nome = partes[3].section(u'.', 0, 0);
    const TServico* servico = nullptr;
    for (const TServico& s : kServicos)
        if (nome == QLatin1String(s.nome))
            servico = &s;
    if (!servico)
        return Falha(QStringLiteral("Servico desconhecido"));
    if (!acao.isEmpty() && !acao.startsWith(kWsdl + nome))
        return Falha(QStringLiteral("SOAPAction nao corresponde ao servico"));
    if (corpo.contains("<!DOCTYPE") || corpo.contains("<!ENTITY"))
        return Falha(QStringLiteral("DTD nao permitido"));

    TDoc doc(xmlReadMemory(corpo.constData(), int(corpo.size()), nullptr, nullptr,
                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    xmlNodePtr env = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!EhElemento(env, "Envelope") || Ns(env) != QLatin1String(kSoap12))
        return Falha(QStringLiteral("Envelope SOAP 1.2 invalido"));
    TChamada c;
    c.servico = nome;
    c.tpAmb = partes[0] == u"P" ? 1 : 2;
    c.cUF = partes[1] == u"SP" ? 35 : 43;
    c.cnpjCertificado = cnpjCert;
    const QString ns = kWsdl + nome;

    if (xmlNodePtr h = Filho(env, "Header")) {
        xmlNodePtr cab = Filho(h, "nfeCabecMsg");
        if (cab
            && (Ns(cab) != ns || Texto(Filho(cab, "cUF")).toInt() != c.cUF
                || Texto(Filho(cab, "versaoDados")) != u"4.00"))
            return Rejeicao(c, *servico, 242);
    }
    xmlNodePtr dados = Filho(Filho(env, "Body"), "nfeDadosMsg");
    if (!dados || Ns(dados) != ns)
        return Falha(QStringLiteral("nfeDadosMsg ausente ou fora do namespace do servico"));
    c.msg = PrimeiroElemento(dados);
    if (!EhElemento(c.msg, servico->raiz) || Ns(c.msg) != QLatin1String(kNFe)
        || Atributo(c.msg, "versao") != QLatin1String(servico->versao))
        return Rejeicao(c, *servico, 215);
    if (xmlNodePtr amb = Filho(c.msg, "tpAmb"); amb && Texto(amb).toInt() != c.tpAmb)
        return Rejeicao(c, *servico, 252);
    return servico->executar(c);
}

// The fuzz target takes this file whole to reach the request handling, without the server.
#ifndef SEFAZSIM_SEM_SERVIDOR

void Registrar(const QByteArray& caminho, const QString& acao, qint64 conexao, const QByteArray& cabecalhos,
    const QByteArray& corpo)
{
    const qint64 n = Proximo(QStringLiteral("log"));
    Gravar(QStringLiteral("%1/log/%2.txt").arg(Pasta).arg(n, 6, 10, QLatin1Char('0')),
        "PATH " + caminho + "\nACTION " + acao.toUtf8() + "\nCONEXAO " + QByteArray::number(conexao) + "\n" + cabecalhos
            + "\n" + corpo);
}

// True while a "for the next N calls" switch has calls left, counting this one off.
bool Proxima(QSettings& f, const QString& chave)
{
    const int restantes = f.value(chave, 0).toInt();
    if (restantes <= 0)
        return false;
    // Kept at 0 when spent: a count that ran out is not "every call".
    f.setValue(chave, restantes - 1);
    f.sync();
    return true;
}

void EscreverServicos(quint16 porta)
{
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(porta);
    QByteArray ini = "; written by sefazsim\r\n";
    auto secao = [&](const QString& nome, const QString& amb, const QString& uf, bool proprias) {
        ini += '[' + nome.toLatin1() + "]\r\n";
        if (proprias) {
            const char* chaves[][2] = { { "NfeStatusServico", "NFeStatusServico4" },
                { "NfeAutorizacao", "NFeAutorizacao4" }, { "NfeRetAutorizacao", "NFeRetAutorizacao4" },
                { "NfeConsultaProtocolo", "NFeConsultaProtocolo4" }, { "NfeInutilizacao", "NFeInutilizacao4" },
                { "RecepcaoEvento", "NFeRecepcaoEvento4" } };
            for (const auto& k : chaves)
                ini += QByteArray(k[0]) + "_4.00="
                    + (base + amb + u'/' + uf + QStringLiteral("/ws/") + QLatin1String(k[1]) + QStringLiteral(".asmx"))
                          .toLatin1()
                    + "\r\n";
        }
        ini += "\r\n";
    };
    for (const QString& amb : { QStringLiteral("P"), QStringLiteral("H") }) {
        secao(QStringLiteral("NFCe_SP_") + amb, amb, QStringLiteral("SP"), true);
        ini.chop(2);
        ini += "URL-QRCode=" + (base + QStringLiteral("qrcode")).toLatin1()
            + "\r\nURL-ConsultaNFCe=" + (base + QStringLiteral("consulta")).toLatin1() + "\r\n\r\n";
        secao(QStringLiteral("NFCe_SVRS_") + amb, amb, QStringLiteral("RS"), true);
        ini += "[NFCe_RS_" + amb.toLatin1() + "]\r\nUsar=NFCe_SVRS_" + amb.toLatin1()
            + "\r\nURL-QRCode=" + (base + QStringLiteral("qrcode-rs")).toLatin1()
            + "\r\nURL-ConsultaNFCe=" + (base + QStringLiteral("consulta-rs")).toLatin1() + "\r\n\r\n";
        secao(QStringLiteral("NFe_AN_") + amb, amb, QStringLiteral("AN"), true);
    }
    Gravar(Pasta + QStringLiteral("/servicos.ini"), ini);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Pasta = qEnvironmentVariable("TIVENCO_SEFAZSIM_DIR");
    QString cert, chave;
    quint16 porta = 0;
    const QStringList a = app.arguments();
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == u"--cert")
            cert = a[i + 1];
        else if (a[i] == u"--key")
            chave = a[i + 1];
        else if (a[i] == u"--ca")
            PastaCA = a[i + 1];
        else if (a[i] == u"--port")
            porta = quint16(a[i + 1].toUInt());
        else if (a[i] == u"--schemas")
            PastaSchemas = a[i + 1];
    }
    if (Pasta.isEmpty() || cert.isEmpty() || chave.isEmpty() || PastaCA.isEmpty()) {
        std::fprintf(
            stderr, "uso: TIVENCO_SEFAZSIM_DIR=pasta sefazsim --cert C --key K --ca CA [--port N] [--schemas DIR]\n");
        return 2;
    }
    if (!IniciarXmlSec()) {
        std::fprintf(stderr, "xmlsec nao iniciou\n");
        return 1;
    }
    QDir().mkpath(Pasta);

    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setLocalCertificate(QSslCertificate(Ler(cert)));
    cfg.setPrivateKey(QSslKey(Ler(chave), QSsl::Rsa));
    cfg.setCaCertificates(QSslCertificate::fromPath(PastaCA));
    cfg.setPeerVerifyMode(QSslSocket::VerifyPeer); // no client certificate, no handshake
    cfg.setProtocol(QSsl::TlsV1_2OrLater);
    QSslServer servidor;
    servidor.setSslConfiguration(cfg);
    if (!servidor.listen(QHostAddress::LocalHost, porta)) {
        std::fprintf(stderr, "nao foi possivel escutar\n");
        return 1;
    }
    EscreverServicos(servidor.serverPort());

    qint64 conexoes = 0;
    QObject::connect(&servidor, &QTcpServer::pendingConnectionAvailable, &servidor, [&servidor, &conexoes] {
        while (auto* s = qobject_cast<QSslSocket*>(servidor.nextPendingConnection())) {
            auto buffer = std::make_shared<QByteArray>();
            const qint64 conexao = ++conexoes;
            QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QSslSocket::readyRead, s, [s, buffer, conexao] {
                *buffer += s->readAll();
                sefazsim::TPedidoHttp pedido;
                for (;;) {
                    const sefazsim::TLeitura l = sefazsim::LerPedidoHttp(*buffer, pedido);
                    if (l == sefazsim::TLeitura::Incompleto)
                        return;
                    if (l == sefazsim::TLeitura::Invalido) {
                        s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        s->disconnectFromHost();
                        buffer->clear();
                        return;
                    }
                    // What the simulator itself spends (logging and fault settings included), for
                    // the benchmark to set apart.
                    QElapsedTimer relogio;
                    relogio.start();
                    Registrar(pedido.Caminho, pedido.Acao, conexao, pedido.Cabecalhos, pedido.Corpo);
                    const QString cn = s->peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
                    TResposta r = Atender(pedido.Caminho, pedido.Corpo, pedido.Acao, cn.section(u':', -1));
                    QSettings& f = Falhas();
                    const QString servico = QString::fromLatin1(pedido.Caminho).section(u'/', -1).section(u'.', 0, 0);
                    if (f.value(QStringLiteral("Fechar"), false).toBool()
                        || Proxima(f, QStringLiteral("FecharProximas/") + servico)) {
                        s->abort(); // the work is done; the client never hears
                        return;
                    }
                    if (f.value(QStringLiteral("Http500"), false).toBool()
                        || Proxima(f, QStringLiteral("Http500Proximas/") + servico))
                        r = Falha(QStringLiteral("Erro interno simulado"));
                    const QByteArray http = "HTTP/1.1 " + QByteArray::number(r.http)
                        + (r.http == 200 ? " OK" : " Internal Server Error")
                        + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: "
                        + QByteArray::number(r.corpo.size()) + "\r\nConnection: keep-alive\r\n\r\n" + r.corpo;
                    const bool atrasar = f.contains(QStringLiteral("Atraso/") + servico)
                        && (!f.contains(QStringLiteral("AtrasarProximas/") + servico)
                            || Proxima(f, QStringLiteral("AtrasarProximas/") + servico));
                    const int atraso = atrasar ? f.value(QStringLiteral("Atraso/") + servico).toInt()
                                               : f.value(QStringLiteral("AtrasoMs"), 0).toInt();
                    QFile tempos(Pasta + QStringLiteral("/tempos.log"));
                    if (tempos.open(QIODevice::Append))
                        tempos.write(QByteArray::number(relogio.nsecsElapsed() / 1000) + '\n');
                    QTimer::singleShot(atraso, s, [s, http] { s->write(http); });
                }
            });
        }
    });
    std::printf("PORTA %u\n", unsigned(servidor.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
#else
} // namespace
#endif
