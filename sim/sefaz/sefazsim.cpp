// sefazsim: answers the NF-e/NFC-e 4.00 web services as a state tax authority does, over HTTPS
// with a client certificate, on 127.0.0.1 only.
//
//   sefazsim --cert server.pem --key server.key --ca ca.pem [--port N] [--schemas DIR]
//
// State folder (TIVENCO_SEFAZSIM_DIR): "servicos.ini" (written at start, addresses of this
// server), "falhas.ini" (fault injection, read at every call), "log/" (one file per call),
// "notas/", "numeros/", "recibos/" (what was authorised). Prints "PORTA <n>" once listening.

#include <QCoreApplication>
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
#include <cstdio>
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

QSettings& Falhas()
{
    static QSettings* s = nullptr;
    delete s;
    s = new QSettings(Pasta + QStringLiteral("/falhas.ini"), QSettings::IniFormat);
    return *s;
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
    case 150:
        return QStringLiteral("Autorizado o uso da NF-e, autorizacao fora de prazo");
    case 204:
        return QStringLiteral("Rejeicao: Duplicidade de NF-e");
    case 213:
        return QStringLiteral("Rejeicao: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");
    case 215:
        return QStringLiteral("Rejeicao: Falha no schema XML");
    case 217:
        return QStringLiteral("Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    case 225:
        return QStringLiteral("Rejeicao: Falha no Schema XML do lote de NFe");
    case 242:
        return QStringLiteral("Rejeicao: Cabecalho - Falha no Schema XML");
    case 252:
        return QStringLiteral("Rejeicao: Ambiente informado diverge do Ambiente de recebimento");
    case 297:
        return QStringLiteral("Rejeicao: Assinatura difere do calculado");
    case 301:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do emitente");
    case 302:
        return QStringLiteral("Uso Denegado: Irregularidade fiscal do destinatario");
    case 502:
        return QStringLiteral(
            "Rejeicao: Erro na Chave de Acesso - Campo Id nao corresponde a concatenacao dos campos correspondentes");
    case 539:
        return QStringLiteral("Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso");
    default:
        return QStringLiteral("Rejeicao");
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

// One note of a batch: its result code and, when accepted, the protocol stored.
QString ProcessarNota(const TChamada& c, xmlNodePtr noLote)
{
    // A note is signed as a document of its own: inclusive C14N must not see the envelope's
    // namespaces, so it is checked apart from the batch.
    const QByteArray texto = Serializar(noLote);
    TDoc docNota(xmlReadMemory(texto.constData(), int(texto.size()), nullptr, nullptr,
                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    xmlNodePtr nfe = docNota ? xmlDocGetRootElement(docNota.get()) : nullptr;
    xmlNodePtr inf = Filho(nfe, "infNFe");
    xmlNodePtr ide = Filho(inf, "ide");
    xmlNodePtr emitente = Filho(inf, "emit");
    const QString chave = Atributo(inf, "Id").mid(3);
    QString digest;
    int cStat = 100;
    if (Texto(Filho(ide, "tpAmb")).toInt() != c.tpAmb)
        cStat = 252;
    else if (!AssinaturaValida(nfe, inf, digest))
        cStat = 297;
    else if (Texto(Filho(emitente, "CNPJ")).left(8) != c.cnpjCertificado.left(8))
        cStat = 213;
    else {
        const QString montada = Texto(Filho(ide, "cUF")) + Texto(Filho(ide, "dhEmi")).mid(2, 2)
            + Texto(Filho(ide, "dhEmi")).mid(5, 2) + Texto(Filho(emitente, "CNPJ")) + Texto(Filho(ide, "mod"))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "serie")).toInt(), 3, 10, QLatin1Char('0'))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "nNF")).toInt(), 9, 10, QLatin1Char('0'))
            + Texto(Filho(ide, "tpEmis"))
            + QStringLiteral("%1").arg(Texto(Filho(ide, "cNF")).toInt(), 8, 10, QLatin1Char('0'))
            + Texto(Filho(ide, "cDV"));
        const QString numero = Texto(Filho(emitente, "CNPJ")) + u'-' + Texto(Filho(ide, "mod")) + u'-'
            + Texto(Filho(ide, "serie")) + u'-' + Texto(Filho(ide, "nNF"));
        const QByteArray existente = Ler(Pasta + QStringLiteral("/numeros/") + numero);
        if (montada != chave)
            cStat = 502;
        else if (QFile::exists(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".xml")))
            cStat = 204;
        else if (!existente.isEmpty() && QString::fromLatin1(existente) != chave)
            cStat = 539;
        else {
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
        .arg(Motivo(cStat));
}

