// The postal-code and street lookup: the street answer's parsing, and the search window and the
// customer record's Ctrl+K against the simulated services over HTTPS.
#include "catalog/ICEP1.h"
#include "catalog/uFrmBuscaEnd.h"
#include "catalog/uFrmCadastroCliente.h"
#include "catalog/wscep.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/CepSimTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Table test of the parser on its own, with no window, dataset or service. A line becomes an
// address only when it has a fifth field that is not blank. A sixth field is ignored, and both LF
// and CR LF end a line.
TEST(LerLogradouros, OneAddressPerLineAndShortLinesDropped)
{
    using L = TLogradouroLido;
    // One row of the table: a label for failure messages, the raw answer as UTF-8, and the full
    // list expected from it.
    struct Caso {
        const char* nome;
        const char* resposta;
        QList<L> esperado;
    };
    // The values stand in the order the service writes them on a line: postal code, street,
    // district, city, state.
    const L se { "01001000", "PRAÇA DA SÉ", "SÉ", "SÃO PAULO", "SP" };
    const L direita { "01002000", "RUA DIREITA", "SÉ", "SÃO PAULO", "SP" };
    // The "RUA X-9" row pins how fields are cut. The bare hyphen is the separator, not the hyphen
    // with its blanks, and one character on each side of it is lost. So "RUA X" becomes "RUA ", "9
    // " becomes empty, CENTRO lands in the city and CAMPINAS in the state, with SP left over as an
    // ignored sixth field.
    const Caso casos[] = {
        { "two lines ending with the state",
            "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO - SP\n01002000 - RUA DIREITA - SÉ - SÃO PAULO - SP",
            { se, direita } },
        { "a trailing separator on each line",
            "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO - SP -\n01002000 - RUA DIREITA - SÉ - SÃO PAULO - SP -",
            { se, direita } },
        { "CR LF line ends",
            "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO - SP\r\n01002000 - RUA DIREITA - SÉ - SÃO PAULO - SP\r\n",
            { se, direita } },
        { "a line with three separators between two good ones",
            "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO - SP\n09999000 - RUA CURTA - BAIRRO - CIDADE\n"
            "01002000 - RUA DIREITA - SÉ - SÃO PAULO - SP",
            { se, direita } },
        { "a separator inside a value shifts the fields", "01003000 - RUA X-9 - CENTRO - CAMPINAS - SP",
            { { "01003000", "RUA ", "", "CENTRO", "CAMPINAS" } } },
        { "text after the closing separator is no address", "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO - SP - RESTO",
            { se } },
        { "state ending the line, blank", "01001000 - PRAÇA DA SÉ - SÉ - SÃO PAULO -", {} },
        { "nothing", "", {} },
        { "blank lines", "\n\n", {} },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Compares whole lists, so an extra address or a wrong order fails as well as a wrong
        // field.
        EXPECT_EQ(LerLogradouros(QString::fromUtf8(c.resposta)), c.esperado);
    }
}

// Adds a simulated postal service to the catalogue fixture and points the program's config.ini at
// it. Tests script the service's answers, drive the window, then check the grid and the requests
// the service logged.
class BuscaEnderecoTeste : public CatalogoTeste {
protected:
    // The simulator must be running before Configura, because its address is written into the
    // file. A failed start is fatal here, so the test body is not run.
    void SetUp() override
    {
        CatalogoTeste::SetUp();
        ASSERT_TRUE(FSim.Iniciar()) << qPrintable(FSim.Erro);
        Configura(FSim.Endereco(), 10);
    }

    // Replaces the [CEP] section of config.ini and keeps what stands before it. Everything from
    // "[CEP]" to the end is cut, so the section has to stay last in the file. That makes repeated
    // calls replace the settings instead of piling up. Both lookups get the same address, and the
    // test CA is named so that the simulator's certificate is accepted.
    void Configura(const QString& endereco, int timeout)
    {
        QFile f(ProgramFile("config.ini"));
        QByteArray atual;
        if (f.open(QIODevice::ReadOnly))
            atual = f.readAll();
        // Closed before EscreveArquivo writes the same file. When there was no file to open, the
        // kept text is simply empty.
        f.close();
        const qsizetype p = atual.indexOf("[CEP]");
        if (p >= 0)
            atual.truncate(p);
        EscreveArquivo("config.ini",
            atual + "\n[CEP]\nURL_CEP=" + endereco.toUtf8() + "\nURL_LOGRADOURO=" + endereco.toUtf8() + "\nARQUIVO_CA="
                + TTestPki::Instancia().CA.ArquivoCertPEM.toUtf8() + "\nTIMEOUT=" + QByteArray::number(timeout) + "\n");
    }

