// The base record and list windows driven headless: the F-key actions of a record window over a
// real table, the close check, and the list window's empty start and title sorting.
#include "core/uFrmCadPadrao.h"
#include "core/uFrmConsPadrao.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLQuery.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/GlobalTeste.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// A record window over the accountant table, as a descendant would set it up.
class JanelaCadastro : public ::testing::Test {
protected:
    // Builds the chain the window works on: query, provider, client dataset and then the form,
    // tied to the dataset through DataWork before it is shown. The connection is installed in
    // gConexao first because the statements below use it.
    void SetUp() override
    {
        FConexao = OpenTestDatabase();
        FUsaConexao.Instala(FConexao.get());
        // The tests count rows in the database, so each one starts from an empty table.
        gConexao->ExecuteDirect(QStringLiteral("delete from contador"));
        Qry.SetSQLConnection(gConexao);
        Qry.SQL().SetText(QStringLiteral("select id, contabilidade from contador order by id"));
        Dsp.SetDataSet(&Qry);
        // Names the table that the provider's updates go to.
        Dsp.OnGetTableName = [](TDataSetProvider*, TDataSet*, QString& t) { t = QStringLiteral("CONTADOR"); };
        Cds.SetProvider(&Dsp);
        Cds.Open();
        Frm = std::make_unique<TFrmCadPadrao>();
        Frm->DataWork = &Cds;
        ASSERT_TRUE(ShowAndActivate(Frm.get()));
    }
    void TearDown() override
    {
        // A test may end in the middle of an insertion. The edit is dropped first because the
        // window refuses to close while editing.
        if (Frm && Frm->Editando())
            Cds.Cancel();
        // Taken down from the top: the window before its dataset, the dataset before the
        // connection. gConexao is restored before the connection is freed, so it does not point to
        // a deleted object.
        Frm.reset();
        Cds.Close();
        FUsaConexao.Restaura();
        FConexao.reset();
    }
    // Asks the database through a query of its own, so rows that exist just in the client dataset
    // are not counted.
    int LinhasNoBanco()
    {
        TSQLQuery q;
        q.SetSQLConnection(gConexao);
        q.SQL().SetText(QStringLiteral("select count(*) from contador"));
        q.Open();
        return q.Fields(0)->AsInteger();
    }
    // Writes straight to the fields, not through window controls. The dataset must already be
    // inserting or editing.
    void Digita(int id, const QString& nome)
    {
        Cds.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        Cds.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(nome);
    }

    std::unique_ptr<TSQLConnection> FConexao;
    TGlobalTeste<TSQLConnection*> FUsaConexao { gConexao };
    TSQLQuery Qry;
    TDataSetProvider Dsp;
    TClientDataSet Cds;
    std::unique_ptr<TFrmCadPadrao> Frm;
    TScriptedDialogs Dialogos;
};

TEST_F(JanelaCadastro, ActionsCarryTheirCaptionsKeysAndHints)
{
    // The expected actions by object name. In the captions the "&" marks the letter used with Alt
    // and is part of the text compared.
    const struct {
        const char* Nome;
        const char* Titulo;
        Qt::Key Tecla;
        const char* Dica;
    } acoes[] = {
        { "ActIncluir", "F2 - &Incluir", Qt::Key_F2, "Incluir um novo registro no banco de dados" },
        { "ActExcluir", "F3 - &Excluir", Qt::Key_F3, "Excluir um registro do banco de dados" },
        { "ActConfirmar", "F4 - &Confirmar", Qt::Key_F4, "Confirmar o registro no banco de dados" },
        { "ActCancelar", "F5 - C&ancelar", Qt::Key_F5, "Cancelar o registro no banco de dados" },
        { "ActPesquisar", "F6 - &Pesquisar", Qt::Key_F6, "Consultar dados no banco de dados" },
        { "ActRelatorio", "F7 - &Relatorio", Qt::Key_F7, "Imprimir relatório dos dados registrados" },
        { "ActEncerrar", "F10 - &Encerrar", Qt::Key_F10, "Encerrar a tela de cadastro ativa" },
    };
    for (const auto& a : acoes) {
        auto* acao = Frm->findChild<QAction*>(QLatin1String(a.Nome));
        // Stops at a missing action, since the lines below use the pointer.
        ASSERT_NE(acao, nullptr) << a.Nome;
        EXPECT_EQ(acao->text(), QString::fromUtf8(a.Titulo)) << a.Nome;
        EXPECT_EQ(acao->shortcut(), QKeySequence(a.Tecla)) << a.Nome;
        EXPECT_EQ(acao->toolTip(), QString::fromUtf8(a.Dica)) << a.Nome;
        EXPECT_EQ(ActionCategory(acao), QStringLiteral("Botoes")) << a.Nome;
    }
}

