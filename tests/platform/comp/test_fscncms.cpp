// The NCM lookup against the published list served over HTTPS on 127.0.0.1 with the test PKI:
// the list's reading, found and missing codes, one download for many lookups, and each way the
// service can fail.
#include "platform/comp/FscNCMs.h"
#include "tests/support/DFeTeste.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using dfeteste::TServidorHttps;

// Written after the portal's published download: a chapter, its heading, a subheading and the
// items, each "Codigo" dotted as published.
const QByteArray kLista = R"({
  "Data_Ultima_Atualizacao_NCM": "Vigente em 01/04/2026",
  "Ato": "Resolução Gecex nº 272/2021",
  "Nomenclaturas": [
    { "Codigo": "09", "Descricao": "Café, chá, mate e especiarias.", "Data_Inicio": "01/04/2022",
      "Data_Fim": "31/12/9999", "Tipo_Ato_Ini": "Res Camex", "Numero_Ato_Ini": "000272", "Ano_Ato_Ini": "2021" },
    { "Codigo": "0901.21.00", "Descricao": "-- Não descafeinado", "Data_Inicio": "01/04/2022",
      "Data_Fim": "31/12/9999" },
    { "Codigo": "21.06", "Descricao": "Preparações alimentícias não especificadas nem compreendidas noutras posições.",
      "Data_Inicio": "01/04/2022", "Data_Fim": "31/12/9999" },
    { "Codigo": "2106.90", "Descricao": "- Outras", "Data_Inicio": "01/04/2022", "Data_Fim": "31/12/9999" },
    { "Codigo": "2106.90.10", "Descricao": "-- Preparações do tipo utilizado para elaboração de bebidas",
      "Data_Inicio": "01/04/2022", "Data_Fim": "31/12/9999" },
    { "Codigo": "2106.90.90", "Descricao": "-- Outras", "Data_Inicio": "01/04/2022", "Data_Fim": "31/12/9999" }
  ]
})";

// Turns the outcome of f into text so a test can compare it in one place. A foreign exception or
// none at all comes back as a marker in angle brackets, which holds none of the expected
// fragments, so the check fails and prints what really happened.
QString MensagemNcm(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EFscNCMs& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QStringLiteral("<outra exceção: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<nenhuma exceção>");
}

TEST(FscNCMsLista, ReadsEveryCodeAsPublishedAndWithoutItsDots)
{
    // The same list is read twice, plain and with the three-byte UTF-8 byte order mark in front,
    // so a mark must not make the JSON unreadable. The trace shows 0 or 3 for the failing round.
    for (const QByteArray& prefixo : { QByteArray(), QByteArray("\xEF\xBB\xBF") }) {
        SCOPED_TRACE(prefixo.size());
        const std::vector<TFscNCM> lista = TFscNCMs::LerLista(prefixo + kLista);
        // Stops the test here on a short list, because the checks below index up to entry 5.
        ASSERT_EQ(lista.size(), 6u);
        EXPECT_EQ(lista[0].Codigo, QStringLiteral("09"));
        EXPECT_EQ(lista[0].DescricaoNcm, QStringLiteral("Café, chá, mate e especiarias."));
        EXPECT_EQ(lista[5].Codigo, QStringLiteral("2106.90.90"));
        // Codigo keeps the published dots and CodigoNcm holds the digits alone: "2106.90.90" gives
        // "21069090", and the heading "21.06" gives "2106".
        EXPECT_EQ(lista[5].CodigoNcm, QStringLiteral("21069090"));
        EXPECT_EQ(lista[5].DescricaoNcm, QStringLiteral("-- Outras"));
        EXPECT_EQ(lista[5].DataInicio, QStringLiteral("01/04/2022"));
        EXPECT_EQ(lista[5].DataFim, QStringLiteral("31/12/9999"));
        EXPECT_EQ(lista[2].CodigoNcm, QStringLiteral("2106"));
    }
}