    // Gives each row as "CEP|street|district|city|state", in dataset order. It moves the dataset's
    // own cursor and leaves it past the last row.
    static QStringList Linhas(TClientDataSet* cds)
    {
        QStringList l;
        for (cds->First(); !cds->Eof(); cds->Next())
            l << QStringList { cds->FieldByName("CEP")->AsString(), cds->FieldByName("ENDERECO")->AsString(),
                cds->FieldByName("BAIRRO")->AsString(), cds->FieldByName("CIDADE")->AsString(),
                cds->FieldByName("UF")->AsString() }
                     .join(u'|');
        return l;
    }

    // Runs one search as the user would: option 0 by postal code, 1 by street. The default blank
    // state also clears one left by an earlier search. Callers read the grid straight after, so
    // they rely on the search finishing before trigger returns.
    static void Busca(TFrmBuscaEnd& j, int opcao, const QString& texto, const QString& uf = {})
    {
        j.SetOpcao(opcao);
        j.EdtBusca->setText(texto);
        j.CbxUF->setCurrentText(uf);
        j.findChild<QAction*>("ActPesquisar")->trigger();
    }

    // Google Test builds a new fixture for each test, so each has its own simulator and can count
    // logged requests from zero.
    TCepSim FSim;
};

// Checks both directions: accented text from the answer arrives intact in the grid, and the logged
// request carries the expected path, SOAP action and charset.
TEST_F(BuscaEnderecoTeste, PostalCodeSearchReadsTheLatin1Answer)
{
    TFrmBuscaEnd j;
    j.show();
    EXPECT_EQ(j.windowTitle(), QString::fromUtf8("Pesquisa de Endereço"));
    Busca(j, 0, "01001000");
    EXPECT_EQ(Linhas(j.CdsResultado), QStringList { QString::fromUtf8("01001000|PRAÇA DA SÉ|SÉ|SÃO PAULO|SP") });
    // Fatal on purpose: the next line takes the first log entry, which must exist.
    ASSERT_EQ(FSim.Log().size(), 1);
    const QByteArray registro = FSim.Registro(FSim.Log().first());
    EXPECT_TRUE(registro.startsWith("PATH /wscep.php\nACTION urn:cepwsdl#ConsultarCEP\n"
                                    "CONTENT-TYPE text/xml; charset=ISO-8859-1\n\n"))
        << registro.constData();
    EXPECT_TRUE(registro.contains("<cep xsi:type=\"xsd:string\">01001000</cep>"));
    EXPECT_TRUE(registro.contains("<user xsi:type=\"xsd:string\"></user><pass xsi:type=\"xsd:string\"></pass>"));

    // An unknown code: empty grid and no dialog.
    Busca(j, 0, "99999999");
    EXPECT_TRUE(j.CdsResultado->IsEmpty());
    // The second logged request shows that the grid is empty because of the answer, not because no
    // search was made.
    EXPECT_EQ(FSim.Log().size(), 2);
    j.close();
}

// Follows one window through several street searches, so each step also shows that the rows of the
// previous one are gone.
TEST_F(BuscaEnderecoTeste, StreetSearchSendsUtf8AndParsesTheLines)
{
    TFrmBuscaEnd j;
    j.show();
    // This limit must reach the service, where it is checked below as TotalRegistrosRetorno.
    j.EdtRegistros->setValue(2);
    Busca(j, 1, QString::fromUtf8("CONCEIÇÃO"), "SP");
    EXPECT_EQ(j.LblBusca->text(), "Logradouro");
    EXPECT_EQ(Linhas(j.CdsResultado),
        QStringList({ QString::fromUtf8("01004000|RUA DA CONCEIÇÃO|SÉ|SÃO PAULO|SP"),
            QString::fromUtf8("04001000|RUA DA CONCEIÇÃO DO ITAIM|ITAIM BIBI|SÃO PAULO|SP") }));
    ASSERT_EQ(FSim.Log().size(), 1);
    const QByteArray registro = FSim.Registro(FSim.Log().first());
    EXPECT_TRUE(registro.startsWith("PATH /wscep/wsCEP.exe/soap/ICEP\nACTION urn:CEPIntf-ICEP#LogradourosPorNome\n"
                                    "CONTENT-TYPE text/xml; charset=utf-8\n\n"))
        << registro.constData();
    // C3 87 and C3 83 are the UTF-8 bytes of Ç and Ã. In Latin-1 each letter would be a single
    // byte.
    EXPECT_TRUE(registro.contains("<Descricao xsi:type=\"xsd:string\">CONCEI\xC3\x87\xC3\x83O</Descricao>"));
    EXPECT_TRUE(registro.contains("<TotalRegistrosRetorno xsi:type=\"xsd:string\">2</TotalRegistrosRetorno>"));

    // No state: a warning and no call.
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário informar a UF!!!"));
    Busca(j, 1, "RUA", "");
    EXPECT_TRUE(j.CdsResultado->IsEmpty());
    // Still the one request from the first search: the missing state is caught before anything is
    // sent.
    EXPECT_EQ(FSim.Log().size(), 1);

    // An answer without lines.
    FSim.Falhas("Resposta=\n");
    // Expected dialogs are registered before the search, because the message comes up while Busca
    // is still running.
    FDialogos.Expect(mtWarning, QString::fromUtf8("Não foram encontrado dados com as informações passadas!!!"));
    Busca(j, 1, "RUA", "SP");
    EXPECT_TRUE(j.CdsResultado->IsEmpty());

    // A short line between two good ones is dropped, its text carried nowhere.
    FSim.Falhas("Resposta=\"01001000 - A - B - C - SP\\n09 - CURTA - X\\n01002000 - D - E - F - RJ\"\n");
    Busca(j, 1, "RUA", "SP");
    // The middle line has only two separators. Its text must not be joined to the row before it or
    // the row after it.
    EXPECT_EQ(Linhas(j.CdsResultado), QStringList({ "01001000|A|B|C|SP", "01002000|D|E|F|RJ" }));
    EXPECT_EQ(FDialogos.Pending(), 0);
    j.close();
}