// A second F2 during an insertion must neither start another row nor lose what was typed; F4 then
// sends the single row to the database.
TEST_F(JanelaCadastro, F2TwiceStartsOneRowAndF4SavesIt)
{
    PressKey(Frm.get(), Qt::Key_F2);
    Digita(1, QStringLiteral("Escritório Um"));
    PressKey(Frm.get(), Qt::Key_F2);
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds.FieldByName(QStringLiteral("CONTABILIDADE"))->AsString(), QStringLiteral("Escritório Um"));
    PressKey(Frm.get(), Qt::Key_F4);
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds.RecordCount(), 1);
    // No pending change: the row went through the provider and is not merely posted in memory.
    EXPECT_EQ(Cds.ChangeCount(), 0);
    EXPECT_EQ(LinhasNoBanco(), 1);
    EXPECT_TRUE(Dialogos.Records().isEmpty());
}

TEST_F(JanelaCadastro, F5AnsweredNoKeepsTheEditAndYesDropsIt)
{
    PressKey(Frm.get(), Qt::Key_F2);
    Digita(2, QStringLiteral("Contábil Dois"));
    // The answer is queued before the key is pressed because the dialog opens and closes within
    // that press.
    Dialogos.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbNo);
    PressKey(Frm.get(), Qt::Key_F5);
    // After No the dataset is still inserting and the typed name is intact.
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds.FieldByName(QStringLiteral("CONTABILIDADE"))->AsString(), QStringLiteral("Contábil Dois"));

    Dialogos.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbYes);
    PressKey(Frm.get(), Qt::Key_F5);
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(Cds.IsEmpty());
    // The cancelled row existed in the client dataset alone, so the table stays empty.
    EXPECT_EQ(LinhasNoBanco(), 0);
    EXPECT_EQ(Dialogos.Pending(), 0);
}

// Tries the three ways out during an insertion: F10, the window's own close and Escape. Each must
// show the warning and leave both window and typing as they were.
TEST_F(JanelaCadastro, ClosingWhileEditingIsRefusedAndKeepsTheTyping)
{
    const QString aviso = QStringLiteral(
        "É necessário confirmar ou cancelar os dados no botão correspondente (Confirmar ou Cancelar) !!!");
    PressKey(Frm.get(), Qt::Key_F2);
    Digita(3, QStringLiteral("Três"));
    // One warning for each way out; a way that closed in silence would leave one pending at the
    // end.
    Dialogos.Expect(mtWarning, aviso).Expect(mtWarning, aviso).Expect(mtWarning, aviso);
    PressKey(Frm.get(), Qt::Key_F10);
    EXPECT_TRUE(Frm->isVisible());
    Frm->close();
    EXPECT_TRUE(Frm->isVisible());
    PressKey(Frm.get(), Qt::Key_Escape);
    EXPECT_TRUE(Frm->isVisible());
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds.FieldByName(QStringLiteral("CONTABILIDADE"))->AsString(), QStringLiteral("Três"));
    EXPECT_EQ(Dialogos.Pending(), 0);

    // Once confirmed, F10 closes.
    PressKey(Frm.get(), Qt::Key_F4);
    PressKey(Frm.get(), Qt::Key_F10);
    EXPECT_FALSE(Frm->isVisible());
}

