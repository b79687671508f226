// cepsim: answers the postal-code service (cepwsdlPortType, ISO-8859-1) and the street service
// (ICEP, UTF-8) as the providers do, over HTTPS on 127.0.0.1 only.
//
//   cepsim --cert server.pem --key server.key [--port N]
//
// State folder (TIVENCO_CEPSIM_DIR): "enderecos.txt" (the addresses it knows; written with the
// default set when missing; format in README.md), "falhas.ini" (read at every call), "log/" (one
// file per call: path, action, content type, then the body's bytes). Prints "PORTA <n>" once
// listening.

#include "sim/sefaz/PedidoHttp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>
#include <QXmlStreamReader>
#include <cstdio>
#include <memory>

namespace {

// Runs a small SOAP server: main reads the options, loads the certificate and listens, and the
// bytes of each connection gather in a buffer until they form a request. A complete request is
// logged, then Atender checks it from the outside inwards (path, action, content type, encoding,
// envelope) and looks the answer up in the address table. The settings in falhas.ini can then
// replace or delay that answer. Pasta is the folder behind the table, the settings and the log, so
// main has to set it before anything else runs. Table and settings are read again for the requests
// that need them, so edits take effect without a restart.
QString Pasta;
// Numbers the log files. It starts at zero with the process, so a restarted run overwrites
// 0001.txt and those after it.
qint64 Chamadas = 0;

const char* const kEnderecosPadrao = "# CEP|ENDERECO|BAIRRO|CIDADE|UF\n"
                                     "01001000|PRAÇA DA SÉ|SÉ|SÃO PAULO|SP\n"
                                     "01001001|PRAÇA DA SÉ - LADO PAR|SÉ|SÃO PAULO|SP\n"
                                     "01002000|RUA DIREITA|SÉ|SÃO PAULO|SP\n"
                                     "01003000|RUA JOSÉ BONIFÁCIO|SÉ|SÃO PAULO|SP\n"
                                     "01004000|RUA DA CONCEIÇÃO|SÉ|SÃO PAULO|SP\n"
                                     "01005000|RUA DAS FLORES|CENTRO|SÃO PAULO|SP\n"
                                     "01310100|AVENIDA PAULISTA|BELA VISTA|SÃO PAULO|SP\n"
                                     "01311000|AVENIDA PAULISTA|BELA VISTA|SÃO PAULO|SP\n"
                                     "04001000|RUA DA CONCEIÇÃO DO ITAIM|ITAIM BIBI|SÃO PAULO|SP\n"
                                     "13010000|RUA DA CONCEIÇÃO|CENTRO|CAMPINAS|SP\n"
                                     "20010000|RUA PRIMEIRO DE MARÇO|CENTRO|RIO DE JANEIRO|RJ\n";

struct TEndereco {
    QString Cep, Rua, Bairro, Cidade, UF;
};

// Returns the table in file order, or an empty list when the file can't be opened. A row counts
// only with exactly five fields: one with an extra bar at its end splits into six and is dropped
// without notice. Trimming also takes off the CR of files saved with CR LF.
QList<TEndereco> Enderecos()
{
    QFile f(Pasta + QStringLiteral("/enderecos.txt"));
    QList<TEndereco> lista;
    if (!f.open(QIODevice::ReadOnly))
        return lista;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString linha = l.trimmed();
        if (linha.isEmpty() || linha.startsWith(u'#'))
            continue;
        const QStringList c = linha.split(u'|');
        if (c.size() == 5)
            lista.append({ c[0].trimmed(), c[1].trimmed(), c[2].trimmed(), c[3].trimmed(), c[4].trimmed() });
    }
    return lista;
}

// QSettings can be neither copied nor moved, so the reader is handed over by pointer.
std::unique_ptr<QSettings> Falhas()
{
    // A new reader every call: the tests change the file between calls.
    return std::make_unique<QSettings>(Pasta + QStringLiteral("/falhas.ini"), QSettings::IniFormat);
}