// Calls the two service classes directly, without window or config.ini, so address, CA file and
// time-out are passed in.
TEST_F(BuscaEnderecoTeste, PagedPostalCodeByStreetSendsLatin1)
{
    cepwsdlPortType servico(FSim.Endereco(), TTestPki::Instancia().CA.ArquivoCertPEM, 5000);
    // Starts at a value that no count can have, so the check below proves the call filled it in.
    int qtd = -1;
    QString c[9];
    servico.ObterCEP("", "", "RUA", QString::fromUtf8("SÃO PAULO"), "SP", 4, qtd, c[0], c[1], c[2], c[3], c[4], c[5],
        c[6], c[7], c[8]);
    EXPECT_EQ(qtd, 5);
    // The nine outputs are three groups of postal code, district and street. The argument 4 acts
    // as a starting row counted from one: of 5 matches, rows 4 and 5 are left, so two groups are
    // filled and the third stays blank.
    EXPECT_EQ(QStringList(std::begin(c), std::end(c)),
        QStringList({ "01005000", "CENTRO", "RUA DAS FLORES", "04001000", "ITAIM BIBI",
            QString::fromUtf8("RUA DA CONCEIÇÃO DO ITAIM"), "", "", "" }));
    ASSERT_EQ(FSim.Log().size(), 1);
    // Here Ã is the single byte C3, as Latin-1 has it; in UTF-8 the byte 83 would follow.
    EXPECT_TRUE(
        FSim.CorpoRegistrado(FSim.Log().first()).contains("<cidade xsi:type=\"xsd:string\">S\xC3O PAULO</cidade>"));
    EXPECT_TRUE(FSim.Registro(FSim.Log().first()).contains("ACTION urn:cepwsdl#ObterCEP\n"));

    ICEP ruas(FSim.Endereco(), TTestPki::Instancia().CA.ArquivoCertPEM, 5000);
    EXPECT_EQ(ruas.LogradourosPorCep("01310100"),
        QString::fromUtf8("01310100 - AVENIDA PAULISTA - BELA VISTA - SÃO PAULO - SP"));
}