TResposta Autorizacao(const TChamada& c)
{
    if (!EhElemento(c.msg, "enviNFe"))
        return Envelope(c.servico, Cabecalho("retEnviNFe", c.tpAmb, 225, c.cUF) + QStringLiteral("</retEnviNFe>"));
    if (!SchemaValido(c.msg, QStringLiteral("enviNFe_v4.00.xsd")))
        return Envelope(c.servico, Cabecalho("retEnviNFe", c.tpAmb, 225, c.cUF) + QStringLiteral("</retEnviNFe>"));
    const bool sincrono = Texto(Filho(c.msg, "indSinc")) == u"1";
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
    return Envelope(c.servico,
        Cabecalho("retEnviNFe", c.tpAmb, 103, c.cUF) + QStringLiteral("<dhRecbto>") + Agora(c.cUF)
            + QStringLiteral("</dhRecbto><infRec><nRec>") + nRec
            + QStringLiteral("</nRec><tMed>1</tMed></infRec></retEnviNFe>"));
}

TResposta RetAutorizacao(const TChamada& c)
{
    const QString nRec = Texto(Filho(c.msg, "nRec"));
    const QString arq = Pasta + QStringLiteral("/recibos/") + nRec;
    auto cab = [&](int cStat) {
        return Cabecalho("retConsReciNFe", c.tpAmb, cStat, c.cUF)
            .replace(QStringLiteral("<cStat>"), QStringLiteral("<nRec>") + nRec + QStringLiteral("</nRec><cStat>"));
    };
    if (nRec.isEmpty() || !QFile::exists(arq))
        return Envelope(c.servico, cab(106) + QStringLiteral("</retConsReciNFe>"));
    const qint64 consultas = Proximo(QStringLiteral("consultas-") + nRec);
    if (consultas <= Falhas().value(QStringLiteral("ConsultasEmProcessamento"), 0).toInt())
        return Envelope(c.servico, cab(105) + QStringLiteral("</retConsReciNFe>"));
    return Envelope(c.servico,
        cab(104) + QStringLiteral("<dhRecbto>") + Agora(c.cUF) + QStringLiteral("</dhRecbto>")
            + QString::fromUtf8(Ler(arq)) + QStringLiteral("</retConsReciNFe>"));
}

TResposta Consulta(const TChamada& c)
{
    const QString chave = Texto(Filho(c.msg, "chNFe"));
    const QByteArray prot = Ler(Pasta + QStringLiteral("/notas/") + chave + QStringLiteral(".prot"));
    QString r = Cabecalho("retConsSitNFe", c.tpAmb, prot.isEmpty() ? 217 : 100, c.cUF) + QStringLiteral("<dhRecbto>")
        + Agora(c.cUF) + QStringLiteral("</dhRecbto><chNFe>") + Escapar(chave) + QStringLiteral("</chNFe>");
    return Envelope(c.servico, r + QString::fromUtf8(prot) + QStringLiteral("</retConsSitNFe>"));
}

struct TServico {
    const char* nome;
    const char* raiz;
    const char* raizRetorno;
    TResposta (*executar)(const TChamada&);
};

const TServico kServicos[] = {
    { "NFeStatusServico4", "consStatServ", "retConsStatServ", Status },
    { "NFeAutorizacao4", "enviNFe", "retEnviNFe", Autorizacao },
    { "NFeRetAutorizacao4", "consReciNFe", "retConsReciNFe", RetAutorizacao },
    { "NFeConsultaProtocolo4", "consSitNFe", "retConsSitNFe", Consulta },
};