// Covers F3 in both states: ignored while a row is being edited, and asking for confirmation while
// browsing.
TEST_F(JanelaCadastro, F3WhileEditingNeitherDeletesNorSavesTheUnconfirmedRow)
{
    PressKey(Frm.get(), Qt::Key_F2);
    Digita(4, QStringLiteral("Quatro"));
    PressKey(Frm.get(), Qt::Key_F4);
    ASSERT_EQ(LinhasNoBanco(), 1);

    // Editing the saved row: F3 asks nothing and changes nothing.
    Cds.Edit();
    Cds.FieldByName(QStringLiteral("CONTABILIDADE"))->SetAsString(QStringLiteral("Não confirmado"));
    PressKey(Frm.get(), Qt::Key_F3);
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(Dialogos.Records().isEmpty());
    // A separate query shows what is stored. The dataset itself would return the unconfirmed text.
    TSQLQuery q;
    q.SetSQLConnection(gConexao);
    q.SQL().SetText(QStringLiteral("select contabilidade from contador"));
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsString(), QStringLiteral("Quatro"));
    q.Close();
    // Back to browsing, the state in which F3 acts.
    Cds.Cancel();

    // Browsing: F3 asks, No keeps the row, Yes deletes it from the database.
    Dialogos.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbNo)
        .Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbYes);
    PressKey(Frm.get(), Qt::Key_F3);
    EXPECT_EQ(LinhasNoBanco(), 1);
    PressKey(Frm.get(), Qt::Key_F3);
    EXPECT_EQ(LinhasNoBanco(), 0);
    EXPECT_TRUE(Cds.IsEmpty());
    EXPECT_EQ(Dialogos.Pending(), 0);
}

// ---- List window

class JanelaConsulta : public ::testing::Test {
protected:
    // Two rows in the table give the list window's search something to find, so an empty start is
    // not confused with an empty table.
    void SetUp() override
    {
        FConexao = OpenTestDatabase();
        FUsaConexao.Instala(FConexao.get());
        gConexao->ExecuteDirect(QStringLiteral("delete from contador"));
        gConexao->ExecuteDirect(QStringLiteral("insert into contador (id, contabilidade) values (1, 'Beta')"));
        gConexao->ExecuteDirect(QStringLiteral("insert into contador (id, contabilidade) values (2, 'Alfa')"));
    }
    void TearDown() override
    {
        // The global is put back before the connection it pointed to is destroyed.
        FUsaConexao.Restaura();
        FConexao.reset();
    }
    std::unique_ptr<TSQLConnection> FConexao;
    TGlobalTeste<TSQLConnection*> FUsaConexao { gConexao };
    TScriptedDialogs Dialogos;
};

// Checks the layout of the list window, then shows the same window twice to prove that closing
// leaves no result open for the next showing.
TEST_F(JanelaConsulta, LayoutAndEmptyStartEveryTimeItIsShown)
{
    TFrmConsPadrao frm;
    EXPECT_EQ(frm.windowTitle(), QStringLiteral("Consulta"));
    EXPECT_EQ(frm.size(), QSize(885, 440));
    EXPECT_EQ(frm.CbxTipoPesq->count(), 2);
    EXPECT_EQ(frm.CbxTipoPesq->itemText(0), QStringLiteral("Código"));
    // The second choice, the description, is the one selected at the start.
    EXPECT_EQ(frm.CbxTipoPesq->currentText(), QStringLiteral("Descrição"));
    for (auto [nome, titulo] :
        { std::pair { "BtnNovo", "Novo" }, { "BtnAlterar", "Alterar" }, { "BtnExcluir", "Excluir" },
            { "BtnImprimir", "Imprimir" }, { "BtnFechar", "Fechar" }, { "SbLocalizar", "Localizar" } }) {
        auto* b = frm.findChild<QPushButton*>(QLatin1String(nome));
        ASSERT_NE(b, nullptr) << nome;
        EXPECT_EQ(b->text(), QLatin1String(titulo)) << nome;
    }

    // The second pass is the one that matters: the query text and the rows of the first must not
    // come back by themselves.
    for (int vez = 0; vez < 2; ++vez) {
        ASSERT_TRUE(ShowAndActivate(&frm));
        EXPECT_FALSE(frm.CdsConsulta->Active()) << vez;
        EXPECT_EQ(frm.QryConsulta->SQLConnection(), gConexao);
        EXPECT_EQ(FocusedControl(&frm), frm.EdtLocalizar);
        // The descendant's search.
        frm.QryConsulta->SQL().SetText(QStringLiteral("select id, contabilidade, site from contador order by id"));
        frm.CdsConsulta->Open();
        EXPECT_EQ(frm.CdsConsulta->RecordCount(), 2);
        frm.BtnFechar->click();
        EXPECT_FALSE(frm.isVisible());
        // The button closes the dataset along with the window.
        EXPECT_FALSE(frm.CdsConsulta->Active()) << vez;
    }
    EXPECT_TRUE(Dialogos.Records().isEmpty());
}