TEST_F(BuscaEnderecoTeste, CtrlKCopiesTheChosenAddressUpperCasedAndF10ChangesNothing)
{
    // The service answers in mixed case, so the capitals checked below can only come from the
    // program.
    FSim.Enderecos("01001000|Praça da Sé|Sé|São Paulo|sp\n");
    TFrmCadastroCliente cadastro;
    cadastro.show();
    TModalDriver driver;
    // The handler is queued before the action is triggered, since the trigger opens a modal window
    // and returns only once that window is closed.
    driver.OnNext<TFrmBuscaEnd>([](TFrmBuscaEnd* j) {
        Busca(*j, 0, "01001000");
        PressKey(j->GridResultado, Qt::Key_Return);
    });
    cadastro.findChild<QAction*>("ActBuscaEndereco")->trigger();
    TClientDataSet* c = DmClientes->CdsContatos;
    QStringList valores;
    for (const char* campo : { "CEP_END", "ENDERECO", "BAIRRO_END", "CIDADE_END", "UF_END" })
        valores << c->FieldByName(campo)->AsString();
    EXPECT_EQ(valores,
        QStringList({ "01001000", QString::fromUtf8("PRAÇA DA SÉ"), QString::fromUtf8("SÉ"),
            QString::fromUtf8("SÃO PAULO"), "SP" }));

    // F10 after a search hands back nothing.
    c->FieldByName("ENDERECO")->SetAsString("RUA ANTIGA");
    driver.OnNext<TFrmBuscaEnd>([](TFrmBuscaEnd* j) {
        Busca(*j, 0, "01001000");
        j->findChild<QAction*>("ActEncerrar")->trigger();
        EXPECT_TRUE(j->sEndereco.isEmpty());
    });
    cadastro.findChild<QAction*>("ActBuscaEndereco")->trigger();
    EXPECT_EQ(c->FieldByName("ENDERECO")->AsString(), "RUA ANTIGA");
    // Discards the contact still being edited, which was never confirmed.
    c->Cancel();
}

// The service sends no IBGE code: the lookup takes it from the municipality table by the city and
// state it answers (accents aside), so a new customer saves at once. A city the table does not know
// leaves the code empty (the last address's code does not stay), and saving asks for it.
TEST_F(BuscaEnderecoTeste, CtrlKFillsTheIbgeCodeSoTheNewCustomerSaves)
{
    // The expected code is the two columns joined: 35 and 50308 give 3550308. The name is stored
    // without accents while the service answers "SÃO PAULO", so the match has to ignore them.
    Executa("insert into COD_MUN_IBGE (COD_UF, COD_MUNICIPIO, UF, MUNICIPIO, UF_SIGLA) values ('35', '50308', "
            "'SAO PAULO', 'SAO PAULO', 'SP')");
    FSim.Enderecos("01001000|PRAÇA DA SÉ|SÉ|SÃO PAULO|SP\n20010000|RUA PRIMEIRO DE MARÇO|CENTRO|RIO DE JANEIRO|RJ\n");
    TFrmCadastroCliente cadastro;
    cadastro.show();
    // Each call has its own driver and checks that the search window really opened.
    auto busca = [&cadastro](const char* cep) {
        TModalDriver driver;
        driver.OnNext<TFrmBuscaEnd>([cep](TFrmBuscaEnd* j) {
            Busca(*j, 0, QLatin1String(cep));
            PressKey(j->GridResultado, Qt::Key_Return);
        });
        cadastro.findChild<QAction*>("ActBuscaEndereco")->trigger();
        EXPECT_EQ(driver.Pending(), 0);
    };
    // Fills in a name and a document number with valid check digits, leaving the municipality code
    // as the one thing that can stop the save.
    for (auto [caixa, texto] :
        { std::pair { cadastro.EdtNome, "MARIA" }, std::pair { cadastro.EdtCNPJ, "52998224725" } }) {
        caixa->setFocus();
        TypeText(caixa, QLatin1String(texto));
    }
    busca("01001000");
    EXPECT_EQ(DmClientes->CdsContatosCODCIDADE->AsString(), "3550308");
    // This city is not in the table. Running it after a successful lookup is what shows that the
    // old code is cleared.
    busca("20010000");
    EXPECT_EQ(DmClientes->CdsContatosCIDADE_END->AsString(), "RIO DE JANEIRO");
    EXPECT_TRUE(DmClientes->CdsContatosCODCIDADE->AsString().isEmpty());
    FDialogos.Expect(mtWarning, QString::fromUtf8("É necessário validar o codigo do município do cliente!"));
    cadastro.ActConfirmar->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_EQ(Valor("select count(*) from CONTATO").toInt(), 0);

    busca("01001000");
    EXPECT_EQ(cadastro.EdtCodCidade->text(), "3550308");
    cadastro.ActConfirmar->trigger();
    EXPECT_EQ(cadastro.result(), QDialog::Accepted);
    EXPECT_EQ(FDialogos.Pending(), 0);
    // The saved row keeps the city as the service wrote it, accents included; the table supplies
    // only the code.
    EXPECT_EQ(Valor(QStringLiteral("select NOME || '|' || CIDADE_END || '|' || UF_END || '|' || CODCIDADE from CONTATO "
                                   "where ID = %1")
                        .arg(cadastro.sIDCliente))
                  .toString(),
        QString::fromUtf8("MARIA|SÃO PAULO|SP|3550308"));
}

