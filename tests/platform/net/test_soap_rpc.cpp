// SOAP RPC envelopes in the service's charset and the reading of answers by their declared
// encoding, faults and hostile documents included.
#include "platform/net/SoapRpc.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kAbre = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
                         "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">";

TEST(SoapEnvelope, BytesInTheServicesCharset)
{
    const TSoapServico latin1 = SoapServico("https://h:1/", "/wscep.php", "urn:cepwsdl", "ISO-8859-1", {}, 1000);
    EXPECT_EQ(latin1.URL, "https://h:1/wscep.php");
    const QByteArray esperado = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + kAbre
        + "<NS1:ObterCEP xmlns:NS1=\"urn:cepwsdl\">"
          "<user xsi:type=\"xsd:string\"></user>"
          "<cidade xsi:type=\"xsd:string\">S\xC3O PAULO</cidade>"
          "<endereco xsi:type=\"xsd:string\">A&amp;B &lt;C&gt; &quot;D&quot; &#8364; &#128512;</endereco>"
          "</NS1:ObterCEP></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(SoapEnvelope(latin1, "ObterCEP",
                  { { "user", "" }, { "cidade", QString::fromUtf8("SÃO PAULO") },
                      { "endereco", QString::fromUtf8("A&B <C> \"D\" € 😀") } }),
        esperado);

    const TSoapServico utf8
        = SoapServico("https://h:1", "/wscep/wsCEP.exe/soap/ICEP", "urn:CEPIntf-ICEP", "utf-8", {}, 1000);
    EXPECT_EQ(utf8.URL, "https://h:1/wscep/wsCEP.exe/soap/ICEP");
    EXPECT_EQ(SoapEnvelope(utf8, "LogradourosPorNome", { { "Descricao", QString::fromUtf8("CONCEIÇÃO €") } }),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + kAbre
            + "<NS1:LogradourosPorNome xmlns:NS1=\"urn:CEPIntf-ICEP\">"
              "<Descricao xsi:type=\"xsd:string\">CONCEI\xC3\x87\xC3\x83O \xE2\x82\xAC</Descricao>"
              "</NS1:LogradourosPorNome></SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

QByteArray Resposta(const QByteArray& declaracao, const QByteArray& corpo)
{
    return declaracao
        + "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header><x>1</x></S:Header><S:Body>"
        + corpo + "</S:Body></S:Envelope>";
}

TEST(SoapLerResposta, OutValuesByDeclaredEncodingFaultsAndRefusals)
{
    struct Caso {
        const char* nome;
        QByteArray corpo;
        bool ok;
        QMap<QString, QString> saida;
        const char* erro; // a fragment of the reason
    };
    const QByteArray r1 = "<ns:ConsultarCEPResponse xmlns:ns=\"urn:cepwsdl\"><endereco>PRA\xC7"
                          "A DA S\xC9</endereco>"
                          "<bairro>S\xC9</bairro><cidade>S&#195;O PAULO</cidade><uf>SP</uf></ns:ConsultarCEPResponse>";
    const Caso casos[] = {
        { "latin-1", Resposta("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", r1), true,
            { { "endereco", QString::fromUtf8("PRAÇA DA SÉ") }, { "bairro", QString::fromUtf8("SÉ") },
                { "cidade", QString::fromUtf8("SÃO PAULO") }, { "uf", "SP" } },
            "" },
        { "utf-8",
            Resposta("<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                "<r:XResponse xmlns:r=\"u\"><return>RUA DA CONCEI\xC3\x87\xC3\x83O\nB</return></r:XResponse>"),
            true, { { "return", QString::fromUtf8("RUA DA CONCEIÇÃO\nB") } }, "" },
        { "empty values", Resposta("", "<r:X xmlns:r=\"u\"><a/><b></b></r:X>"), true, { { "a", "" }, { "b", "" } },
            "" },
        { "fault",
            Resposta("",
                "<S:Fault><faultcode>S:Server</faultcode><faultstring>Falhou &amp; parou</faultstring>"
                "</S:Fault>"),
            false, {}, "Falhou & parou" },
        { "DTD with entities",
            "<?xml version=\"1.0\"?><!DOCTYPE S:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
            "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><r:X xmlns:r=\"u\"><v>&b;</v>"
            "</r:X></S:Body></S:Envelope>",
            false, {}, "DTD" },
        { "not SOAP", "<html><body>erro</body></html>", false, {}, "envelope" },
        { "no body content", Resposta("", ""), false, {}, "sem resultado" },
        { "truncated", Resposta("", r1).left(120), false, {}, "inválida" },
        { "undeclared entity", Resposta("", "<r:X xmlns:r=\"u\"><v>&nada;</v></r:X>"), false, {}, "inválida" },
        { "empty", "", false, {}, "" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QMap<QString, QString> saida { { "antes", "x" } };
        QString erro;
        EXPECT_EQ(SoapLerResposta(c.corpo, saida, erro), c.ok) << qPrintable(erro);
        if (c.ok)
            EXPECT_EQ(saida, c.saida);
        else {
            EXPECT_EQ(saida, (QMap<QString, QString> { { "antes", "x" } })); // untouched on failure
            EXPECT_FALSE(erro.isEmpty());
            EXPECT_TRUE(erro.contains(QString::fromUtf8(c.erro), Qt::CaseInsensitive)) << qPrintable(erro);
        }
    }
}

// Whatever arrives: every truncation of a good answer, an entity bomb, 10 MB of text: a refusal
// or a result, never a crash, and the bomb is never expanded.
TEST(SoapLerResposta, HostileAndBrokenDocuments)
{
    const QByteArray bom = Resposta("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        "<ns:R xmlns:ns=\"urn:cepwsdl\"><endereco>PRA\xC7"
        "A</endereco><uf>SP</uf></ns:R>");
    QMap<QString, QString> saida;
    QString erro;
    ASSERT_TRUE(SoapLerResposta(bom, saida, erro));
    int aceitos = 0;
    for (qsizetype n = 0; n < bom.size(); ++n) {
        QMap<QString, QString> s;
        QString e;
        if (SoapLerResposta(bom.left(n), s, e))
            ++aceitos;
        else
            EXPECT_FALSE(e.isEmpty()) << n;
    }
    EXPECT_EQ(aceitos, 0); // an envelope cut anywhere is incomplete

    QByteArray bomba = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">";
    for (char c = 'b'; c <= 'j'; ++c)
        bomba += QByteArray("<!ENTITY ") + c + " \"" + QByteArray("&") + char(c - 1) + ";" + QByteArray("&")
            + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&"
            + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";&" + char(c - 1) + ";\">";
    bomba += "]><S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><r:X xmlns:r=\"u\">"
             "<v>&j;</v></r:X></S:Body></S:Envelope>";
    EXPECT_FALSE(SoapLerResposta(bomba, saida, erro));
    EXPECT_TRUE(erro.contains("DTD"));

    const QByteArray grande
        = Resposta("", "<r:X xmlns:r=\"u\"><return>" + QByteArray(10 * 1024 * 1024, 'a') + "</return></r:X>");
    ASSERT_TRUE(SoapLerResposta(grande, saida, erro));
    EXPECT_EQ(saida.value("return").size(), 10 * 1024 * 1024);
    EXPECT_FALSE(SoapLerResposta(QByteArray(10 * 1024 * 1024, 'x'), saida, erro));
}

} // namespace