TResposta Rejeicao(const TChamada& c, const TServico& s, int cStat)
{
    return Envelope(c.servico,
        Cabecalho(s.raizRetorno, c.tpAmb, cStat, c.cUF) + QStringLiteral("</") + QLatin1String(s.raizRetorno) + u'>');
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
    if (!EhElemento(c.msg, servico->raiz) || Ns(c.msg) != QLatin1String(kNFe) || Atributo(c.msg, "versao") != u"4.00")
        return Rejeicao(c, *servico, 215);
    if (xmlNodePtr amb = Filho(c.msg, "tpAmb"); amb && Texto(amb).toInt() != c.tpAmb)
        return Rejeicao(c, *servico, 252);
    return servico->executar(c);
}

void Registrar(const QByteArray& caminho, const QString& acao, qint64 conexao, const QByteArray& cabecalhos,
    const QByteArray& corpo)
{
    const qint64 n = Proximo(QStringLiteral("log"));
    Gravar(QStringLiteral("%1/log/%2.txt").arg(Pasta).arg(n, 6, 10, QLatin1Char('0')),
        "PATH " + caminho + "\nACTION " + acao.toUtf8() + "\nCONEXAO " + QByteArray::number(conexao) + "\n" + cabecalhos
            + "\n" + corpo);
}

QString AcaoDaRequisicao(const QByteArray& cabecalhos)
{
    QString acao;
    for (const QByteArray& l : cabecalhos.split('\n')) {
        const QByteArray linha = l.trimmed();
        const QByteArray baixa = linha.toLower();
        if (baixa.startsWith("soapaction:"))
            acao = QString::fromLatin1(linha.mid(11).trimmed()).remove(u'"');
        else if (baixa.startsWith("content-type:") && acao.isEmpty()) {
            const qsizetype p = baixa.indexOf("action=");
            if (p >= 0)
                acao = QString::fromLatin1(linha.mid(p + 7)).section(u';', 0, 0).remove(u'"').trimmed();
        }
    }
    return acao;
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
                if (buffer->size() > 16 * 1024 * 1024) {
                    s->abort();
                    return;
                }
                const qsizetype fimCab = buffer->indexOf("\r\n\r\n");
                if (fimCab < 0)
                    return;
                const QByteArray cab = buffer->left(fimCab);
                qsizetype tamanho = 0;
                for (const QByteArray& linha : cab.split('\n'))
                    if (linha.toLower().startsWith("content-length:"))
                        tamanho = linha.mid(15).trimmed().toLongLong();
                if (buffer->size() < fimCab + 4 + tamanho)
                    return;
                const QByteArray corpo = buffer->mid(fimCab + 4, tamanho);
                buffer->clear();
                const QByteArray caminho = cab.left(cab.indexOf('\n')).split(' ').value(1);
                const QString acao = AcaoDaRequisicao(cab);
                Registrar(caminho, acao, conexao, cab, corpo);

                const QString cn = s->peerCertificate().subjectInfo(QSslCertificate::CommonName).value(0);
                QElapsedTimer relogio;
                relogio.start();
                TResposta r = Atender(caminho, corpo, acao, cn.section(u':', -1));
                // What the simulator itself spent, for the benchmark to set apart.
                QFile tempos(Pasta + QStringLiteral("/tempos.log"));
                if (tempos.open(QIODevice::Append))
                    tempos.write(QByteArray::number(relogio.nsecsElapsed() / 1000) + '\n');
                QSettings& f = Falhas();
                if (f.value(QStringLiteral("Fechar"), false).toBool()) {
                    s->abort(); // the note is stored; the client never hears
                    return;
                }
                if (f.value(QStringLiteral("Http500"), false).toBool())
                    r = Falha(QStringLiteral("Erro interno simulado"));
                const QByteArray http = "HTTP/1.1 " + QByteArray::number(r.http)
                    + (r.http == 200 ? " OK" : " Internal Server Error")
                    + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: "
                    + QByteArray::number(r.corpo.size()) + "\r\nConnection: keep-alive\r\n\r\n" + r.corpo;
                const int atraso = f.value(QStringLiteral("AtrasoMs"), 0).toInt();
                QTimer::singleShot(atraso, s, [s, http] { s->write(http); });
            });
        }
    });
    std::printf("PORTA %u\n", unsigned(servidor.serverPort()));
    std::fflush(stdout);
    return app.exec();
}
