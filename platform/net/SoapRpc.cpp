/*
 * Builds a SOAP 1.1 request as bytes, posts it and turns the answer into a map from element name
 * to text. SoapChamar drives the path: SoapEnvelope writes the XML, HttpPost carries it and
 * SoapLerResposta parses what came back. The charset in TSoapServico decides both the encoding of
 * the envelope and the content type, so the two agree. No state is kept between calls. The parser
 * reports a failure by its return value and a text, which SoapChamar turns into an exception.
 */
#include "platform/net/SoapRpc.h"

#include "platform/net/HttpPost.h"
#include "platform/sys/Exceptions.h"

#include <QXmlStreamReader>

namespace {

// Any other name, "utf8" without the hyphen included, sends Codifica down its single-byte path.
bool CharsetUtf8(const QString& charset)
{
    return charset.compare(QStringLiteral("utf-8"), Qt::CaseInsensitive) == 0;
}

QString EscapaXml(const QString& texto)
{
    QString r;
    r.reserve(texto.size());
    // Works on UTF-16 units: the halves of a surrogate pair match no case and pass through
    // unchanged. The apostrophe stays too, which suits the double-quoted attribute in
    // SoapEnvelope.
    for (QChar c : texto) {
        switch (c.unicode()) {
        case '&':
            r += QStringLiteral("&amp;");
            break;
        case '<':
            r += QStringLiteral("&lt;");
            break;
        case '>':
            r += QStringLiteral("&gt;");
            break;
        case '"':
            r += QStringLiteral("&quot;");
            break;
        default:
            r += c;
        }
    }
    return r;
}

QByteArray Codifica(const QString& texto, bool utf8)
{
    if (utf8)
        return texto.toUtf8();
    QByteArray r;
    r.reserve(texto.size());
    // Code points rather than UTF-16 units, so a character beyond U+FFFF gives one reference, not
    // two. "ç" (231) goes as a single byte, "€" (8364) as "&#8364;". Escaping must come before
    // this step, or the "&" of these references would be escaped as well.
    const QList<uint> pontos = texto.toUcs4();
    for (uint p : pontos) {
        if (p <= 0xFF)
            r += char(p);
        else
            r += "&#" + QByteArray::number(p) + ';';
    }
    return r;
}

} // namespace

TSoapServico SoapServico(const QString& Endereco, const QString& Caminho, const QString& Namespace,
    const QString& Charset, const QString& ArquivoCA, int TimeOutMs)
{
    TSoapServico s;
    QString base = Endereco.trimmed();
    // Caminho brings its own leading slash: "host//" and "/ws" give "host/ws".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    s.URL = base + Caminho;
    s.Namespace = Namespace;
    s.Charset = Charset;
    s.ArquivoCA = ArquivoCA;
    s.TimeOut = TimeOutMs;
    return s;
}

QByteArray SoapEnvelope(const TSoapServico& Servico, const QString& Operacao, const TSoapParametros& Parametros)
{
    const bool utf8 = CharsetUtf8(Servico.Charset);
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>")
                      .arg(utf8 ? QStringLiteral("utf-8") : Servico.Charset);
    xml += QStringLiteral("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                          "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">");
    xml += QStringLiteral("<NS1:%1 xmlns:NS1=\"%2\">").arg(Operacao, EscapaXml(Servico.Namespace));
    // The two-argument arg() fills its places in one pass, so a "%1" inside a value stays plain
    // text. Values are escaped but names are not: they and Operacao must already be valid XML
    // names.
    for (const auto& [nome, valor] : Parametros)
        xml += QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(nome, EscapaXml(valor));
    xml += QStringLiteral("</NS1:%1></SOAP-ENV:Body></SOAP-ENV:Envelope>").arg(Operacao);
    return Codifica(xml, utf8);
}