// Runs before the request is judged, so refused requests are logged too. The number is padded to
// at least four digits: the first call writes 0001.txt.
void Registrar(const sefazsim::TPedidoHttp& p, const QByteArray& tipo)
{
    QDir().mkpath(Pasta + QStringLiteral("/log"));
    QFile f(Pasta + QStringLiteral("/log/%1.txt").arg(++Chamadas, 4, 10, QLatin1Char('0')));
    if (f.open(QIODevice::WriteOnly))
        f.write("PATH " + p.Caminho + "\nACTION " + p.Acao.toUtf8() + "\nCONTENT-TYPE " + tipo + "\n\n" + p.Corpo);
}

// Finds a header's value without regard to the case of its name. Only the line is lowered, so nome
// must be passed in lower case. For "Content-Type: text/xml" the name has 12 characters, mid(13)
// skips it and the colon, and the trimmed value keeps its own case. The first match wins; a
// missing header gives an empty array.
QByteArray Cabecalho(const QByteArray& cabecalhos, const QByteArray& nome)
{
    for (const QByteArray& l : cabecalhos.split('\n')) {
        const QByteArray linha = l.trimmed();
        if (linha.toLower().startsWith(nome + ':'))
            return linha.mid(nome.size() + 1).trimmed();
    }
    return {};
}

// What one service expects and answers with. The namespace is also the prefix of the SOAPAction,
// and the charset holds for request and reply alike.
struct TServico {
    const char* Caminho;
    const char* Namespace;
    const char* Charset;
    QStringList Operacoes;
};

// The path must match exactly, case included. The entries are static, so the returned pointer
// stays valid for the life of the program; an unknown path gives null.
const TServico* ServicoDe(const QByteArray& caminho)
{
    static const TServico cep { "/wscep.php", "urn:cepwsdl", "ISO-8859-1",
        { QStringLiteral("ConsultarCEP"), QStringLiteral("ObterCEP") } };
    static const TServico icep { "/wscep/wsCEP.exe/soap/ICEP", "urn:CEPIntf-ICEP", "utf-8",
        { QStringLiteral("LogradourosPorCep"), QStringLiteral("LogradourosPorNome") } };
    if (caminho == cep.Caminho)
        return &cep;
    if (caminho == icep.Caminho)
        return &icep;
    return nullptr;
}

// For element text only, since quotes are left alone. The ampersand must go first: done last, it
// would turn the "&lt;" made from "<" into "&amp;lt;".
QString Escapa(const QString& t)
{
    QString r = t;
    r.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"));
    return r;
}

// The XML text in the service's charset; characters beyond ISO-8859-1 as references.
QByteArray Codificar(const QString& xml, bool utf8)
{
    if (utf8)
        return xml.toUtf8();
    // Going through code points joins surrogate pairs, so a character outside the basic plane
    // becomes one reference, not two. Latin-1 code points equal their byte values: Ç (U+00C7) is
    // written as byte C7, while € (U+20AC) becomes "&#8364;".
    QByteArray r;
    for (uint p : xml.toUcs4())
        r += p <= 0xFF ? QByteArray(1, char(p)) : "&#" + QByteArray::number(p) + ';';
    return r;
}

// corpo is already encoded in charset, so its size is the byte count that Content-Length needs.
struct TResposta {
    int http = 200;
    QByteArray corpo;
    QByteArray charset;
};

// Builds a SOAP 1.1 fault, which goes out with HTTP status 500. The default charset serves the
// case where the path matched no service and there is none to follow.
TResposta Fault(const QString& texto, const char* charset = "utf-8")
{
    const bool utf8 = qstricmp(charset, "utf-8") == 0;
    // Passing both values in one arg call replaces the markers in a single pass, so a "%1" inside
    // the message is left as it stands. Chained calls would fill it in.
    const QString xml
        = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>"
                         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                         "<SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                         "<faultstring>%2</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body>"
                         "</SOAP-ENV:Envelope>")
              .arg(QString::fromLatin1(charset), Escapa(texto));
    return { 500, Codificar(xml, utf8), charset };
}

