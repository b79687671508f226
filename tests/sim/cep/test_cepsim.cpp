// The postal web-service simulator on its own: what it refuses, how it answers and what it logs.
#include "platform/net/HttpPost.h"
#include "tests/support/CepSimTeste.h"

#include <gtest/gtest.h>

namespace {

// Only the opening half of the envelope: Consulta writes the closing Body and Envelope tags, so
// the two must change together.
const QByteArray kEnvelope = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                             "<SOAP-ENV:Body>";

// Builds one call by plain concatenation. The charset goes into the XML declaration alone: nothing
// is converted or escaped, so the caller supplies params already encoded, and can also pass bytes
// that contradict the declared charset.
QByteArray Consulta(const QByteArray& charset, const QByteArray& ns, const QByteArray& op, const QByteArray& params)
{
    return "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>" + kEnvelope + "<n:" + op + " xmlns:n=\"" + ns + "\">"
        + params + "</n:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

class CepSimTeste : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FSim.Iniciar()) << qPrintable(FSim.Erro); }

    // Path, action, content type and body are all left to the caller, so a test can spoil one of
    // them and keep the other three right.
    THttpResposta Post(const QString& caminho, const QString& acao, const QString& tipo, const QByteArray& corpo)
    {
        THttpPedido p;
        p.URL = FSim.Endereco() + caminho;
        p.SoapAction = acao;
        p.ContentType = tipo;
        p.Corpo = corpo;
        p.ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
        p.TimeOut = 10000; // the program's own default for these services
        return HttpPost(p);
    }

    TCepSim FSim;
};

