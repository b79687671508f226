// The customer list, the customer record window and its companions (municipality pick, cached
// address pick, additional contacts), driven as the operator drives them.
#include "catalog/uFrmCadastroCliente.h"
#include "catalog/uFrmClientes.h"
#include "catalog/uFrmContatosADC.h"
#include "catalog/uFrmMunicipio.h"
#include "catalog/uFrmSelEndereco.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiTesting.h"
#include "tests/catalog/CatalogoTeste.h"
#include "tests/support/FocoVisivelTeste.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// Fixture for the customer list: contacts and municipalities go straight into the database, the
// list window is opened over them, and the outcome is read from its dataset, its result fields or
// a fresh query. A message box a step should raise is queued in FDialogos before that step, so
// Pending() being 0 afterwards shows that the box did appear.
class FrmClientesTeste : public CatalogoTeste {
protected:
    void SetUp() override
    {
        // After the base set-up four more tables are emptied: a leftover CONFIG, CONTAS or
        // PRODUTO_FORNECEDOR row naming a contact would turn the "unused" deletion case into a
        // refusal, and leftover DADOS_PDV rows would upset the count of terminals.
        CatalogoTeste::SetUp();
        for (const char* tabela : { "CONFIG", "CONTAS", "PRODUTO_FORNECEDOR", "DADOS_PDV" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
    }

    // The texts are pasted into the statement between quotes, so a name with an apostrophe would
    // end its literal too early. City and state are fixed at CAMPINAS and SP, values the
    // printed-list test expects back.
    void Contato(int id, const char* nome, const char* tipo = "C", const char* ativo = "T")
    {
        // The id is filled in first and the three texts together in one arg() call, which
        // substitutes in a single pass, so a "%" followed by a digit inside a name is not taken
        // for a place marker.
        Executa(QStringLiteral("insert into CONTATO (ID, NOME, TIPO_CONTATO, ATIVO, CIDADE_END, UF_END) "
                               "values (%1, '%2', '%3', '%4', 'CAMPINAS', 'SP')")
                    .arg(id)
                    .arg(QString::fromUtf8(nome), QLatin1String(tipo), QLatin1String(ativo)));
    }

    // Two states and three municipalities. The windows work with the state code and the
    // municipality code joined, so '35' and '09502' make 3509502. The RJ row gives the filter by
    // state something to leave out.
    void Municipios()
    {
        Executa("insert into COD_UF_IBGE (CODIGO, UF, DESCRICAO, DATA_INICIO) values ('35', 'SP', 'SAO PAULO', "
                "'2008-01-01')");
        Executa("insert into COD_UF_IBGE (CODIGO, UF, DESCRICAO, DATA_INICIO) values ('33', 'RJ', 'RIO DE JANEIRO', "
                "'2008-01-01')");
        // The municipality code is text with its leading zero: as a number 09502 would become
        // 9502, and the joined code would be one digit short of the seven that the tests compare.
        Executa("insert into COD_MUN_IBGE (COD_UF, COD_MUNICIPIO, UF, MUNICIPIO, UF_SIGLA) values ('35', '09502', "
                "'SAO PAULO', 'CAMPINAS', 'SP')");
        Executa("insert into COD_MUN_IBGE (COD_UF, COD_MUNICIPIO, UF, MUNICIPIO, UF_SIGLA) values ('35', '50308', "
                "'SAO PAULO', 'SAO PAULO', 'SP')");
        Executa("insert into COD_MUN_IBGE (COD_UF, COD_MUNICIPIO, UF, MUNICIPIO, UF_SIGLA) values ('33', '04557', "
                "'RIO DE JANEIRO', 'RIO DE JANEIRO', 'RJ')");
    }

    // Runs the list's search with the type and text typed.
    static QStringList Pesquisa(TFrmClientes& lista, int tipo, const QString& texto)
    {
        // Type 0 searches by code and type 1 by name. Type and text must both be in place before
        // the action is triggered, since the search starts from what the controls hold at that
        // moment.
        lista.CbxTipoPesq->setCurrentIndex(tipo);
        lista.EdtLocalizar->setText(texto);
        lista.ActLocalizar->trigger();
        // A search that fails may leave the dataset closed, and then there is no column to read.
        // The empty list returned therefore stands for "not open" as well as for "no rows", and a
        // test that cares has to check Active() itself.
        return lista.CdsConsulta->Active() ? Coluna(lista.CdsConsulta, QStringLiteral("NOME")) : QStringList();
    }
};

// One window serves the whole table of cases, so the test also shows that a search replaces the
// rows of the one before it. The last checks fix the dataset's columns and the search by code.
TEST_F(FrmClientesTeste, NameSearchFindsNamesThatBeginWithTheTextOfEveryKind)
{
    Contato(1, "SILVIA SOUZA", "C");
    // Inactive and of another kind, yet the cases below expect it: the search by name filters on
    // neither flag, and the later search for code 2 must find it too.
    Contato(2, "SILVANA LIMA", "F", "F");
    Contato(3, "JOSE SILVA", "A");
    Contato(4, "SIL_VA ANTUNES", "A");
    TFrmClientes lista;
    lista.show();
    EXPECT_EQ(lista.windowTitle(), QStringLiteral("Consulta de Clientes"));
    EXPECT_FALSE(lista.CdsConsulta->Active()); // the list starts empty

    struct Caso {
        const char* texto;
        QStringList nomes;
    };
    const Caso casos[] = {
        { "sil", { "SILVANA LIMA", "SILVIA SOUZA", "SIL_VA ANTUNES" } },
        { "SILV", { "SILVANA LIMA", "SILVIA SOUZA" } },
        { "JOSE", { "JOSE SILVA" } },
        { "%SILVA", { "JOSE SILVA", "SILVANA LIMA" } }, // a typed wildcard keeps LIKE
        { "SIL_V", { "SIL_VA ANTUNES" } }, // "_" as LIKE reads it: any one character
        { "SILVIO", {} },
        { "", { "JOSE SILVA", "SILVANA LIMA", "SILVIA SOUZA", "SIL_VA ANTUNES" } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        QStringList nomes = Pesquisa(lista, 1, QString::fromUtf8(c.texto));
        // The order of the rows is not under test here. The expected lists must be written in
        // sorted order, where "_" comes after the capital letters, so SIL_VA stands behind SILVIA.
        nomes.sort();
        EXPECT_EQ(nomes, c.nomes);
    }
    // A column added to the search breaks this count on purpose; the printed row in
    // PacketsAndThePrintedList has the same eight cells in the order of the names below and has to
    // follow.
    EXPECT_EQ(lista.CdsConsulta->FieldCount(), 8);
    for (const char* coluna : { "ID", "NOME", "CNPJ_CPF", "CIDADE_END", "UF_END", "TELEFONE", "ATIVO", "TIPO_CONTATO" })
        EXPECT_NE(lista.CdsConsulta->FindField(QString::fromUtf8(coluna)), nullptr) << coluna;
    EXPECT_EQ(Pesquisa(lista, 0, "2"), QStringList { "SILVANA LIMA" });
    lista.close();
}

// The whole road by keyboard alone, as a cashier without a mouse walks it: the list opens in its
// search box, Enter searches and hands the focus to the grid, the arrows move, Enter picks, Esc
// leaves; the record opens on the name, Enter walks the fields, F4 saves, Ctrl+F2 opens the
// extra contacts where F2, typing and F4 add one and F10 leaves.
TEST_F(FrmClientesTeste, KeyboardAlonePicksACustomerFromTheList)
{
    Contato(7, "SILVIA SOUZA");
    Contato(8, "SILVANA LIMA");
    Contato(9, "JOSE SILVA");
    // Both ways out run the same steps up to the last key: Enter must accept and hand back the row
    // reached, Esc must reject, and then sCodCli is not looked at.
    for (bool escolhe : { true, false }) {
        SCOPED_TRACE(escolhe ? "Enter" : "Esc");
        TFrmClientes lista;
        lista.sApenasConsulta = true;
        // No contact has the id -1, so the check after exec() also fails when the callback ended
        // before it reached the grid row.
        int esperado = -1;
        TModalDriver driver;
        // Queued before exec(), which does not return until the window closes; the callback does
        // its work while the window is open. An ASSERT inside it leaves the lambda but not the
        // test.
        driver.OnNext<TFrmClientes>([&](TFrmClientes* j) {
            ASSERT_TRUE(ShowAndActivate(j));
            EXPECT_EQ(FocusedControl(j), j->EdtLocalizar);
            j->CbxTipoPesq->setCurrentIndex(1);
            // No target widget is given, so the text depends on the focus checked just above.
            // Naming the search box here would let the test pass even if the window opened with
            // the focus elsewhere.
            TypeText(nullptr, "silv");
            PressKey(nullptr, Qt::Key_Return);
            EXPECT_EQ(FocusedControl(j), j->GridDados);
            QStringList nomes = Coluna(j->CdsConsulta, QStringLiteral("NOME"));
            nomes.sort();
            EXPECT_EQ(nomes, QStringList({ "SILVANA LIMA", "SILVIA SOUZA" }));
            PressKey(nullptr, Qt::Key_Down);
            // The id is read from the dataset after the arrow key instead of being written down as
            // 7 or 8, so the test does not depend on the order in which the list shows the two
            // names.
            esperado = j->CdsConsulta->FieldByName(QStringLiteral("ID"))->AsInteger();
            PressKey(nullptr, escolhe ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(lista.exec(), escolhe ? QDialog::Accepted : QDialog::Rejected);
        if (escolhe) {
            EXPECT_NE(esperado, -1);
            EXPECT_EQ(lista.sCodCli, esperado);
        }
    }
}

// The search by code turns the text into an integer first. "abc" is no number, "1.5" is no
// integer, and 99999999999 lies above 2147483647, the largest 32-bit value. In the three cases the
// error box must quote the text as typed.
TEST_F(FrmClientesTeste, CodeSearchWithTextThatIsNoNumberShowsTheConversionError)
{
    Contato(1, "SILVIA SOUZA");
    TFrmClientes lista;
    lista.show();
    for (const char* texto : { "abc", "1.5", "99999999999" }) {
        SCOPED_TRACE(texto);
        FDialogos.ExpectContaining(mtError, QString::fromUtf8(texto));
        Pesquisa(lista, 0, QString::fromUtf8(texto));
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    lista.close();
}

// With sApenasConsulta set, Enter on the grid closes the window as accepted instead of opening the
// record, and the caller reads the chosen contact from sCodCli after exec() returns.
TEST_F(FrmClientesTeste, PickModeHandsBackTheRowsContact)
{
    Contato(7, "SILVIA SOUZA");
    Contato(8, "SILVANA LIMA");
    TFrmClientes lista;
    lista.sApenasConsulta = true;
    TModalDriver driver;
    driver.OnNext<TFrmClientes>([](TFrmClientes* j) {
        // "SILVI" leaves out SILVANA, whose fifth letter is A, so a single row remains and the
        // contact that Enter takes is certain.
        EXPECT_EQ(Pesquisa(*j, 1, "SILVI"), QStringList { "SILVIA SOUZA" });
        PressKey(j->GridDados, Qt::Key_Return);
    });
    EXPECT_EQ(lista.exec(), QDialog::Accepted);
    EXPECT_EQ(lista.sCodCli, 7);
}

// A contact named elsewhere stays, with the database's reason shown; an unused one goes.
TEST_F(FrmClientesTeste, DeletionIsRefusedForAContactInUse)
{
    struct Caso {
        const char* nome;
        const char* uso; // SQL naming contact 5; empty: unused
        const char* motivo;
    };
    // A null reason marks the case in which the deletion goes through, and the expectations below
    // switch on it. The other reasons are fragments of the database's message, matched by
    // containment, so its wording around them may change.
    const Caso casos[] = {
        { "default customer", "insert into CONFIG (ID_EMPRESA, CLIENTE_PADRAO) values (1, 5)", "cliente padrão" },
        { "order", "insert into PEDIDO (ID, IDCLIENTE) values (90, 5)", "pedidos" },
        { "receivable", "insert into CONTAS (ID, IDCONTATO) values (91, 5)", "contas" },
        { "supplier", "insert into PRODUTO_FORNECEDOR (ID, IDPRODUTO, IDFORNECEDOR) values (92, 1, 5)", "fornecedor" },
        { "unused", "", nullptr },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share the ids 5 and 6 and need a clean start. CONTATO comes last in the list
        // because the tables before it may still hold a row naming contact 5, which would make the
        // database refuse to delete it.
        for (const char* tabela : { "CONFIG", "PEDIDO", "CONTAS", "PRODUTO_FORNECEDOR", "CONTATO" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        Contato(5, "SILVIA SOUZA");
        // A bystander: it must survive whether contact 5 is deleted or kept, which shows that the
        // deletion is limited to the selected row.
        Contato(6, "SILVANA LIMA");
        if (*c.uso)
            Executa(QString::fromUtf8(c.uso));
        TFrmClientes lista;
        lista.show();
        Pesquisa(lista, 0, "5");
        // The boxes are queued in the order they appear: the question first, and after a "Yes" the
        // database's refusal when the contact is in use.
        FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão do produto selecionado?"), mbYes);
        if (c.motivo)
            FDialogos.ExpectContaining(mtCustom, QString::fromUtf8(c.motivo));
        lista.ActExcluir->trigger();
        EXPECT_EQ(FDialogos.Pending(), 0);
        EXPECT_EQ(Valor("select count(*) from CONTATO where ID = 5").toInt(), c.motivo ? 1 : 0);
        EXPECT_EQ(Valor("select count(*) from CONTATO where ID = 6").toInt(), 1);
        // A refused deletion has to be undone in the shared dataset too. A change left pending
        // there would be sent to the database again along with the next save.
        EXPECT_EQ(DmClientes->CdsContatos->ChangeCount(), 0);
        EXPECT_EQ(Coluna(lista.CdsConsulta, "NOME"), c.motivo ? QStringList { "SILVIA SOUZA" } : QStringList {});
        lista.close();
    }
    // "No" deletes nothing.
    TFrmClientes lista;
    lista.show();
    Pesquisa(lista, 0, "6");
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão do produto selecionado?"), mbNo);
    lista.ActExcluir->trigger();
    EXPECT_EQ(Valor("select count(*) from CONTATO where ID = 6").toInt(), 1);
    lista.close();
}

// The list reads its rows in packets of 40; printing takes every row of the search.
TEST_F(FrmClientesTeste, PacketsAndThePrintedList)
{
    // Padding to three digits makes the order by name equal to the order by number, so CLIENTE 001
    // comes first. The temporary byte array behind constData() lives until the call to Contato
    // ends, which is long enough.
    for (int i = 1; i <= 100; ++i)
        Contato(i, QStringLiteral("CLIENTE %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData());
    Contato(101, "OUTRO");
    TFrmClientes lista;
    lista.show();
    Pesquisa(lista, 1, "CLI");
    // Reopening starts again from the first packet, so the count of 40 below does not depend on
    // how many rows the search had already fetched.
    lista.CdsConsulta->Close();
    lista.CdsConsulta->Open();
    EXPECT_EQ(lista.CdsConsulta->RecordCount(), 40);
    EXPECT_TRUE(lista.CdsConsulta->HasMoreRecords());
    // The report is built while just 40 rows are in memory and must still hold the 100 that match.
    // OUTRO, the 101st contact, stays out. At 61 rows to a page that makes 61 on the first page
    // and 39 on the second.
    const TRelatorioPaginado r = lista.MontaRelatorio();
    ASSERT_EQ(r.Linhas.size(), 100);
    EXPECT_EQ(r.Linhas.first().mid(0, 2), QStringList({ "1", "CLIENTE 001" }));
    EXPECT_EQ(r.Paginar().size(), 2); // 61 rows on a page
    EXPECT_EQ(r.Titulo, QString::fromUtf8("Relatório de Clientes"));

    Pesquisa(lista, 1, "OUT");
    const TRelatorioPaginado um = lista.MontaRelatorio();
    // The cells follow the dataset's columns from ID to TIPO_CONTATO. The two empty ones are
    // CNPJ_CPF and TELEFONE, which Contato does not fill.
    EXPECT_EQ(um.Linhas, QList<QStringList> { QStringList({ "101", "OUTRO", "", "CAMPINAS", "SP", "", "T", "C" }) });
    EXPECT_EQ(um.Paginar().size(), 1);
    lista.close();
}

// The window filters by state and by part of the name. The last case types a quote and an "or"
// condition: bound as a parameter it is just a name nobody has, while pasted into the statement it
// would match rows.
TEST_F(FrmClientesTeste, MunicipalityPickBindsTheTypedTexts)
{
    Municipios();
    struct Caso {
        const char* uf;
        const char* cidade;
        QStringList codigos;
    };
    // " paulo " loses its outer blanks and matches inside SAO PAULO; an empty name lists the two
    // municipalities of SP and not the one of RJ; CAMPINAS under RJ finds nothing, so state and
    // name must both fit.
    const Caso casos[] = {
        { "SP", "campinas", { "3509502" } }, { "SP", " paulo ", { "3550308" } }, { "SP", "", { "3509502", "3550308" } },
        { "RJ", "campinas", {} }, { "SP", "x' or '1'='1", {} }, // a value, not SQL
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cidade);
        TFrmMunicipio janela;
        janela.show();
        EXPECT_EQ(janela.windowTitle(), QStringLiteral("Localizar Código do Município"));
        janela.CbxUF->setCurrentText(QString::fromUtf8(c.uf));
        janela.EdtCidade->setText(QString::fromUtf8(c.cidade));
        // Stands in for the focus leaving the city box, the moment at which the window searches.
        // It is called directly, so state and text must be set beforehand.
        janela.EdtCidadeExit();
        QStringList codigos;
        for (janela.CdsMunicipio->First(); !janela.CdsMunicipio->Eof(); janela.CdsMunicipio->Next())
            codigos << janela.CdsMunicipio->FieldByName("COD_UF")->AsString()
                    + janela.CdsMunicipio->FieldByName("COD_MUNICIPIO")->AsString();
        codigos.sort();
        EXPECT_EQ(codigos, c.codigos);
        // The pick is tried when there is a row to take. It takes the dataset's first row but is
        // compared with the first sorted code, so for the empty name both orders must agree:
        // CAMPINAS, with 3509502, leads in each.
        if (!c.codigos.isEmpty()) {
            janela.CdsMunicipio->First();
            janela.GridMunicipioEscolhe();
            EXPECT_EQ(janela.sCodCidade, c.codigos.first());
            EXPECT_EQ(janela.result(), QDialog::Accepted);
        }
        janela.close();
    }
}

// Fixture for the customer record window. It adds municipalities, two terminals and the two
// companion windows that the record opens. The record itself is edited in DmClientes->CdsContatos,
// which the tests read and change directly next to the window's own controls.
class CadastroClienteTeste : public FrmClientesTeste {
protected:
    void SetUp() override
    {
        FrmClientesTeste::SetUp();
        Municipios();
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) values ('001', 'A', 'T', "
                "'S', 1)");
        Executa("insert into DADOS_PDV (CAIXA, DESCRICAO, ATIVO, SINCRONIZADO, IDEMPRESA) values ('002', 'B', 'T', "
                "'S', 1)");
        FSel = std::make_unique<TFrmSelEndereco>();
        FADC = std::make_unique<TFrmContatosADC>();
        FJanela = std::make_unique<TFrmCadastroCliente>();
        // The record window gets plain pointers here, while the fixture keeps the ownership; both
        // companions therefore have to live at least as long as FJanela.
        FJanela->FrmSelEndereco = FSel.get();
        FJanela->FrmContatosADC = FADC.get();
    }
    void TearDown() override
    {
        // The row being edited sits in DmClientes and not in the window, so destroying the window
        // would not end the edit. A test that stops halfway leaves its insert to be dropped here.
        if (FJanela->Editando())
            DmClientes->CdsContatos->Cancel();
        // The window goes before the two companions it points to. The members are declared in the
        // matching order, since C++ destroys them from last to first.
        FJanela.reset();
        FADC.reset();
        FSel.reset();
        FrmClientesTeste::TearDown();
    }

    // Types over whatever the box holds, by way of key events. Unlike setText(), typing makes a
    // QLineEdit emit textEdited, so the box behaves as it does under an operator's hands; "maria"
    // reaches the database as MARIA.
    static void Digita(QLineEdit* e, const QString& texto)
    {
        e->setFocus();
        e->selectAll();
        TypeText(e, texto);
    }

    std::unique_ptr<TFrmSelEndereco> FSel;
    std::unique_ptr<TFrmContatosADC> FADC;
    std::unique_ptr<TFrmCadastroCliente> FJanela;
};

// Leaving the document box checks the number and reports the outcome as the return value of
// EdtCNPJExit(), with a warning when it fails. The second half confirms a record with such a
// number and finds it stored unchanged.
TEST_F(CadastroClienteTeste, DocumentCheckOnLeavingWarnsWithoutBlockingTheSave)
{
    TFrmCadastroCliente& j = *FJanela;
    j.show();
    EXPECT_EQ(j.windowTitle(), QStringLiteral("Cadastro de Clientes"));
    const QString aviso = QStringLiteral("O Documento informado é inválido. Verifique!!!");
    struct Caso {
        const char* documento;
        bool valido;
    };
    // For 12.345.678/0001-95 the first weighted sum is 222, remainder 2 by 11, digit 11 - 2 = 9;
    // the second is 237, remainder 6, digit 5. For 529.982.247-25 the sums are 295 and 347,
    // remainders 9 and 6, digits 2 and 5. The cases ending in 96 and 24 change the last digit
    // alone.
    const Caso casos[] = {
        { "12.345.678/0001-95", true }, // its 14 digits
        { "12345678000195", true }, { "12.345.678/0001-96", false }, { "529.982.247-25", true },
        { "529.982.247-24", false }, { "123456780001", false }, // 12 digits: no check-digit test can pass it
        { "ABC", false }, { "", true }, // nothing to check
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.documento);
        j.EdtCNPJ->setText(QString::fromUtf8(c.documento));
        if (!c.valido)
            FDialogos.Expect(mtWarning, aviso);
        EXPECT_EQ(j.EdtCNPJExit(), c.valido);
        EXPECT_EQ(FDialogos.Pending(), 0);
    }
    // A document that failed its check is still saved.
    Digita(j.EdtNome, "maria");
    Digita(j.EdtCNPJ, "123456780001");
    Digita(j.EdtCodCidade, "3509502");
    // The same warning is queued a second time because leaving the box checks the number again. No
    // further box is queued for the confirmation, which is expected to go through without a
    // question.
    FDialogos.Expect(mtWarning, aviso);
    EXPECT_FALSE(j.EdtCNPJExit());
    j.ActConfirmar->trigger();
    EXPECT_EQ(j.result(), QDialog::Accepted);
    // After the save the window holds the id of the new contact, which the query below uses to
    // find the row.
    EXPECT_GT(j.sIDCliente, 0);
    EXPECT_EQ(Valor(QStringLiteral("select NOME || '|' || CNPJ_CPF || '|' || CODCIDADE from CONTATO where ID = %1")
                        .arg(j.sIDCliente))
                  .toString(),
        QStringLiteral("MARIA|123456780001|3509502"));
    // Every terminal is to be synchronised again.
    EXPECT_EQ(Valor("select count(*) from DADOS_PDV where SINCRONIZADO = 'N'").toInt(), 2);
}

// The two requirements are checked one after the other: without a document the first warning stops
// the save, and once that is filled the missing municipality code stops it. Both times the focus
// goes to the box to fill, the window stays open and nothing is written.
TEST_F(CadastroClienteTeste, ConfirmingNeedsADocumentAndAMunicipalityCode)
{
    TFrmCadastroCliente& j = *FJanela;
    j.show();
    Digita(j.EdtNome, "JOSE");
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário validar o CNPJ ou CPF do cliente!"));
    j.ActConfirmar->trigger();
    EXPECT_EQ(j.focusWidget(), j.EdtCNPJ);
    Digita(j.EdtCNPJ, "12.345.678/0001-95");
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário validar o codigo do município do cliente!"));
    j.ActConfirmar->trigger();
    EXPECT_EQ(j.focusWidget(), j.EdtCodCidade);
    EXPECT_EQ(FDialogos.Pending(), 0);
    EXPECT_TRUE(j.isVisible());
    EXPECT_EQ(Valor("select count(*) from CONTATO").toInt(), 0);
}

TEST_F(CadastroClienteTeste, MunicipalityCodeIsCheckedOrPicked)
{
    TFrmCadastroCliente& j = *FJanela;
    j.show();
    // The state code 35 exists but has no municipality 99999, so the seven digits are well formed
    // and the lookup still fails.
    Digita(j.EdtCodCidade, "3599999");
    FDialogos.Expect(mtWarning, QStringLiteral("O código da cidade informado é inválido. Verifique!!!"));
    EXPECT_FALSE(j.EdtCodCidadeExit());
    Digita(j.EdtCodCidade, "3509502");
    EXPECT_TRUE(j.EdtCodCidadeExit());
    // Empty: the pick window fills it.
    j.EdtCodCidade->clear();
    // Both the box and the field are emptied. The pick brings back 3509502, the code typed a
    // moment ago, so a value left in the field would satisfy the check below even if the pick
    // window did nothing.
    DmClientes->CdsContatosCODCIDADE->Clear();
    TModalDriver driver;
    driver.OnNext<TFrmMunicipio>([](TFrmMunicipio* m) {
        m->CbxUF->setCurrentText("SP");
        m->EdtCidade->setText("campinas");
        m->EdtCidadeExit();
        PressKey(m->GridMunicipio, Qt::Key_Return);
    });
    EXPECT_TRUE(j.EdtCodCidadeExit());
    EXPECT_EQ(DmClientes->CdsContatosCODCIDADE->AsString(), "3509502");
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// The main address chosen brings its municipality's IBGE code; the delivery one leaves it.
TEST_F(CadastroClienteTeste, PostalCodeOnLeavingOffersTheCachedAddresses)
{
    Executa("insert into ENDERECO (ID, CEP, ENDERECO, BAIRRO, CIDADE, UF) values (1, '01310100', 'AV PAULISTA', "
            "'BELA VISTA', 'SAO PAULO', 'SP')");
    TFrmCadastroCliente& j = *FJanela;
    j.show();
    // The hyphen alone makes the code unacceptable: the warning comes before any address lookup,
    // no pick window is queued, and the false result keeps the operator at the box.
    j.EdtCep->setText("01310-100");
    FDialogos.Expect(mtWarning, QStringLiteral("No CEP deve ser informado apenas numeros!!!"));
    EXPECT_FALSE(j.EdtCepExit(false));
    EXPECT_EQ(FDialogos.Pending(), 0);

    struct Caso {
        const char* nome;
        bool entrega;
        Qt::Key tecla;
        QStringList esperado; // street, district, city, postal code, state of that tab
        const char* codigo; // the municipality's
    };
    // For the main address the city SAO PAULO in SP leads to 35 and 50308, hence 3550308. The
    // delivery address fills its own tab and leaves the code empty. Esc fills nothing, yet leaving
    // the box still succeeds.
    const Caso casos[] = {
        { "main, Enter", false, Qt::Key_Return, { "AV PAULISTA", "BELA VISTA", "SAO PAULO", "01310100", "SP" },
            "3550308" },
        { "delivery, Enter", true, Qt::Key_Return, { "AV PAULISTA", "BELA VISTA", "SAO PAULO", "01310100", "SP" }, "" },
        { "main, Esc", false, Qt::Key_Escape, { "", "", "", "", "" }, "" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both arrays keep the order of "esperado": street, district, city, postal code, state.
        // The loops below use one index for the two tabs, so a field moved in one array must move
        // in the other.
        const char* const principal[] = { "ENDERECO", "BAIRRO_END", "CIDADE_END", "CEP_END", "UF_END" };
        const char* const entrega[]
            = { "END_ENTREGA", "BAIRRO_END_ENTREGA", "CID_END_ENTREGA", "CEP_END_ENTREGA", "UF_END_ENT" };
        // The cases share one record. Without this the address from "main, Enter" would still be
        // there when "main, Esc" expects five empty fields.
        for (int i = 0; i < 5; ++i) {
            DmClientes->CdsContatos->FieldByName(principal[i])->Clear();
            DmClientes->CdsContatos->FieldByName(entrega[i])->Clear();
        }
        DmClientes->CdsContatosCODCIDADE->Clear();
        (c.entrega ? j.EdtCepEnt : j.EdtCep)->setText("01310100");
        TModalDriver driver;
        driver.OnNext<TFrmSelEndereco>([&](TFrmSelEndereco* s) { PressKey(s->GridEndereco, c.tecla); });
        EXPECT_TRUE(j.EdtCepExit(c.entrega));
        QStringList valores, outros;
        for (int i = 0; i < 5; ++i) {
            valores << DmClientes->CdsContatos->FieldByName(c.entrega ? entrega[i] : principal[i])->AsString();
            outros << DmClientes->CdsContatos->FieldByName(c.entrega ? principal[i] : entrega[i])->AsString();
        }
        EXPECT_EQ(valores, c.esperado);
        // The tab that was not asked for must stay empty, which catches an address written to both
        // tabs.
        EXPECT_EQ(outros, QStringList({ "", "", "", "", "" }));
        EXPECT_EQ(DmClientes->CdsContatosCODCIDADE->AsString(), QString::fromLatin1(c.codigo));
    }
    // An unknown code opens nothing.
    j.EdtCep->setText("99999999");
    EXPECT_TRUE(j.EdtCepExit(false));
}

// A caller that already knows the customer's data sets sCadNFe and the x fields and then shows the
// window; the values land in the new record as it opens, so they must be set before show().
TEST_F(CadastroClienteTeste, PreFillCopiesTheAddressIntoTheDeliveryTabToo)
{
    TFrmCadastroCliente& j = *FJanela;
    j.sCadNFe = true;
    j.xNOME = "ANA";
    j.xENDERECO = "RUA B";
    j.xNUM_END = "12";
    j.xBAIRRO_END = "CENTRO";
    j.xCIDADE_END = "CAMPINAS";
    j.xCEP_END = "13010000";
    j.xCOMPLEMENTO = "FUNDOS";
    j.xUF_END = "SP";
    j.xCODCIDADE = "3509502";
    j.xCNPJ_CPF = "52998224725";
    j.show();
    TClientDataSet* c = DmClientes->CdsContatos;
    // The copied data is still an unsaved insert: nothing reaches the database until the operator
    // confirms, and TearDown drops the row.
    EXPECT_EQ(c->State(), TDataSetState::dsInsert);
    QStringList entrega;
    // The first seven fields belong to the delivery tab and were not given separately: they must
    // repeat the main address. The last three are the plain copies of name, municipality code and
    // document.
    for (const char* campo : { "END_ENTREGA", "NUM_END_ENTREGA", "BAIRRO_END_ENTREGA", "CID_END_ENTREGA",
             "CEP_END_ENTREGA", "COMPL_ENT", "UF_END_ENT", "NOME", "CODCIDADE", "CNPJ_CPF" })
        entrega << c->FieldByName(campo)->AsString();
    EXPECT_EQ(entrega,
        QStringList(
            { "RUA B", "12", "CENTRO", "CAMPINAS", "13010000", "FUNDOS", "SP", "ANA", "3509502", "52998224725" }));
    EXPECT_EQ(j.EdtEndEnt->text(), "RUA B");
}

TEST_F(CadastroClienteTeste, ExtraContactsNeedASavedContact)
{
    TFrmCadastroCliente& j = *FJanela;
    j.show();
    // Showing the window had started a new row. Dropping it leaves an empty dataset, so there is
    // no contact id an extra contact could belong to, and the action must warn instead of opening
    // its window.
    DmClientes->CdsContatos->Cancel(); // no row at all
    FDialogos.Expect(mtWarning, QStringLiteral("É necessário inserir contato antes dos adcionais!!!"));
    j.findChild<QAction*>("ActContatosADC")->trigger();
    EXPECT_EQ(FDialogos.Pending(), 0);
    j.close();

    // The extra contact 1002 belongs to contact 41, so the window opened for contact 40 must list
    // IRMA alone.
    Contato(40, "PEDRO");
    Executa("insert into CONTATO_ADC (ID, ID_CONTATO, NOME) values (1001, 40, 'IRMA')");
    Executa("insert into CONTATO_ADC (ID, ID_CONTATO, NOME) values (1002, 41, 'OUTRO')");
    TFrmCadastroCliente outra;
    outra.FrmContatosADC = FADC.get();
    outra.sIDCliente = 40;
    outra.show();
    TModalDriver driver;
    driver.OnNext<TFrmContatosADC>([&](TFrmContatosADC* a) {
        EXPECT_EQ(Coluna(DmClientes->CdsContatosADC, "NOME"), QStringList { "IRMA" });
        a->ActIncluir->trigger();
        EXPECT_EQ(a->PageControl->currentIndex(), 1);
        // The new row carries the owner's id before anything is typed. Without it the saved
        // contact would belong to nobody and the count for contact 40 would stay at 0.
        EXPECT_EQ(DmClientes->CdsContatosADCID_CONTATO->AsInteger(), 40);
        TypeText(a->EdtNome, "PRIMO");
        a->ActConfirmar->trigger();
        a->ActEncerrar->trigger();
    });
    outra.findChild<QAction*>("ActContatosADC")->trigger();
    EXPECT_EQ(Valor("select count(*) from CONTATO_ADC where ID_CONTATO = 40 and NOME = 'PRIMO'").toInt(), 1);
    // This window works on the same shared dataset as the fixture's own, so its open edit is ended
    // here and not left for TearDown to find.
    DmClientes->CdsContatos->Cancel();
}

TEST_F(CadastroClienteTeste, KeyboardAloneFillsSavesAndAddsAnExtraContact)
{
    TFrmCadastroCliente& j = *FJanela;
    ASSERT_TRUE(ShowAndActivate(&j));
    EXPECT_EQ(FocusedControl(&j), j.EdtNome);
    TypeText(nullptr, "maria");
    // Enter walks forward through the fields of the tab, in the order they stand.
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(FocusedControl(&j), j.EdtCep);
    // The first Enter went from the name to the postal code and five more end on the city. A field
    // added between these two changes the number of steps.
    for (int i = 0; i < 5; ++i)
        PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(FocusedControl(&j), j.EdtCidade);
    j.EdtCNPJ->setFocus();
    TypeText(nullptr, "12.345.678/0001-95");
    j.EdtCodCidade->setFocus();
    TypeText(nullptr, "3509502");
    PressKey(nullptr, Qt::Key_F4);
    EXPECT_EQ(j.result(), QDialog::Accepted);
    ASSERT_GT(j.sIDCliente, 0);
    // The punctuation typed in the document is kept in the database: the check looks at the
    // digits, while the save writes the text as it stands.
    EXPECT_EQ(Valor(QStringLiteral("select NOME || '|' || CNPJ_CPF || '|' || CODCIDADE from CONTATO where ID = %1")
                        .arg(j.sIDCliente))
                  .toString(),
        QStringLiteral("MARIA|12.345.678/0001-95|3509502"));
    EXPECT_EQ(FDialogos.Pending(), 0);
    const int id = j.sIDCliente;
    j.close();

    // A second window opens the saved contact by its id, since extra contacts need a row that
    // already exists.
    TFrmCadastroCliente outra;
    outra.FrmContatosADC = FADC.get();
    outra.sIDCliente = id;
    ASSERT_TRUE(ShowAndActivate(&outra));
    TModalDriver driver;
    driver.OnNext<TFrmContatosADC>([&](TFrmContatosADC* a) {
        ASSERT_TRUE(ShowAndActivate(a));
        PressKey(nullptr, Qt::Key_F2);
        EXPECT_EQ(FocusedControl(a), a->EdtNome);
        TypeText(nullptr, "primo");
        PressKey(nullptr, Qt::Key_F4);
        PressKey(nullptr, Qt::Key_F10);
    });
    // The callback has to be queued before this key is pressed: the extra contacts window is
    // modal, and control returns here after F10 has closed it.
    PressKey(nullptr, Qt::Key_F2, Qt::ControlModifier);
    EXPECT_EQ(
        Valor(
            QStringLiteral("select count(*) from CONTATO_ADC where ID_CONTATO = %1 and upper(NOME) = 'PRIMO'").arg(id))
            .toInt(),
        1);
    // The window manager hands the activation back after a modal; offscreen nobody does.
    ASSERT_TRUE(ShowAndActivate(&outra));
    // F10 refuses to leave an edit half done; F5 drops it, then F10 leaves.
    FDialogos.Expect(mtWarning,
        QStringLiteral(
            "É necessário confirmar ou cancelar os dados no botão correspondente (Confirmar ou Cancelar) !!!"));
    PressKey(nullptr, Qt::Key_F10);
    EXPECT_TRUE(outra.isVisible());
    FDialogos.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbYes);
    PressKey(nullptr, Qt::Key_F5);
    PressKey(nullptr, Qt::Key_F10);
    EXPECT_FALSE(outra.isVisible());
    EXPECT_EQ(FDialogos.Pending(), 0);
}

// The keys always stand where the operator can see them and act: a search that finds nothing
// leaves them in the search box, its text selected for the next try (an empty grid would hold them
// invisibly); one that finds rows puts them on the grid's current row, selected; after "Novo" saves
// a customer the list is searched again and stands on that customer.
TEST_F(CadastroClienteTeste, TheKeysStayWhereTheOperatorSeesThem)
{
    Contato(907, "SILVIA SOUZA"); // clear of the ids the generator gives
    Contato(908, "SILVANA LIMA");
    TFrmClientes lista;
    QStringList passos;
    // Writes one line per step: the focused control, then the row's name when that is the grid, or
    // the selected text when it is the search box. A grid row that is not selected or a focus that
    // does not show adds a remark in brackets, which makes the final comparison fail.
    auto onde = [&passos](TFrmClientes* j, const char* passo) {
        QWidget* w = FocusedControl(j);
        QString linha;
        if (w == j->GridDados) {
            const int r = j->GridDados->currentIndex().row();
            linha = j->GridDados->selectionModel()->isRowSelected(r, QModelIndex())
                ? j->CdsConsulta->FieldByName("NOME")->AsString()
                : QStringLiteral("(sem linha visível)");
            if (!MostraFoco(w))
                linha += QStringLiteral(" (foco escondido)");
        } else if (w == j->EdtLocalizar) {
            linha = j->EdtLocalizar->selectedText();
        }
        passos << QString::fromUtf8(passo) + QStringLiteral(": ") + (w ? w->objectName() : QString()) + QLatin1Char(' ')
                + linha;
    };
    TModalDriver driver;
    driver.OnNext<TFrmClientes>([&](TFrmClientes* j) {
        ASSERT_TRUE(ShowAndActivate(j));
        j->CbxTipoPesq->setCurrentIndex(1);
        TypeText(nullptr, "SILVIO");
        PressKey(nullptr, Qt::Key_Return);
        onde(j, "nada achado");
        TypeText(nullptr, "SILVI");
        PressKey(nullptr, Qt::Key_Return);
        onde(j, "achado");
        // Queued from inside the list's own callback, because the record window opens on top of
        // the list when "Novo" is triggered two statements further down.
        driver.OnNext<TFrmCadastroCliente>([](TFrmCadastroCliente* c) {
            Digita(c->EdtNome, "silvio costa");
            Digita(c->EdtCNPJ, "529.982.247-25");
            Digita(c->EdtCodCidade, "3509502");
            c->ActConfirmar->trigger();
        });
        j->ActNovo->trigger();
        // Gives events queued while the record window closed a chance to run before the focus and
        // the current row are read.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        onde(j, "depois do novo");
        // Tab from the search box reaches the rows before the buttons below.
        j->EdtLocalizar->setFocus();
        for (int i = 0; i < 3; ++i) {
            PressKey(nullptr, Qt::Key_Tab);
            onde(j, "tab");
        }
        // Closes the list so that exec() returns; the steps gathered so far are compared after
        // that.
        j->reject();
    });
    lista.exec();
    // Some lines end in a blank: onde puts one after the control's name even when there is no row
    // or selection to add, as with the two buttons.
    EXPECT_EQ(passos,
        QStringList({ "nada achado: EdtLocalizar SILVIO", "achado: GridDados SILVIA SOUZA",
            "depois do novo: GridDados SILVIO COSTA", "tab: SbLocalizar ", "tab: GridDados SILVIO COSTA",
            "tab: BtnNovo " }));
}

} // namespace