// Clicks on the titles of memo, calculated and lookup columns must not sort, while a click on a
// plain data column must.
TEST_F(JanelaConsulta, TitleClickSortsDataColumnsOnly)
{
    // An in-memory list with memo, calculated and lookup columns stands for a descendant's query;
    // the lookup's dataset outlives the window.
    TClientDataSet grupos;
    grupos.AddField<TIntegerField>(QStringLiteral("ID"));
    grupos.AddField<TStringField>(QStringLiteral("NOME"))->SetSize(20);
    grupos.CreateDataSet();
    grupos.Append();
    grupos.FieldByName(QStringLiteral("ID"))->SetAsInteger(1);
    grupos.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("Frutas"));
    grupos.Post();

    TFrmConsPadrao frm;
    ASSERT_TRUE(ShowAndActivate(&frm));
    TClientDataSet* cds = frm.CdsConsulta;
    // Without a provider the dataset can be created in memory from the fields added below.
    cds->SetProvider(nullptr);
    cds->AddField<TIntegerField>(QStringLiteral("ID"));
    cds->AddField<TStringField>(QStringLiteral("NOME"))->SetSize(20);
    cds->AddField<TMemoField>(QStringLiteral("OBS"));
    // This column is filled by OnCalcFields further down: ID 1 gives 2 and ID 2 gives 4.
    cds->AddField<TIntegerField>(QStringLiteral("DOBRO"))->SetFieldKind(TFieldKind::fkCalculated);
    cds->AddField<TIntegerField>(QStringLiteral("GRUPO"));
    TField* nomeGrupo = cds->AddField<TStringField>(QStringLiteral("NOME_GRUPO"));
    nomeGrupo->SetSize(20);
    nomeGrupo->SetFieldKind(TFieldKind::fkLookup);
    nomeGrupo->SetLookupDataSet(&grupos);
    // GRUPO in the list is matched with ID in grupos and the column shows NOME, so both rows read
    // "Frutas".
    nomeGrupo->SetKeyFields(QStringLiteral("GRUPO"));
    nomeGrupo->SetLookupKeyFields(QStringLiteral("ID"));
    nomeGrupo->SetLookupResultField(QStringLiteral("NOME"));
    cds->OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("DOBRO"))->SetAsInteger(2 * ds->FieldByName(QStringLiteral("ID"))->AsInteger());
    };
    cds->CreateDataSet();
    // Inserted against the alphabetical order, so sorting by name changes the first row from Pera
    // to Abacate.
    for (auto [id, nome] : { std::pair { 1, "Pera" }, { 2, "Abacate" } }) {
        cds->Append();
        cds->FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
        cds->FieldByName(QStringLiteral("NOME"))->SetAsString(QLatin1String(nome));
        cds->FieldByName(QStringLiteral("GRUPO"))->SetAsInteger(1);
        cds->Post();
    }
    // Looks up the grid column by field name, so the test does not depend on the column order.
    auto coluna = [&frm](const char* campo) { return frm.GridDados->Model()->ColumnOfField(QLatin1String(campo)); };
    for (const char* campo : { "OBS", "DOBRO", "NOME_GRUPO" }) {
        // The column has to be in the grid, otherwise the click would prove nothing.
        ASSERT_GE(coluna(campo), 0) << campo;
        // The signal is emitted directly in place of a mouse click on the title.
        emit frm.GridDados->TitleClick(coluna(campo));
        EXPECT_TRUE(cds->IndexFieldNames().isEmpty()) << campo;
        // -1 stands for no sorted column.
        EXPECT_EQ(frm.GridDados->Model()->SortedColumn(), -1) << campo;
    }
    emit frm.GridDados->TitleClick(coluna("NOME"));
    EXPECT_EQ(cds->IndexFieldNames(), QStringLiteral("NOME"));
    EXPECT_EQ(frm.GridDados->Model()->SortedColumn(), coluna("NOME"));
    // The cursor is moved to the top, because the row current after sorting need not be the first.
    cds->First();
    EXPECT_EQ(cds->FieldByName(QStringLiteral("NOME"))->AsString(), QStringLiteral("Abacate"));
    emit frm.GridDados->TitleClick(coluna("OBS"));
    // A click on a column that cannot be sorted leaves the existing order alone and does not clear
    // it.
    EXPECT_EQ(cds->IndexFieldNames(), QStringLiteral("NOME"));
}

} // namespace