// Wraps the outputs, in the order given, in an element named after the operation: ConsultarCEP is
// answered by NS1:ConsultarCEPResponse.
TResposta Resposta(const TServico& s, const QString& operacao, const QList<QPair<QString, QString>>& saidas)
{
    const bool utf8 = qstricmp(s.Charset, "utf-8") == 0;
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>"
                                 "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                 "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                                 "<SOAP-ENV:Body><NS1:%2Response xmlns:NS1=\"%3\">")
                      .arg(QString::fromLatin1(s.Charset), operacao, QString::fromLatin1(s.Namespace));
    for (const auto& [nome, valor] : saidas)
        xml += QStringLiteral("<%1 xsi:type=\"xsd:string\">%2</%1>").arg(nome, Escapa(valor));
    xml += QStringLiteral("</NS1:%1Response></SOAP-ENV:Body></SOAP-ENV:Envelope>").arg(operacao);
    return { 200, Codificar(xml, utf8), s.Charset };
}

// Joins the fields with " - ", which may also occur inside a street. The default row 01001001
// gives "01001001 - PRAÇA DA SÉ - LADO PAR - SÉ - SÃO PAULO - SP", six pieces instead of five.
QString Linha(const TEndereco& e)
{
    return e.Cep + QStringLiteral(" - ") + e.Rua + QStringLiteral(" - ") + e.Bairro + QStringLiteral(" - ") + e.Cidade
        + QStringLiteral(" - ") + e.UF;
}

