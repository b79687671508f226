/*
 * Supplies the signing and transport tests with a note to send, files on disk, a way to run tools
 * and an HTTPS peer to talk to. The peer gathers a request until its headers and declared body are
 * complete, copies it to the public fields, then answers from Status and CorpoResposta. It works
 * in signal handlers on the thread that owns it, so an event loop must run there while a client
 * waits. Each complete request overwrites the fields of the one before.
 */
#include "tests/support/DFeTeste.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

namespace dfeteste {

// The texts are joined in as they come, without escaping, so infCpl must already be valid inside
// XML.
QByteArray Nota(int itens, const QByteArray& infCpl, int textoExtraPorItem)
{
    QByteArray det;
    for (int i = 1; i <= itens; ++i) {
        const QByteArray n = QByteArray::number(i);
        det += "<det nItem=\"" + n + "\"><prod><cProd>" + n + "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DE TESTE "
            + n
            + "</xProd><NCM>22021000</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
              "<vUnCom>5.0000000000</vUnCom><vProd>5.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
              "<qTrib>1.0000</qTrib><vUnTrib>5.0000000000</vUnTrib><indTot>1</indTot></prod><imposto><ICMS>"
              "<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS><PIS><PISNT><CST>07</CST></PISNT>"
              "</PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>";
        // Adds that many bytes plus the tags to each item; the schema wants this element after
        // imposto.
        if (textoExtraPorItem > 0)
            det += "<infAdProd>" + QByteArray(textoExtraPorItem, 'X') + "</infAdProd>";
        det += "</det>";
    }
    // Each item is one unit at 5.00, so 3 items give 15.00, repeated as product total, note total
    // and payment.
    const QByteArray total = QByteArray::number(5 * itens) + ".00";
    // The access key in kId repeats values written out below: state 35, year and month 2612, the
    // CNPJ, model 65, series 1, number 123, emission type 1, code 12345678 and check digit 4.
    // Change them together.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
           "<infNFe versao=\"4.00\" Id=\""
        + kId
        + "\"><ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
          "<nNF>123</nNF><dhEmi>2026-12-12T10:00:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
          "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>4</cDV><tpAmb>2</tpAmb>"
          "<finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi>"
          "<verProc>Tivenco 1.0</verProc></ide><emit><CNPJ>12345678000195</CNPJ><xNome>EMPRESA TESTE</xNome>"
          "<enderEmit><xLgr>RUA A</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
          "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
          "</enderEmit><IE>110042490114</IE><CRT>1</CRT></emit>"
        + det
        + "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
          "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>"
        + total
        + "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
          "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>"
        + total + "</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp><pag><detPag><tPag>01</tPag><vPag>"
        + total + "</vPag></detPag></pag><infAdic><infCpl>" + infCpl + "</infCpl></infAdic></infNFe></NFe>";
}

// Ends in a slash, which SchemaNFe relies on when it appends the file name.
QString PastaSchemas()
{
    return QStringLiteral(TIVENCO_SOURCE_DIR "/fiscal/nfce/schemas/");
}

QString SchemaNFe()
{
    return PastaSchemas() + QStringLiteral("nfe_v4.00.xsd");
}

int Executar(const QString& programa, const QStringList& argumentos, QByteArray* saida)
{
    QProcess p;
    // Error output joins the normal output, so a tool's messages reach the caller in saida.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForStarted(10000))
        return -1;
    p.waitForFinished(60000);
    if (saida)
        *saida = p.readAll();
    // A program that crashed gives -1 too, like one that did not start.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString GravarTemp(const QString& nome, const QByteArray& dados)
{
    // One folder for the whole process, removed when it ends. Writing a name again replaces the
    // earlier file, so files needed side by side must have different names.
    static QTemporaryDir dir;
    const QString caminho = dir.filePath(nome);
    QFile f(caminho);
    if (f.open(QIODevice::WriteOnly))
        f.write(dados);
    return caminho;
}

TServidorHttps::TServidorHttps(const TTestCertificado& certificado, bool somenteTLS11)
{
    QSslConfiguration cfg = QSslConfiguration::defaultConfiguration();
    cfg.setLocalCertificate(QSslCertificate(certificado.CertPEM, QSsl::Pem));
    cfg.setPrivateKey(QSslKey(certificado.ChavePEM, QSsl::Rsa, QSsl::Pem));
    cfg.setCaCertificates({ QSslCertificate(TTestPki::Instancia().CA.CertPEM, QSsl::Pem) });
    // Asks for the client's certificate without insisting: a client that sends none still
    // connects, and CertificadoCliente is then null.
    cfg.setPeerVerifyMode(QSslSocket::QueryPeer);
    // With somenteTLS11 the server offers nothing newer than TLS 1.1, so a client that demands 1.2
    // cannot complete the handshake. Qt marks that constant as deprecated, hence the silenced
    // warning.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    cfg.setProtocol(somenteTLS11 ? QSsl::TlsV1_1 : QSsl::TlsV1_2OrLater);
    QT_WARNING_POP
    FServidor.setSslConfiguration(cfg);
    // Port 0 lets the system choose a free one, so parallel tests do not collide; Porta() tells
    // which.
    FServidor.listen(QHostAddress::LocalHost, 0);

    QObject::connect(&FServidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (auto* s = qobject_cast<QSslSocket*>(FServidor.nextPendingConnection())) {
            // One buffer per connection, kept alive by the handler below, because a request may
            // arrive in several pieces.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QSslSocket::readyRead, this, [this, s, buffer] {
                *buffer += s->readAll();
                const qsizetype fimCab = buffer->indexOf("\r\n\r\n");
                if (fimCab < 0)
                    return;
                // Keeps the line break of the last header but not the empty line; the body starts
                // 4 bytes after fimCab.
                const QByteArray cab = buffer->left(fimCab + 2);
                qsizetype tamanho = 0;
                for (const QByteArray& linha : cab.split('\n'))
                    if (linha.toLower().startsWith("content-length:"))
                        tamanho = linha.mid(15).trimmed().toLongLong();
                // Waits for more until the body is whole. With the header end at 34 and
                // Content-Length 5, the request is complete at 43 bytes. Without that header the
                // body counts as empty.
                if (buffer->size() < fimCab + 4 + tamanho)
                    return;
                // Filled in before the answer is written, so a client that has its reply finds
                // them up to date.
                Cabecalhos = cab;
                Corpo = buffer->mid(fimCab + 4, tamanho);
                CertificadoCliente = s->peerCertificate();
                ++Requisicoes;
                buffer->clear();
                // The request is recorded and counted all the same, but the connection stays open
                // without a reply, which leaves the client to its own time-out.
                if (!Responder)
                    return;
                s->write("HTTP/1.1 " + QByteArray::number(Status)
                    + " Resposta\r\nContent-Type: text/xml\r\n"
                      "Content-Length: "
                    + QByteArray::number(CorpoResposta.size()) + "\r\nConnection: close\r\n\r\n" + CorpoResposta);
                // Closes only after the pending answer has gone out, so each answered connection
                // serves one request.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QString TServidorHttps::Url(const QString& caminho) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(Porta()).arg(caminho);
}

QByteArray TServidorHttps::Cabecalho(const QByteArray& nome) const
{
    for (const QByteArray& linha : Cabecalhos.split('\n')) {
        const qsizetype dp = linha.indexOf(':');
        if (dp > 0 && linha.left(dp).trimmed().toLower() == nome.toLower())
            return linha.mid(dp + 1).trimmed();
    }
    return {};
}

} // namespace dfeteste
