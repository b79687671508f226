// HTTPS posting against a local server on 127.0.0.1 that asks for the client certificate.
#include "TivencoVersao.h"
#include "fiscal/nfce/FscDFeCapicom.h"
#include "fiscal/nfce/FscDFeHttp.h"
#include "fiscal/nfce/FscDFeOpenSSL.h"
#include "fscnfe_support.h"
#include "tests/support/DFeTeste.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <vector>

using namespace dfeteste;

namespace {

// Posts an envelope with each back-end to a local TLS server that records what it gets, and checks
// headers, certificates, refusals, the time limit and each back-end's error texts. After that the
// answer reader TDFeHttpLeitor is tested alone, without a network: bytes go in through Alimentar,
// FimDaConexao reports the closing, and Estado moves from Lendo to Completo or Invalido. The
// tables of good and bad answers serve two tests, the second of which feeds each answer in
// different cuts and demands one verdict. The envelope holds accented letters so that a change of
// encoding on the way would show.
const QByteArray kEnvelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
                             "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
                             "<nfeDadosMsg>ação</nfeDadosMsg></soap12:Body></soap12:Envelope>";

using fscnfeteste::Mensagem;

// The parameter is the library, so each TEST_P body runs once per back-end and states what they
// have in common.
class TransporteTeste : public ::testing::TestWithParam<TSSLLib> {
protected:
    void SetUp() override
    {
        // The library comes first, because choosing another one brings a new back-end without a
        // loaded certificate.
        ssl.SetSSLLib(GetParam());
        ssl.SetSenha(TTestPki::Instancia().Senha);
        ssl.SetArquivoPFX(TTestPki::Instancia().ECNPJ.ArquivoPfx);
        // The server's certificate is issued by the test's own authority, so without this file the
        // connection is refused, as a test below shows.
        ssl.ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
        ssl.TimeOut = kEsperaSimuladorMs;
    }
    // The envelope is copied for each call, so the shared constant stays as it was whatever the
    // posting does to its argument.
    QByteArray Enviar(const QString& url)
    {
        QByteArray envelope = kEnvelope;
        return ssl.Enviar(envelope, url, QStringLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4"));
    }
    TDFeSSL ssl;
};

TEST_P(TransporteTeste, SucessoComCertificadoDoClienteECabecalhos)
{
    // Both codes count as success, and the body comes back to the caller.
    for (int status : { 200, 202 }) {
        SCOPED_TRACE(status);
        TServidorHttps servidor(TTestPki::Instancia().Servidor127);
        servidor.Status = status;
        EXPECT_EQ(Enviar(servidor.Url()), QByteArray("<retorno>ok</retorno>"));
        // ASSERT, because the checks after it read a recorded request and mean nothing if none
        // came.
        ASSERT_EQ(servidor.Requisicoes, 1);
        EXPECT_EQ(servidor.CertificadoCliente.toDer(), TTestPki::Instancia().ECNPJ.CertDER);
        EXPECT_EQ(servidor.Cabecalho("Content-Type"), QByteArray("application/soap+xml; charset=utf-8"));
        // The action is sent between quotes, although the caller passes it without them.
        EXPECT_EQ(servidor.Cabecalho("SOAPAction"),
            QByteArray("\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\""));
        EXPECT_TRUE(servidor.Cabecalhos.startsWith("POST /ws/NFeAutorizacao4.asmx HTTP/1.1\r\n"));
        EXPECT_EQ(servidor.Cabecalho("User-Agent"), QByteArray("Tivenco/" TIVENCO_VERSAO));
        EXPECT_EQ(servidor.Corpo, kEnvelope); // the UTF-8 bytes as they were
    }
}

TEST_P(TransporteTeste, ServidorNaoConfiavelNomeErradoETLS11SaoRecusados)
{
    struct Caso {
        const char* nome;
        const TTestCertificado* cert;
        bool tls11;
    } casos[] = {
        { "CA desconhecida", &TTestPki::Instancia().ServidorOutraCA, false },
        { "outro nome", &TTestPki::Instancia().ServidorOutroNome, false },
        { "TLS 1.1", &TTestPki::Instancia().Servidor127, true },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TServidorHttps servidor(*c.cert, c.tls11);
        const QString msg = Mensagem([&] { Enviar(servidor.Url()); });
        EXPECT_NE(msg, QStringLiteral("<nenhuma exceção>"));
        // The exception alone is not enough: no request may have arrived, which shows the refusal
        // came during the handshake and before the envelope was sent.
        EXPECT_EQ(servidor.Requisicoes, 0) << msg.toStdString();
    }
    // Without the CA file the test CA is not trusted either.
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    ssl.ArquivoCA.clear();
    EXPECT_NE(Mensagem([&] { Enviar(servidor.Url()); }), QStringLiteral("<nenhuma exceção>"));
    EXPECT_EQ(servidor.Requisicoes, 0);
}

TEST_P(TransporteTeste, ServidorQueNaoRespondeTerminaNoTempoLimite)
{
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    // The server takes the connection but never answers, so only the client's own limit can end
    // the call.
    servidor.Responder = false;
    ssl.TimeOut = 700;
    QElapsedTimer t;
    t.start();
    EXPECT_NE(Mensagem([&] { Enviar(servidor.Url()); }), QStringLiteral("<nenhuma exceção>"));
    // The lower bound shows that the failure came from waiting and not from an early error; 50 ms
    // of slack allow for coarse timers.
    EXPECT_GE(t.elapsed(), 650);
    EXPECT_LT(t.elapsed(), 60000); // it ends: only a wait without a limit fails
}

// A back-end added here must pass all the tests above; whatever differs between them belongs in
// the separate tests below.
INSTANTIATE_TEST_SUITE_P(BackEnds, TransporteTeste, ::testing::Values(libOpenSSL, libCapicom, libCapicomSoap));

TEST(Transporte, OpenSSLStatus500TrazOsDoisCodigos)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(TTestPki::Instancia().Senha);
    ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
    ssl.ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.Status = 500;
    QByteArray envelope = kEnvelope;
    // The first code is 0 because the network itself worked; only the HTTP status reports the
    // failure. The code can still be read from the object after the exception.
    EXPECT_EQ(Mensagem([&] { ssl.Enviar(envelope, servidor.Url(), QString()); }),
        QStringLiteral("Erro Interno: 0\r\nErro HTTP: 500"));
    EXPECT_EQ(ssl.HTTPResultCode(), 500);
    EXPECT_EQ(servidor.Cabecalho("SOAPAction"), QByteArray()); // none given, none sent
}

TEST(Transporte, OpenSSLFalhaDeRedeTrazOCodigoInternoEOTexto)
{
    TDFeSSL ssl;
    ssl.SetSSLLib(libOpenSSL);
    ssl.SetSenha(TTestPki::Instancia().Senha);
    ssl.SetDadosPFX(TTestPki::Instancia().ECNPJ.Pfx);
    QTcpServer fechado;
    // Port 0 lets the system pick a free port. Closing the listener afterwards leaves a port where
    // nothing answers, so the connection is refused before TLS begins.
    fechado.listen(QHostAddress::LocalHost, 0);
    const quint16 porta = fechado.serverPort();
    fechado.close();
    QByteArray envelope = kEnvelope;
    const QString msg
        = Mensagem([&] { ssl.Enviar(envelope, QStringLiteral("https://127.0.0.1:%1/ws").arg(porta), QString()); });
    // Only the start is compared, since the rest is the network library's own wording. The HTTP
    // code is 0 because no answer ever came.
    EXPECT_TRUE(msg.startsWith(
        QStringLiteral("Erro Interno: %1\r\nErro HTTP: 0\r\n").arg(int(QNetworkReply::ConnectionRefusedError))))
        << msg.toStdString();
}

TEST(Transporte, CapicomEmbrulhaAFalhaDoPostadorCapicomSoapRepassa)
{
    TServidorHttps servidor(TTestPki::Instancia().Servidor127);
    servidor.Status = 500;
    servidor.CorpoResposta.clear(); // the poster counts an empty answer as not delivered
    // The same failure seen through two back-ends: one wraps the poster's message in its own text
    // with both codes, the other passes it on.
    for (TSSLLib lib : { libCapicom, libCapicomSoap }) {
        SCOPED_TRACE(int(lib));
        TDFeSSL ssl;
        ssl.SetSSLLib(lib);
        ssl.SetSenha(TTestPki::Instancia().Senha);
        ssl.SetArquivoPFX(TTestPki::Instancia().ECNPJ.ArquivoPfx);
        ssl.ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
        QByteArray envelope = kEnvelope;
        const QString msg = Mensagem([&] { ssl.Enviar(envelope, servidor.Url(), QString()); });
        if (lib == libCapicom) {
            EXPECT_EQ(msg,
                QStringLiteral(
                    "Erro Interno: 0\r\nErro HTTP: 500\r\nErro: Requisição não enviada.\r\n0 - Resposta vazia"));
            EXPECT_EQ(ssl.HTTPResultCode(), 500);
        } else {
            EXPECT_EQ(msg, QStringLiteral("Erro HTTP 500\r\n"));
            EXPECT_EQ(ssl.HTTPResultCode(), 0); // this transport reports no codes
        }
    }
}

// An answer together with what the reader must make of it; manter tells whether the connection may
// be used again.
struct TRespostaBoa {
    const char* nome;
    QByteArray bytes;
    bool fecha; // the peer closes after the bytes
    int status;
    QByteArray corpo;
    bool manter;
};

// Chunk sizes are hexadecimal, so A announces ten bytes and the body is 3 + 10 = 13 bytes long. An
// interim 100 is skipped and the next status counts. HTTP/1.1 keeps the connection unless told to
// close, HTTP/1.0 only when asked to; a body that ends with the connection rules out reuse. A 204
// is complete without any length.
const TRespostaBoa kRespostasBoas[] = {
    { "Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabcde", false, 200, "abcde", true },
    { "chunked com extensão e trailer",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: v\r\n\r\n",
        false, 200, "abc0123456789", true },
    { "100 antes da resposta", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Erro\r\nContent-Length: 2\r\n\r\nxy", false,
        500, "xy", true },
    { "Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nz", false, 200, "z",
        false },
    { "até o fim da conexão", "HTTP/1.0 200 OK\r\n\r\n<r/>", true, 200, "<r/>", false },
    { "HTTP/1.0 keep-alive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", false, 200, "",
        true },
    { "sem texto de motivo", "HTTP/1.1 204\r\n\r\n", false, 204, "", true },
};

TEST(LeitorHttp, RespostasDelimitadasDeCadaForma)
{
    for (const auto& c : kRespostasBoas) {
        SCOPED_TRACE(c.nome);
        // All at once and one byte at a time read the same.
        for (bool aos_poucos : { false, true }) {
            // A reader handles one answer, so each pass starts with a new one.
            TDFeHttpLeitor l;
            if (aos_poucos)
                for (char b : c.bytes)
                    l.Alimentar(QByteArray(1, b));
            else
                l.Alimentar(c.bytes);
            if (c.fecha) {
                // With neither a length nor chunks, only the closing marks the end, so the reader
                // must still be waiting here.
                EXPECT_EQ(l.Estado(), TDFeHttpLeitor::Lendo);
                l.FimDaConexao();
            }
            // Stops here with the reader's own reason, as the values below count only for a
            // complete answer.
            ASSERT_EQ(l.Estado(), TDFeHttpLeitor::Completo) << l.Motivo().toStdString();
            EXPECT_EQ(l.Status(), c.status);
            EXPECT_EQ(l.Corpo(), c.corpo);
            EXPECT_EQ(l.ManterConexao(), c.manter);
        }
    }
}

// With fecha set, the bytes alone are only incomplete, and it is the closing that makes the answer
// invalid.
struct TRespostaMa {
    QByteArray bytes;
    bool fecha;
};

// Each row breaks one rule: a status that is not a number, another protocol, a negative length,
// two lengths that disagree, a header without a colon, a size that is not hexadecimal, a chunk
// without its line end, a size too large for a signed 64-bit number. In the last row the peer
// closes without sending anything.
const TRespostaMa kRespostasMas[] = {
    { "HTTP/1.1 2x0 OK\r\n\r\n", false },
    { "SSH-2.0-x\r\n\r\n", false },
    { "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false },
    { "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", false },
    { "HTTP/1.1 200 OK\r\nsem dois pontos\r\n\r\n", false },
    { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false },
    { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXY", false },
    { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\n", false },
    { "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nab", false }, // more than announced
    { "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true }, // cut short
    { "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true },
    { "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", false }, // beyond any answer
    { "HTTP/1.1 200", true },
    { "", true },
};

TEST(LeitorHttp, RespostasMalFormadasOuCortadasSaoInvalidas)
{
    for (const auto& c : kRespostasMas) {
        SCOPED_TRACE(c.bytes.toStdString());
        TDFeHttpLeitor l;
        l.Alimentar(c.bytes);
        if (c.fecha)
            l.FimDaConexao();
        EXPECT_EQ(l.Estado(), TDFeHttpLeitor::Invalido);
        // After a broken answer nobody knows where the next one would begin, so the connection
        // must not be used again.
        EXPECT_FALSE(l.ManterConexao());
        EXPECT_FALSE(l.Motivo().isEmpty());
    }
    // A header that never ends is refused instead of filling memory.
    TDFeHttpLeitor l;
    l.Alimentar("HTTP/1.1 200 OK\r\n");
    // Each line adds 1029 bytes, so the 64 KiB limit is passed at about the 64th line. The bound
    // of 100 only keeps the test from running forever if the limit is lost.
    for (int i = 0; i < 100 && l.Estado() == TDFeHttpLeitor::Lendo; ++i)
        l.Alimentar("X: " + QByteArray(1024, 'a') + "\r\n");
    EXPECT_EQ(l.Estado(), TDFeHttpLeitor::Invalido);
}

// What the reader makes of an answer must not depend on how the network cut it: whole, one byte
// at a time, in 4 KiB reads or split right after the blank line, the same bytes get one verdict.
TEST(LeitorHttp, OVereditoNaoDependeDeComoOsBytesChegam)
{
    // The defaulted comparison covers all four fields, so a new field takes part by itself.
    struct TVeredito {
        TDFeHttpLeitor::TEstado estado;
        int status;
        QByteArray corpo;
        bool manter;
        bool operator==(const TVeredito&) const = default;
    };
    // Feeds one answer and returns the verdict. A corte of zero or more splits the bytes in two at
    // that offset and leaves pedaco unused; otherwise pedaco is the step of the loop and must be
    // above zero, or the loop would not end.
    const auto ler = [](const QByteArray& bytes, bool fecha, qsizetype pedaco, qsizetype corte) {
        TDFeHttpLeitor l;
        if (corte >= 0) {
            l.Alimentar(bytes.left(corte));
            l.Alimentar(bytes.mid(corte));
        } else
            for (qsizetype i = 0; i < bytes.size(); i += pedaco)
                l.Alimentar(bytes.mid(i, pedaco));
        if (fecha)
            l.FimDaConexao();
        // The status counts only when the answer is complete, since a failed one may or may not
        // have got that far. The body is compared even then.
        return TVeredito { l.Estado(), l.Estado() == TDFeHttpLeitor::Completo ? l.Status() : 0, l.Corpo(),
            l.ManterConexao() };
    };
    // The status line takes 17 bytes and "X:" takes 2, so the block without its closing blank line
    // is exactly 65536 bytes. One more byte must be refused.
    const QByteArray limite = QByteArray(64 * 1024 - 17 - 2, 'a'); // header block of exactly 64 KiB
    // The rows sit on both sides of each limit. A chunk line of "1;" plus 1022 letters has 1024
    // bytes and passes, one letter more fails. The first three statuses allow no body, so even a
    // single extra byte is an error.
    const struct {
        const char* nome;
        QByteArray bytes;
        bool fecha;
        TDFeHttpLeitor::TEstado esperado;
    } novos[] = {
        { "204 e um byte a mais", "HTTP/1.1 204 No Content\r\n\r\nx", false, TDFeHttpLeitor::Invalido },
        { "304 e um byte a mais", "HTTP/1.1 304 Not Modified\r\n\r\nx", false, TDFeHttpLeitor::Invalido },
        { "101 e um byte a mais", "HTTP/1.1 101 Switching\r\n\r\nx", false, TDFeHttpLeitor::Invalido },
        { "cabeçalho de 112930 bytes",
            "HTTP/1.1 200 OK\r\nX: " + QByteArray(112930 - 20, 'a') + "\r\nContent-Length: 0\r\n\r\n", false,
            TDFeHttpLeitor::Invalido },
        { "cabeçalho no limite", "HTTP/1.1 204 OK\r\nX:" + limite + "\r\n\r\n", false, TDFeHttpLeitor::Completo },
        { "cabeçalho um byte além do limite", "HTTP/1.1 204 OK\r\nX:" + limite + "b\r\n\r\n", false,
            TDFeHttpLeitor::Invalido },
        { "linha de bloco de 1024 bytes",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(1022, 'e') + "\r\nz\r\n0\r\n\r\n",
            false, TDFeHttpLeitor::Completo },
        { "linha de bloco de 1025 bytes",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(1023, 'e') + "\r\nz\r\n0\r\n\r\n",
            false, TDFeHttpLeitor::Invalido },
        { "trailer longo demais",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nT: " + QByteArray(70000, 't') + "\r\n\r\n",
            false, TDFeHttpLeitor::Invalido },
    };
    std::vector<std::pair<QByteArray, bool>> todas;
    for (const auto& c : kRespostasBoas)
        todas.emplace_back(c.bytes, c.fecha);
    for (const auto& c : kRespostasMas)
        todas.emplace_back(c.bytes, c.fecha);
    for (const auto& c : novos) {
        SCOPED_TRACE(c.nome);
        // A step one larger than the answer delivers it in a single piece and is never zero, even
        // for an empty answer.
        EXPECT_EQ(ler(c.bytes, c.fecha, c.bytes.size() + 1, -1).estado, c.esperado);
        todas.emplace_back(c.bytes, c.fecha);
    }
    for (const auto& [bytes, fecha] : todas) {
        SCOPED_TRACE(bytes.left(80).toStdString());
        // The whole delivery is the reference for the other cuts; the expected state itself is
        // checked only for the new rows above and, for the two tables, in the earlier tests.
        const TVeredito inteira = ler(bytes, fecha, bytes.size() + 1, -1);
        EXPECT_TRUE(ler(bytes, fecha, 1, -1) == inteira) << "byte a byte";
        EXPECT_TRUE(ler(bytes, fecha, 4096, -1) == inteira) << "em pedaços de 4 KiB";
        // The split falls right after the first blank line, so the body arrives by itself. Answers
        // without a blank line have no such point and are skipped.
        const qsizetype branca = bytes.indexOf("\r\n\r\n");
        if (branca >= 0) {
            EXPECT_TRUE(ler(bytes, fecha, 0, branca + 4) == inteira) << "cortada depois da linha em branco";
        }
    }
}

} // namespace