// The first check that fails ends the call with a fault, and no address is read until all of them
// have passed. Once the service is known, faults use its charset.
TResposta Atender(const sefazsim::TPedidoHttp& p)
{
    const TServico* s = ServicoDe(p.Caminho);
    if (!s)
        return Fault(QStringLiteral("Caminho desconhecido: %1").arg(QString::fromLatin1(p.Caminho)));
    // "urn:cepwsdl#ConsultarCEP" yields "ConsultarCEP". Without the prefix the operation stays
    // empty, which is in neither list, so the next check refuses it.
    const QString prefixo = QString::fromLatin1(s->Namespace) + u'#';
    const QString operacao = p.Acao.startsWith(prefixo) ? p.Acao.mid(prefixo.size()) : QString();
    if (!s->Operacoes.contains(operacao))
        return Fault(QStringLiteral("SOAPAction desconhecida: %1").arg(p.Acao), s->Charset);
    const QByteArray tipo = Cabecalho(p.Cabecalhos, "content-type");
    // Lowering and removing blanks makes "text/xml; charset=UTF-8" and "text/xml;charset=utf-8"
    // equal. A bare text/xml, or a charset in quotes, is still refused.
    const QByteArray tipoBaixo = tipo.toLower().replace(' ', "");
    if (!tipoBaixo.startsWith("text/xml;") || !tipoBaixo.contains("charset=" + QByteArray(s->Charset).toLower()))
        return Fault(QStringLiteral("Content-Type inválido: %1").arg(QString::fromLatin1(tipo)), s->Charset);
    const bool utf8 = qstricmp(s->Charset, "utf-8") == 0;
    // Only UTF-8 needs this test, because any byte is a valid ISO-8859-1 character. Stateless
    // makes a sequence cut off at the end count as an error instead of being kept for a later
    // call, and storing the result in a QString forces the decoding that hasError reports on.
    if (utf8) {
        QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString texto = d(p.Corpo);
        if (d.hasError())
            return Fault(QStringLiteral("Corpo não é UTF-8 válido"), s->Charset);
    }
    // The declaration must name the charset of the header.
    const qsizetype fimDecl = p.Corpo.indexOf("?>");
    // Without a "?>" the declaration is empty and fails the next test. That test looks for double
    // quotes, so encoding='utf-8' is refused.
    const QByteArray decl = fimDecl > 0 ? p.Corpo.left(fimDecl).toLower() : QByteArray();
    if (!decl.startsWith("<?xml") || !decl.contains("encoding=\"" + QByteArray(s->Charset).toLower() + '"'))
        return Fault(
            QStringLiteral("Declaração XML sem o charset %1").arg(QString::fromLatin1(s->Charset)), s->Charset);

    // Parameters by local name, case included. A repeated element keeps its last value, and a
    // missing one reads as an empty string further down.
    QMap<QString, QString> param;
    QXmlStreamReader xml(p.Corpo);
    bool achou = false;
    // Depth of the current element: Envelope is 1, Body 2, the operation 3 and its parameters 4.
    // The first element met at depth 3 must be the operation, so a header block ahead of the body
    // is refused.
    int nivel = 0;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        // SOAP 1.1 forbids a DTD in a message, and refusing it here also keeps a request from
        // declaring its own entities.
        if (t == QXmlStreamReader::DTD)
            return Fault(QStringLiteral("DTD não aceito"), s->Charset);
        if (t == QXmlStreamReader::EndElement) {
            --nivel;
            continue;
        }
        if (t != QXmlStreamReader::StartElement)
            continue;
        ++nivel;
        if (nivel == 3 && !achou) {
            if (xml.namespaceUri() != QString::fromLatin1(s->Namespace) || xml.name() != operacao)
                return Fault(QStringLiteral("Operação ou namespace inválido: {%1}%2")
                                 .arg(xml.namespaceUri().toString(), xml.name().toString()),
                    s->Charset);
            achou = true;
        } else if (nivel == 4 && achou) {
            // readElementText reads past the parameter's end tag, so the loop doesn't see that
            // EndElement and the depth must be lowered by hand. Otherwise the next parameter would
            // count as depth 5 and be ignored.
            param.insert(xml.name().toString(), xml.readElementText(QXmlStreamReader::IncludeChildElements));
            --nivel;
        }
    }
    // hasError catches malformed or truncated XML; achou catches a well-formed document that holds
    // no operation.
    if (xml.hasError() || !achou)
        return Fault(QStringLiteral("Envelope inválido: %1").arg(xml.errorString()), s->Charset);

    const QList<TEndereco> enderecos = Enderecos();
    auto falhas = Falhas();
    const QString forcada
        = falhas->value(QStringLiteral("Resposta")).toString().replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    if (operacao == u"ConsultarCEP") {
        // Keeps only the digits, so "01001-000" finds the row 01001000.
        QString cep;
        for (QChar c : param.value(QStringLiteral("cep")))
            if (c.isDigit())
                cep += c;
        for (const TEndereco& e : enderecos)
            if (e.Cep == cep)
                return Resposta(*s, operacao,
                    { { QStringLiteral("endereco"), e.Rua }, { QStringLiteral("bairro"), e.Bairro },
                        { QStringLiteral("cidade"), e.Cidade }, { QStringLiteral("uf"), e.UF } });
        // An unknown code is an ordinary 200 answer with four empty fields, not a fault.
        return Resposta(*s, operacao,
            { { QStringLiteral("endereco"), QString() }, { QStringLiteral("bairro"), QString() },
                { QStringLiteral("cidade"), QString() }, { QStringLiteral("uf"), QString() } });
    }
    if (operacao == u"ObterCEP") {
        // The street matches on any part of its name, while city and state must match whole. An
        // empty city or state doesn't filter, and an empty street matches all rows.
        QList<TEndereco> achados;
        for (const TEndereco& e : enderecos)
            if (e.Rua.contains(param.value(QStringLiteral("endereco")).trimmed(), Qt::CaseInsensitive)
                && (param.value(QStringLiteral("cidade")).isEmpty()
                    || e.Cidade.compare(param.value(QStringLiteral("cidade")).trimmed(), Qt::CaseInsensitive) == 0)
                && (param.value(QStringLiteral("uf")).isEmpty()
                    || e.UF.compare(param.value(QStringLiteral("uf")).trimmed(), Qt::CaseInsensitive) == 0))
                achados << e;
        // startrecord counts from 1; missing, zero, negative or non-numeric values all become 1.
        const int inicio = qMax(1, param.value(QStringLiteral("startrecord")).toInt());
        QList<QPair<QString, QString>> saidas { { QStringLiteral("qtdrecords"), QString::number(achados.size()) } };
        // Three slots are sent whatever was found, the spare ones empty. With the default table
        // "conceição" matches three rows: startrecord 2 gives k = 1, 2, 3, so 04001000 and
        // 13010000 fill the first two slots and the third stays blank, while qtdrecords still says
        // 3.
        for (int i = 0; i < 3; ++i) {
            const int k = inicio - 1 + i;
            const TEndereco e = k < achados.size() ? achados[k] : TEndereco {};
            saidas << QPair<QString, QString> { QStringLiteral("cep_%1").arg(i + 1), e.Cep }
                   << QPair<QString, QString> { QStringLiteral("bairro_%1").arg(i + 1), e.Bairro }
                   << QPair<QString, QString> { QStringLiteral("endereco_%1").arg(i + 1), e.Rua };
        }
        return Resposta(*s, operacao, saidas);
    }
    QStringList linhas;
    if (operacao == u"LogradourosPorNome") {
        // The caller must ask for a number of rows: a missing or non-numeric total becomes 0 and
        // nothing is returned. The state has to match too; unlike in ObterCEP, leaving it empty
        // doesn't lift the filter.
        const int total = param.value(QStringLiteral("TotalRegistrosRetorno")).trimmed().toInt();
        for (const TEndereco& e : enderecos)
            if (linhas.size() < total
                && e.Rua.contains(param.value(QStringLiteral("Descricao")).trimmed(), Qt::CaseInsensitive)
                && e.UF.compare(param.value(QStringLiteral("UF")).trimmed(), Qt::CaseInsensitive) == 0)
                linhas << Linha(e);
    } else {
        // The code is only trimmed here, not reduced to its digits as in ConsultarCEP, so it must
        // be written just as in the table.
        for (const TEndereco& e : enderecos)
            if (e.Cep == param.value(QStringLiteral("CEP")).trimmed())
                linhas << Linha(e);
    }
    // The matching rows travel as one string with line breaks between them. What counts is that
    // the Resposta key exists, so an empty value forces an empty answer.
    return Resposta(*s, operacao,
        { { QStringLiteral("return"), falhas->contains(QStringLiteral("Resposta")) ? forcada : linhas.join(u'\n') } });
}

