// How the simulated authority takes HTTP requests off the bytes it has received.
#include "sim/sefaz/PedidoHttp.h"

#include <gtest/gtest.h>

namespace {

using sefazsim::LerPedidoHttp;
using sefazsim::TLeitura;
using sefazsim::TPedidoHttp;

// Each row is handed to LerPedidoHttp as one whole buffer. A Pronto row must yield path, body and
// action and take its own bytes off the buffer; an Incompleto or Invalido row must leave the
// buffer as it was, and its expected texts are not compared.
TEST(PedidoHttp, PedidosCompletosEsperaEAcaoDeCadaCabecalho)
{
    const struct {
        const char* nome;
        QByteArray bytes;
        TLeitura leitura;
        const char* caminho;
        const char* corpo;
        const char* acao;
        // In the row of two requests, the second one, "POST /b HTTP/1.1" with two line ends, is 16
        // + 4 = 20 bytes and must stay whole. The -1 of rows that are not Pronto is not compared.
        qsizetype sobra; // bytes left for the next request
    } casos[] = {
        { "SOAPAction", "POST /H/SP/ws/A.asmx HTTP/1.1\r\nSOAPAction: \"urn:x\"\r\nContent-Length: 3\r\n\r\nabc",
            TLeitura::Pronto, "/H/SP/ws/A.asmx", "abc", "urn:x", 0 },
        { "action do content type",
            "POST /a HTTP/1.1\r\nContent-Type: application/soap+xml; charset=utf-8; action=\"urn:y\"\r\n"
            "content-length: 1\r\n\r\nz",
            TLeitura::Pronto, "/a", "z", "urn:y", 0 },
        { "sem corpo", "POST /a HTTP/1.1\r\n\r\n", TLeitura::Pronto, "/a", "", "", 0 },
        { "dois em seguida", "POST /a HTTP/1.1\r\nContent-Length: 1\r\n\r\nxPOST /b HTTP/1.1\r\n\r\n", TLeitura::Pronto,
            "/a", "x", "", 20 },
        { "corpo pela metade", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", TLeitura::Incompleto, "", "", "",
            -1 },
        { "cabeçalho pela metade", "POST /a HTTP/1.1\r\nContent-Le", TLeitura::Incompleto, "", "", "", -1 },
        { "tamanho negativo", "POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", TLeitura::Invalido, "", "", "", -1 },
        { "tamanho com sinal", "POST /a HTTP/1.1\r\nContent-Length: +1\r\n\r\nx", TLeitura::Invalido, "", "", "", -1 },
        { "dois tamanhos", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy", TLeitura::Invalido,
            "", "", "", -1 },
        { "além do limite", "POST /a HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", TLeitura::Invalido, "", "", "",
            -1 },
        { "chunked", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", TLeitura::Invalido, "", "", "",
            -1 },
        { "linha de pedido estranha", "\x16\x03\x01 lixo\r\n\r\n", TLeitura::Invalido, "", "", "", -1 },
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // The parser takes what it reads off the buffer it is given, so it works on a copy and
        // c.bytes stays for the comparison.
        QByteArray buffer = c.bytes;
        TPedidoHttp p;
        ASSERT_EQ(LerPedidoHttp(buffer, p), c.leitura);
        if (c.leitura != TLeitura::Pronto) {
            EXPECT_EQ(buffer, c.bytes); // nothing taken
            continue;
        }
        EXPECT_EQ(p.Caminho, QByteArray(c.caminho));
        EXPECT_EQ(p.Corpo, QByteArray(c.corpo));
        EXPECT_EQ(p.Acao, QString::fromLatin1(c.acao));
        EXPECT_EQ(buffer.size(), c.sobra);
    }
    // A header that never ends is refused once it passes the limit.
    QByteArray longo = "POST /a HTTP/1.1\r\nX: " + QByteArray(sefazsim::kMaxCabecalhoHttp, 'a');
    TPedidoHttp p;
    // No blank line closes this header, so a shorter one would be Incompleto. Here 21 bytes stand
    // before a filler of kMaxCabecalhoHttp bytes, which puts the header past the limit and turns
    // the answer into Invalido.
    EXPECT_EQ(LerPedidoHttp(longo, p), TLeitura::Invalido);
}

} // namespace