TEST_F(BuscaEnderecoTeste, WebFailuresShowTheErrorAndLeaveTheGridEmpty)
{
    struct Caso {
        const char* nome;
        QByteArray falhas;
        int timeout;
        const char* fragmento;
    };
    const Caso casos[] = {
        { "HTTP 500 with a fault", "Http500=true\n", 10, "Erro interno simulado" },
        // Never answered: only the time-out ends the wait, whatever the machine's speed.
        { "no answer", dfeteste::kNuncaResponde, 1, "Tempo de espera esgotado" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Written before the window is created, so the case's time-out holds from its start.
        Configura(FSim.Endereco(), c.timeout);
        // Replaces the previous case's script; otherwise the second case would still get the HTTP
        // 500.
        FSim.Falhas(c.falhas);
        TFrmBuscaEnd j;
        j.show();
        FDialogos.ExpectContaining(mtError, QString::fromUtf8(c.fragmento));
        QElapsedTimer relogio;
        relogio.start();
        for (int opcao : { 0 }) {
            Busca(j, opcao, "01001000", "SP");
            EXPECT_TRUE(j.CdsResultado->IsEmpty());
        }
        EXPECT_LT(relogio.elapsed(), 60000); // a wait that never ends, not a slow machine
        // After a failure the window must be usable again for another try.
        EXPECT_TRUE(j.isEnabled());
        EXPECT_EQ(FDialogos.Pending(), 0);
        j.close();
    }
}

// Each certificate gets its own simulator, while config.ini goes on naming the test CA. The
// refusal has to happen before the request leaves, which is why the simulator's log must stay
// empty.
TEST_F(BuscaEnderecoTeste, UntrustedServerCertificatesAreRefused)
{
    const TTestPki& pki = TTestPki::Instancia();
    for (const TTestCertificado* cert : { &pki.ServidorOutraCA, &pki.ServidorOutroNome }) {
        TCepSim outro;
        ASSERT_TRUE(outro.Iniciar(cert)) << qPrintable(outro.Erro);
        Configura(outro.Endereco(), 10);
        TFrmBuscaEnd j;
        j.show();
        // Only the kind of dialog is checked here; its wording is left open.
        FDialogos.ExpectKind(mtError);
        Busca(j, 0, "01001000");
        EXPECT_TRUE(j.CdsResultado->IsEmpty());
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_TRUE(outro.Log().isEmpty()); // nothing was sent
        j.close();
    }
}

// With the keyboard alone: the search text typed, F2, and the grid holds the keys on its first
// row, so Enter takes that row.
TEST_F(BuscaEnderecoTeste, AfterF2TheGridHoldsTheKeysOnItsFirstRowAndEnterTakesIt)
{
    struct Caso {
        const char* nome;
        int opcao;
        const char* texto;
        QString cep;
    };
    const Caso casos[] = {
        { "by postal code", 0, "01001000", "01001000" },
        { "by street, two rows", 1, "CONCEIÇÃO", "01004000" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFrmBuscaEnd j;
        // Option and state are set beforehand, so that inside the window only the search text and
        // the keys are left to the keyboard.
        j.SetOpcao(c.opcao);
        j.CbxUF->setCurrentText("SP");
        TModalDriver driver;
        // Runs while exec below is showing the window. Keys sent to nullptr go to whichever widget
        // has the focus, so the focus checks between them are part of the test.
        driver.OnNext<TFrmBuscaEnd>([&c](TFrmBuscaEnd* w) {
            EXPECT_EQ(QApplication::focusWidget(), w->EdtBusca);
            TypeText(nullptr, QString::fromUtf8(c.texto));
            PressKey(nullptr, Qt::Key_F2);
            EXPECT_EQ(QApplication::focusWidget(), w->GridResultado);
            EXPECT_EQ(w->GridResultado->currentIndex().row(), 0);
            PressKey(nullptr, Qt::Key_Return);
        });
        EXPECT_EQ(j.exec(), QDialog::Accepted);
        // The street search returns 01004000 and 04001000; getting the first proves that Enter
        // took row 0.
        EXPECT_EQ(j.sCEP, c.cep);
        EXPECT_FALSE(j.sEndereco.isEmpty());
    }
}

// The simulator is running, so its empty log shows that the search stopped at the warning, which
// must name the section to fill in.
TEST_F(BuscaEnderecoTeste, NoConfiguredAddressWarnsAndCallsNothing)
{
    Configura(QString(), 10);
    TFrmBuscaEnd j;
    j.show();
    FDialogos.ExpectContaining(mtWarning, "[CEP]");
    Busca(j, 0, "01001000");
    EXPECT_TRUE(FSim.Log().isEmpty());
    EXPECT_EQ(FDialogos.Pending(), 0);
    j.close();
}

} // namespace