TEST_F(CepSimTeste, RefusesWhatTheRealServicesRefuse)
{
    // The well-formed query that several cases reuse, so that what is refused there is the path,
    // the action or the header, not the body.
    const QByteArray bom = Consulta("ISO-8859-1", "urn:cepwsdl", "ConsultarCEP", "<cep>01001000</cep>");
    struct Caso {
        const char* nome;
        const char* caminho;
        const char* acao;
        const char* tipo;
        QByteArray corpo;
    };
    // Each row departs from a good call in one respect. The two charset rows mirror each other:
    // header utf-8 over an ISO-8859-1 declaration, then the reverse. In the UTF-8 row, C7 opens a
    // two-byte sequence but C3 is not a continuation byte, so the text cannot be decoded.
    const Caso casos[] = {
        { "wrong path", "/cep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=ISO-8859-1", bom },
        { "wrong action", "/wscep.php", "urn:cepwsdl#Apagar", "text/xml; charset=ISO-8859-1", bom },
        { "action of the other service", "/wscep.php", "urn:CEPIntf-ICEP#LogradourosPorCep",
            "text/xml; charset=ISO-8859-1", bom },
        { "wrong charset", "/wscep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=utf-8", bom },
        { "declaration of another charset", "/wscep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=ISO-8859-1",
            Consulta("utf-8", "urn:cepwsdl", "ConsultarCEP", "<cep>01001000</cep>") },
        { "wrong namespace", "/wscep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=ISO-8859-1",
            Consulta("ISO-8859-1", "urn:outro", "ConsultarCEP", "<cep>01001000</cep>") },
        { "bytes that are not UTF-8", "/wscep/wsCEP.exe/soap/ICEP", "urn:CEPIntf-ICEP#LogradourosPorNome",
            "text/xml; charset=utf-8",
            Consulta("utf-8", "urn:CEPIntf-ICEP", "LogradourosPorNome", "<Descricao>CONCEI\xC7\xC3O</Descricao>") },
        { "not XML", "/wscep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=ISO-8859-1", "<?xml version" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const THttpResposta r = Post(c.caminho, c.acao, c.tipo, c.corpo);
        // A refusal is still a whole HTTP answer; an incomplete one means the transport failed,
        // and the checks below would say nothing about the simulator.
        ASSERT_TRUE(r.Completa) << qPrintable(r.Erro);
        EXPECT_EQ(r.HTTPResultCode, 500);
        EXPECT_TRUE(r.Corpo.contains("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>"))
            << r.Corpo.constData();
    }
    // Refused calls are logged as well, and a client that silently repeated a call after the 500
    // would push the count past the eight cases.
    EXPECT_EQ(FSim.Log().size(), int(std::size(casos))); // each call once
}

TEST_F(CepSimTeste, AnswersInTheServicesCharsetAndLogsEachCall)
{
    // The CEP goes with its hyphen and with empty user and pass elements, and the address is still
    // found.
    const THttpResposta r = Post("/wscep.php", "urn:cepwsdl#ConsultarCEP", "text/xml; charset=ISO-8859-1",
        Consulta("ISO-8859-1", "urn:cepwsdl", "ConsultarCEP", "<user/><pass/><cep>01001-000</cep>"));
    ASSERT_TRUE(r.Completa) << qPrintable(r.Erro);
    EXPECT_EQ(r.HTTPResultCode, 200);
    EXPECT_TRUE(r.Corpo.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    // The literal is cut after C7 because a hex escape takes every hex digit that follows, and the
    // A of PRAÇA would be read as one.
    EXPECT_TRUE(r.Corpo.contains("<endereco xsi:type=\"xsd:string\">PRA\xC7"
                                 "A DA S\xC9</endereco>"
                                 "<bairro xsi:type=\"xsd:string\">S\xC9</bairro>"
                                 "<cidade xsi:type=\"xsd:string\">S\xC3O PAULO</cidade>"
                                 "<uf xsi:type=\"xsd:string\">SP</uf>"))
        << r.Corpo.constData();

    // The other service answers in UTF-8, where Ç is the two bytes C3 87 instead of the single C7
    // above.
    const THttpResposta r2 = Post("/wscep/wsCEP.exe/soap/ICEP", "urn:CEPIntf-ICEP#LogradourosPorCep",
        "text/xml; charset=utf-8", Consulta("utf-8", "urn:CEPIntf-ICEP", "LogradourosPorCep", "<CEP>01004000</CEP>"));
    ASSERT_TRUE(r2.Completa) << qPrintable(r2.Erro);
    EXPECT_TRUE(
        r2.Corpo.contains("<return xsi:type=\"xsd:string\">01004000 - RUA DA CONCEI\xC3\x87\xC3\x83O - S\xC3\x89 - "
                          "S\xC3\x83O PAULO - SP</return>"))
        << r2.Corpo.constData();

    ASSERT_EQ(FSim.Log(), QStringList({ "0001.txt", "0002.txt" }));
    // The record holds the path and two headers, a blank line, then the body byte for byte as
    // posted.
    EXPECT_EQ(FSim.Registro("0001.txt"),
        "PATH /wscep.php\nACTION urn:cepwsdl#ConsultarCEP\nCONTENT-TYPE text/xml; charset=ISO-8859-1\n\n"
            + Consulta("ISO-8859-1", "urn:cepwsdl", "ConsultarCEP", "<user/><pass/><cep>01001-000</cep>"));
}

TEST_F(CepSimTeste, PagesOfThreeAndAFreshFolderIsAFreshFixture)
{
    // Four of the five addresses are in city X, so the search below, which asks for lower-case x,
    // must count 4 and leave out RUA E.
    FSim.Enderecos("# teste\n11111111|RUA A|B1|X|SP\n22222222|RUA B|B2|X|SP\n33333333|RUA C|B3|X|SP\n"
                   "44444444|RUA D|B4|X|SP\n55555555|RUA E|B5|Y|SP\n");
    struct Caso {
        int inicio;
        const char* esperado;
    };
    // Numbering restarts on each page: from record 4 the fourth address comes back as cep_1, and
    // cep_2, past the end, is sent empty.
    const Caso casos[] = {
        { 1, "<qtdrecords xsi:type=\"xsd:string\">4</qtdrecords><cep_1 xsi:type=\"xsd:string\">11111111</cep_1>" },
        { 4,
            "<cep_1 xsi:type=\"xsd:string\">44444444</cep_1><bairro_1 xsi:type=\"xsd:string\">B4</bairro_1>"
            "<endereco_1 xsi:type=\"xsd:string\">RUA D</endereco_1><cep_2 xsi:type=\"xsd:string\"></cep_2>" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.inicio);
        const THttpResposta r = Post("/wscep.php", "urn:cepwsdl#ObterCEP", "text/xml; charset=ISO-8859-1",
            Consulta("ISO-8859-1", "urn:cepwsdl", "ObterCEP",
                "<endereco>RUA</endereco><cidade>x</cidade><uf>SP</uf><startrecord>" + QByteArray::number(c.inicio)
                    + "</startrecord>"));
        ASSERT_TRUE(r.Completa) << qPrintable(r.Erro);
        EXPECT_TRUE(r.Corpo.contains(c.esperado)) << r.Corpo.constData();
    }

    // Started while FSim is still running with its replaced table, so a folder shared between the
    // two would show up here.
    TCepSim novo;
    ASSERT_TRUE(novo.Iniciar()) << qPrintable(novo.Erro);
    QFile f(novo.Estado() + "/enderecos.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The table is kept in UTF-8, although the first service sends the same address in ISO-8859-1.
    EXPECT_TRUE(f.readAll().contains("01001000|PRA\xC3\x87"
                                     "A DA S\xC3\x89|S\xC3\x89|S\xC3\x83O PAULO|SP\n"));
    EXPECT_TRUE(novo.Log().isEmpty());
}

} // namespace