bool SoapLerResposta(const QByteArray& Corpo, QMap<QString, QString>& Saida, QString& Erro)
{
    static const QString kSoapEnv = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    // Filled aside and handed over at the end, so a failed read leaves the caller's map as it was.
    QMap<QString, QString> saida;
    QXmlStreamReader xml(Corpo);
    // Depth of the reader. Branches that consume a whole element also take its end tag, so the
    // EndElement step meets only the ends of elements that raised the level.
    enum { Fora, Envelope, NoCorpo, Resposta } nivel = Fora;
    bool falha = false, viuResposta = false;
    QString textoFalha;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        if (t == QXmlStreamReader::DTD) {
            Erro = QStringLiteral("Resposta SOAP com DTD recusada");
            return false;
        }
        if (t == QXmlStreamReader::EndElement) {
            if (nivel == Resposta)
                nivel = NoCorpo;
            else if (nivel == NoCorpo)
                nivel = Envelope;
            else if (nivel == Envelope)
                nivel = Fora;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        switch (nivel) {
        case Fora:
            if (xml.namespaceUri() != kSoapEnv || xml.name() != u"Envelope") {
                Erro = QStringLiteral("Resposta sem envelope SOAP");
                return false;
            }
            nivel = Envelope;
            break;
        case Envelope:
            // A Header is skipped whole, so its children are not taken for results.
            if (xml.namespaceUri() == kSoapEnv && xml.name() == u"Body")
                nivel = NoCorpo;
            else
                xml.skipCurrentElement();
            break;
        case NoCorpo:
            if (xml.namespaceUri() == kSoapEnv && xml.name() == u"Fault") {
                falha = true;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"faultstring")
                        textoFalha = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    else
                        xml.skipCurrentElement();
                }
                // readNextStartElement stopped at the Fault's end
            } else if (!viuResposta) {
                // The first element that is not a Fault counts as the response whatever its name;
                // later ones are skipped.
                viuResposta = true;
                nivel = Resposta;
            } else
                xml.skipCurrentElement();
            break;
        case Resposta:
            // Text of nested elements is joined into one value, and a repeated name keeps its last
            // value.
            saida.insert(xml.name().toString(), xml.readElementText(QXmlStreamReader::IncludeChildElements));
            break;
        }
    }
    // Truncated XML ends the loop with an error, so this test comes before those that rely on a
    // whole document.
    if (xml.hasError()) {
        Erro = QStringLiteral("Resposta SOAP inválida: %1").arg(xml.errorString());
        return false;
    }
    if (falha) {
        Erro = textoFalha.isEmpty() ? QStringLiteral("Falha SOAP sem descrição") : textoFalha;
        return false;
    }
    if (!viuResposta) {
        Erro = QStringLiteral("Resposta SOAP sem resultado");
        return false;
    }
    Saida = saida;
    return true;
}

QMap<QString, QString> SoapChamar(
    const TSoapServico& Servico, const QString& Operacao, const TSoapParametros& Parametros)
{
    THttpPedido pedido;
    pedido.URL = Servico.URL;
    pedido.Corpo = SoapEnvelope(Servico, Operacao, Parametros);
    pedido.SoapAction = Servico.Namespace + QLatin1Char('#') + Operacao;
    pedido.ContentType = QStringLiteral("text/xml; charset=%1").arg(Servico.Charset);
    pedido.ArquivoCA = Servico.ArquivoCA;
    pedido.TimeOut = Servico.TimeOut;
    const THttpResposta r = HttpPost(pedido);
    if (!r.Completa)
        throw Exception(r.Erro);
    QMap<QString, QString> saida;
    QString erro;
    // Read before the status is looked at, because a SOAP 1.1 fault travels with HTTP 500 and its
    // text belongs in the message.
    const bool lida = SoapLerResposta(r.Corpo, saida, erro);
    if (r.HTTPResultCode == 200) {
        if (lida)
            return saida;
        throw Exception(erro);
    }
    // The number goes in first and holds no "%"; the other two go in together, so percent escapes
    // in the URL survive.
    throw Exception(QStringLiteral("Erro HTTP %1 em %2%3")
                        .arg(r.HTTPResultCode)
                        .arg(Servico.URL, lida ? QString() : QStringLiteral(": ") + erro));
}