TEST(FscNCMsLista, AnythingButTheListIsRefusedWithItsReason)
{
    // The brackets balance, 100,000 of each, so the nesting depth is what has to be refused, not a
    // missing end.
    const QByteArray fundo = QByteArray(100000, '[') + QByteArray(100000, ']');
    // Well-formed JSON with a valid code, so its size is the sole ground for refusal; that is why
    // this case expects the message about the limit.
    const QByteArray textoEnorme = "{\"Nomenclaturas\":[{\"Codigo\":\"2106.90.90\",\"Descricao\":\""
        + QByteArray(50 * 1024 * 1024, 'a') + "\"}]}";
    struct Caso {
        const char* nome;
        QByteArray json;
        const char* motivo; // a fragment of the message
    };
    // Items are counted from 1 in the messages: in "an item without a code" the first entry is
    // good and the second lacks the field, so the message names item 2.
    const Caso casos[] = {
        { "empty", "", "Lista NCM ilegível" },
        { "an HTML page", "<html><body>Manutenção</body></html>", "Lista NCM ilegível" },
        { "cut in the middle", kLista.left(kLista.size() / 2), "Lista NCM ilegível" },
        { "no list", "{\"Ato\":\"x\"}", "falta a lista \"Nomenclaturas\"" },
        { "a list at the top", "[{\"Codigo\":\"2106.90.90\"}]", "falta a lista \"Nomenclaturas\"" },
        { "the list is an object", "{\"Nomenclaturas\":{\"Codigo\":\"21\"}}", "falta a lista \"Nomenclaturas\"" },
        { "an empty list", "{\"Nomenclaturas\":[]}", "está vazia" },
        { "an item without a code", "{\"Nomenclaturas\":[{\"Codigo\":\"21\"},{\"Descricao\":\"x\"}]}",
            "o item 2 não tem um \"Codigo\" válido" },
        { "a code as a number", "{\"Nomenclaturas\":[{\"Codigo\":2106}]}", "o item 1 não tem um \"Codigo\" válido" },
        { "a code with letters", "{\"Nomenclaturas\":[{\"Codigo\":\"2106.9A.90\"}]}",
            "o item 1 não tem um \"Codigo\" válido" },
        { "an item that is no object", "{\"Nomenclaturas\":[\"2106.90.90\"]}",
            "o item 1 não tem um \"Codigo\" válido" },
        { "nested 100,000 deep", fundo, "Lista NCM ilegível" },
        { "a 50 MB string", textoEnorme, "mais que o limite" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString m = MensagemNcm([&] { TFscNCMs::LerLista(c.json); });
        // The common prefix is checked apart from the reason, so a refusal with the right cause
        // but another opening fails too.
        EXPECT_TRUE(m.startsWith(QStringLiteral("Lista NCM ilegível: "))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.motivo))) << m.toStdString();
    }
}

class FscNCMsServico : public ::testing::Test {
protected:
    // The list is set as the answer before a request can arrive. The members exist by now, since
    // they are built before this body runs.
    FscNCMsServico()
    {
        servidor.CorpoResposta = kLista;
        Configura(ncms);
    }
    // Points a lookup object at the fixture's server and makes it accept the test CA, which the
    // HTTPS connection needs. It takes the object as a parameter so that tests can set up objects
    // other than the fixture's own.
    void Configura(TFscNCMs& n) const
    {
        n.UrlConsulta = servidor.Url(QStringLiteral("/classif/api/publico/nomenclatura/download/json"));
        n.ArquivoCA = TTestPki::Instancia().CA.ArquivoCertPEM;
    }
    TServidorHttps servidor { TTestPki::Instancia().Servidor127 };
    TFscNCMs ncms;
};