// A file that can't be read gives an empty array, which then makes a null certificate or key that
// main reports.
QByteArray Ler(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Exits with 2 when the folder, certificate or key is not given, and with 1 when setup fails.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Pasta = qEnvironmentVariable("TIVENCO_CEPSIM_DIR");
    QString cert, chave;
    // Port 0 lets the system pick a free port; the PORTA line then tells which one.
    quint16 porta = 0;
    const QStringList a = app.arguments();
    // Options are read in pairs: an unknown name is skipped along with its value, and a last name
    // without a value is ignored.
    for (int i = 1; i + 1 < a.size(); i += 2) {
        if (a[i] == u"--cert")
            cert = a[i + 1];
        else if (a[i] == u"--key")
            chave = a[i + 1];
        else if (a[i] == u"--port")
            porta = quint16(a[i + 1].toUInt());
    }
    if (Pasta.isEmpty() || cert.isEmpty() || chave.isEmpty()) {
        std::fprintf(stderr, "uso: TIVENCO_CEPSIM_DIR=pasta cepsim --cert C --key K [--port N]\n");
        return 2;
    }
    QDir().mkpath(Pasta);
    // Written only when missing, so an edited table survives a restart.
    if (!QFile::exists(Pasta + QStringLiteral("/enderecos.txt"))) {
        QFile f(Pasta + QStringLiteral("/enderecos.txt"));
        if (!f.open(QIODevice::WriteOnly) || f.write(kEnderecosPadrao) < 0) {
            std::fprintf(stderr, "nao foi possivel gravar enderecos.txt\n");
            return 1;
        }
    }

    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    const QSslCertificate certificado(Ler(cert));
    // The key is read as RSA in PEM form; one of another kind comes out null and is refused just
    // below.
    const QSslKey chavePrivada(Ler(chave), QSsl::Rsa);
    if (certificado.isNull() || chavePrivada.isNull()) {
        std::fprintf(stderr, "certificado ou chave invalidos\n");
        return 1;
    }
    cfg.setLocalCertificate(certificado);
    cfg.setPrivateKey(chavePrivada);
    cfg.setPeerVerifyMode(QSslSocket::VerifyNone); // the providers ask no client certificate
    cfg.setProtocol(QSsl::TlsV1_2OrLater);
    QSslServer servidor;
    servidor.setSslConfiguration(cfg);
    if (!servidor.listen(QHostAddress::LocalHost, porta)) {
        std::fprintf(stderr, "nao foi possivel escutar\n");
        return 1;
    }
    QObject::connect(&servidor, &QTcpServer::pendingConnectionAvailable, &servidor, [&servidor] {
        // One signal may stand for several waiting connections, so they are taken until none is
        // left.
        while (auto* s = qobject_cast<QSslSocket*>(servidor.nextPendingConnection())) {
            // Owned by the readyRead handler, so a partly received request is kept between reads
            // for as long as the socket lives.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QSslSocket::readyRead, s, [s, buffer] {
                *buffer += s->readAll();
                sefazsim::TPedidoHttp pedido;
                // One read may bring several requests. The loop answers them in turn and leaves
                // only when the parser reports an incomplete or invalid one.
                for (;;) {
                    const sefazsim::TLeitura l = sefazsim::LerPedidoHttp(*buffer, pedido);
                    if (l == sefazsim::TLeitura::Incompleto)
                        return;
                    if (l == sefazsim::TLeitura::Invalido) {
                        s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        s->disconnectFromHost();
                        // Drops the bytes already refused, so a later read can't have them parsed
                        // again.
                        buffer->clear();
                        return;
                    }
                    Registrar(pedido, Cabecalho(pedido.Cabecalhos, "content-type"));
                    TResposta r = Atender(pedido);
                    auto falhas = Falhas();
                    // Replaces the answer after Atender has run, keeping its charset. The pointer
                    // into r stays valid long enough, as Fault builds a new object with its own
                    // copy before r is assigned.
                    if (falhas->value(QStringLiteral("Http500"), false).toBool())
                        r = Fault(QStringLiteral("Erro interno simulado"),
                            r.charset.isEmpty() ? "utf-8" : r.charset.constData());
                    const QByteArray http = "HTTP/1.1 " + QByteArray::number(r.http)
                        + (r.http == 200 ? " OK" : " Internal Server Error") + "\r\nContent-Type: text/xml; charset="
                        + r.charset + "\r\nContent-Length: " + QByteArray::number(r.corpo.size())
                        + "\r\nConnection: keep-alive\r\n\r\n" + r.corpo;
                    const int atraso = falhas->value(QStringLiteral("AtrasoMs"), 0).toInt();
                    // A timer instead of a sleep keeps the other connections served during the
                    // delay. The socket is its context, so the timer dies with it; the state test
                    // covers a socket that is closing but not yet deleted. The bytes are captured
                    // by value because r is gone by then.
                    QTimer::singleShot(atraso, s, [s, http] {
                        if (s->state() == QAbstractSocket::ConnectedState)
                            s->write(http);
                    });
                }
            });
        }
    });
    std::printf("PORTA %u\n", unsigned(servidor.serverPort()));
    // Standard output is usually buffered when it goes to a pipe, so without the flush a program
    // waiting for the PORTA line might not see it.
    std::fflush(stdout);
    return app.exec();
}