TEST_F(FscNCMsServico, CodesAreLookedUpInTheirChapterWithOneDownload)
{
    struct Caso {
        const char* codigo;
        bool existe;
    };
    const Caso casos[] = {
        { "21069090", true },
        { "2106.90.90", true },
        { " 09012100 ", true },
        { "21069099", false }, // its chapter is there, the code is not
        { "22021000", false }, // a chapter the list does not hold
        { "2106909", false }, // a code cut short is not its neighbour
        { "210690901", false },
        { "abc", false },
        { "", false },
    };
    // The lookups share one object on purpose: the request count below proves that the list was
    // fetched once and then reused, for missing and malformed codes as well, which return false
    // and raise nothing.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(ncms.Validar(QString::fromUtf8(c.codigo)), c.existe);
    }
    EXPECT_EQ(servidor.Requisicoes, 1);
    EXPECT_TRUE(servidor.Cabecalhos.startsWith("GET /classif/api/publico/nomenclatura/download/json HTTP/1.1\r\n"))
        << servidor.Cabecalhos.toStdString();
    // A GET carries no body, so neither a length header nor content may reach the server.
    EXPECT_TRUE(servidor.Cabecalho("Content-Length").isEmpty());
    EXPECT_TRUE(servidor.Corpo.isEmpty());

    // The chapter's codes in the list's order, from the same download.
    const std::vector<TFscNCM> capitulo = ncms.ObterNCMs(QStringLiteral("21"));
    // Four of the six published entries begin with 21 once the dots are gone: 21.06, 2106.90,
    // 2106.90.10 and 2106.90.90. The two of chapter 09 stay out.
    ASSERT_EQ(capitulo.size(), 4u);
    EXPECT_EQ(capitulo[0].Codigo, QStringLiteral("21.06"));
    EXPECT_EQ(capitulo[3].Codigo, QStringLiteral("2106.90.90"));
    EXPECT_EQ(servidor.Requisicoes, 1);

    // Another address is another list.
    TServidorHttps outro { TTestPki::Instancia().Servidor127 };
    outro.CorpoResposta = "{\"Nomenclaturas\":[{\"Codigo\":\"2202.10.00\"}]}";
    // The kept list belongs to its address. After the change the same object must download again,
    // so 21069090 is no longer found and 22021000, absent before, now is.
    ncms.UrlConsulta = outro.Url(QStringLiteral("/json"));
    EXPECT_FALSE(ncms.Validar(QStringLiteral("21069090")));
    EXPECT_TRUE(ncms.Validar(QStringLiteral("22021000")));
    EXPECT_EQ(outro.Requisicoes, 1);
}

TEST_F(FscNCMsServico, AFailedDownloadRaisesItsReasonAndIsTriedAgain)
{
    TServidorHttps outraCA { TTestPki::Instancia().ServidorOutraCA };
    struct Caso {
        const char* nome;
        // Breaks either the shared server or the object under test; the loop has to undo both
        // kinds of change before the next case.
        std::function<void(TFscNCMs&)> prepara;
        const char* motivo;
    };
    const Caso casos[] = {
        { "HTTP 500", [&](TFscNCMs&) { servidor.Status = 500; },
            "Erro HTTP 500 ao obter a lista NCM de https://127.0.0.1:" },
        { "a cut list", [&](TFscNCMs&) { servidor.CorpoResposta = kLista.left(300); }, "Lista NCM ilegível" },
        { "no answer",
            [&](TFscNCMs& n) {
                servidor.Responder = false;
                // A short wait keeps the test quick, and the expected message quotes this same
                // number.
                n.TimeOut = 300;
            },
            "Tempo de espera esgotado (300 ms)" },
        { "a server of another CA", [&](TFscNCMs& n) { n.UrlConsulta = outraCA.Url(QStringLiteral("/json")); },
            "Não foi possível obter a lista NCM de https://127.0.0.1:" },
        { "no address", [](TFscNCMs& n) { n.UrlConsulta = QStringLiteral("  "); },
            "O endereço da lista NCM não foi informado!" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new object for each case, so a list kept by the previous one cannot hide the failure.
        TFscNCMs n;
        Configura(n);
        // Saved before the case is prepared, because two of the cases overwrite the address.
        const QString url = n.UrlConsulta;
        c.prepara(n);
        const QString m = MensagemNcm([&] { n.Validar(QStringLiteral("21069090")); });
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.motivo))) << m.toStdString();
        // Nothing was kept: the mended service is asked again.
        servidor.Status = 200;
        servidor.CorpoResposta = kLista;
        servidor.Responder = true;
        // Takes the default wait from a fresh connection object, so the 300 ms of one case does
        // not carry over to the retry.
        n.TimeOut = THttpConexao().TimeOut;
        n.UrlConsulta = url;
        // The server is shared by the cases and some failures reach it while others do not, so the
        // retry is measured as a difference and not as a total.
        const int antes = servidor.Requisicoes;
        EXPECT_TRUE(n.Validar(QStringLiteral("21069090")));
        EXPECT_EQ(servidor.Requisicoes, antes + 1);
    }
    // The certificate is refused during the TLS handshake, before an HTTP request is sent, so this
    // server must have counted none.
    EXPECT_EQ(outraCA.Requisicoes, 0);
}

} // namespace
