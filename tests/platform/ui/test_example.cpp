// The worked example driven headless: a record window over a table in a fresh database, with
// the scripted responder answering its questions and the keys of the counter.
#include "platform/db/SQLConnection.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GTestUi.h"
#include "tests/platform/ui/ExampleData.h"
#include "tests/platform/ui/ExampleForm.h"
#include "tests/support/DbTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture object for each test, so each one gets its own database, data
// module and window. A test presses keys on the focused control, the window passes the change to
// the data module's dataset, and the result is checked in three places: the controls, the dataset
// state, and the table itself through Rows(). Rows that a test inserts with ExecuteDirect reach
// the window only after Dados_Exemplo() has run again.
class ExampleWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Static, because a plain member would start at 0 again in each test's new fixture object.
        // The first test in a run uses exemplo1.fdb, the next exemplo2.fdb.
        static int counter = 0;
        Dialogs().SetTranslated(false);
        // The clock stands at 10 December 2026, 09:30, so a new record's default date is
        // predictable: the tests expect it as 10/12/2026, day first.
        FreezeClock(EncodeDate(2026, 12, 10) + EncodeTime(9, 30, 0, 0));
        Conexao.Params.Database = NewTestDatabase(QStringLiteral("exemplo%1.fdb").arg(++counter), false);
        Conexao.Open();
        TDmExemplo::CreateTables(&Conexao);
        // The two groups fill the group combo. Their IDs matter later: choosing Limpeza must store
        // 2 in ID_GRUPO.
        Conexao.ExecuteDirect(QStringLiteral("insert into GRUPO_EXEMPLO (ID, DESCRICAO) values (1, 'Mercearia')"));
        Conexao.ExecuteDirect(QStringLiteral("insert into GRUPO_EXEMPLO (ID, DESCRICAO) values (2, 'Limpeza')"));
        Dm = std::make_unique<TDmExemplo>(&Conexao);
        // Both datasets are loaded before the window is built over the data module.
        Dm->Dados_Grupo();
        Dm->Dados_Exemplo();
        Frm = std::make_unique<TFrmExemplo>(Dm.get());
        Frm->resize(900, 600);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the window was given a pointer to the data
        // module, and the data module a pointer to the connection, so each goes before what it
        // points to.
        Frm.reset();
        Dm.reset();
        Conexao.Close();
        UnfreezeClock();
        // Dialogs() is not part of the fixture, so a test that switches the captions would
        // otherwise leave them switched for the next one.
        Dialogs().SetTranslated(false);
    }

    // A failed ASSERT_TRUE returns only from this helper; the test that called it records the
    // failure and runs on.
    void Show() { ASSERT_TRUE(ShowAndActivate(Frm.get())); }

    // What the table holds, read with a statement of its own.
    QStringList Rows()
    {
        // A row still being inserted in CdsExemplo does not appear here, which is how the tests
        // prove that a refused save wrote nothing.
        TSQLQuery q;
        q.SetSQLConnection(&Conexao);
        q.SQL().Add(QStringLiteral("select ID, DESCRICAO, PRECO, QUANTIDADE, TOTAL, DATA_CADASTRO, ATIVO, "
                                   "UNIDADE, ID_GRUPO from EXEMPLO order by ID"));
        q.Open();
        QStringList rows;
        for (; !q.Eof(); q.Next()) {
            QStringList cols;
            // Columns follow the order of the select. One without a value gives an empty piece, so
            // a row with no group ends in a bar, as in "1|Arroz|3|1|3|10/12/2026|S|UN|".
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << q.Fields(i)->AsString();
            rows << cols.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Types into the focused control after selecting what it holds.
    void Type(const QString& text)
    {
        // With the old text selected, typing replaces it instead of adding to it. When the focus
        // is on another kind of control, or nowhere, the cast gives null and nothing is selected.
        if (auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
            e->selectAll();
        TypeText(nullptr, text);
    }

    QString Grid(int row, int column) const
    {
        // Asks the model for its default display role, so the result is the formatted text:
        // 1.234,50 here where Rows() gives 1234,5.
        const TDataSetTableModel* m = Frm->GridDados->Model();
        return m->data(m->index(row, column)).toString();
    }

    TSQLConnection Conexao;
    std::unique_ptr<TDmExemplo> Dm;
    std::unique_ptr<TFrmExemplo> Frm;
};

TEST_F(ExampleWindow, NewRecordTakesItsIdFromTheGeneratorAndItsDefaults)
{
    Show();
    PressKey(nullptr, Qt::Key_F2);
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsInsert);
    // The number is there as soon as the insert starts, before anything is saved, and the first
    // one in a fresh database is 1.
    EXPECT_EQ(Dm->CdsExemploID->AsInteger(), 1);
    EXPECT_EQ(Frm->EdtCodigo->text(), QStringLiteral("1"));
    EXPECT_EQ(Frm->EdtDataCadastro->text(), QStringLiteral("10/12/2026"));
    EXPECT_EQ(Frm->EdtQuantidade->text(), QStringLiteral("1,000"));
    EXPECT_EQ(Frm->CbxUnidade->currentText(), QStringLiteral("UN"));
    EXPECT_TRUE(Frm->ChkAtivo->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), Frm->EdtDescricao);

    // F2 again while inserting starts no second row.
    PressKey(nullptr, Qt::Key_F2);
    // The unsaved row already counts, so a second insert would show up here as 2.
    EXPECT_EQ(Dm->CdsExemplo->RowCount(), 1);
    EXPECT_EQ(Dm->CdsExemploID->AsInteger(), 1);
}

TEST_F(ExampleWindow, EnterWalksTheFieldsAndF4SavesWithTheComputedTotal)
{
    Show();
    PressKey(nullptr, Qt::Key_F2);
    Type(QStringLiteral("Sabão em pó"));
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->CbxUnidade);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->EdtPreco);
    Type(QStringLiteral("1234,5"));
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->EdtQuantidade); // the total is skipped: it only shows
    Type(QStringLiteral("2"));
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->EdtDataCadastro);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->ChkAtivo);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), Frm->CbxGrupo);
    Frm->CbxGrupo->setCurrentIndex(Frm->CbxGrupo->findText(QStringLiteral("Limpeza")));
    // Qt sends activated only when the user picks an entry, not after setCurrentIndex, so the test
    // emits it to stand for the user's choice.
    emit Frm->CbxGrupo->activated(Frm->CbxGrupo->currentIndex());

    TScriptedDialogs script; // no dialog expected
    PressKey(nullptr, Qt::Key_F4);

    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Dm->CdsExemplo->ChangeCount(), 0);
    // The total is computed from price and quantity: 1234,5 x 2 = 2469. The last 2 is the ID of
    // Limpeza.
    EXPECT_EQ(Rows(), (QStringList { "1|Sabão em pó|1234,5|2|2469|10/12/2026|S|UN|2" }));
    EXPECT_EQ(Frm->EdtTotal->text(), QStringLiteral("2.469,00"));
    // The grid: money and dates in their display formats.
    EXPECT_EQ(Grid(0, 1), QStringLiteral("Sabão em pó"));
    EXPECT_EQ(Grid(0, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(Grid(0, 4), QStringLiteral("2.469,00"));
    EXPECT_EQ(Grid(0, 5), QStringLiteral("10/12/2026"));
    EXPECT_EQ(Frm->GridDados->Model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Preço"));
}

TEST_F(ExampleWindow, BeforePostRefusesAMissingDescriptionAndKeepsTheRow)
{
    Show();
    PressKey(nullptr, Qt::Key_F2);
    {
        TScriptedDialogs script;
        script.Expect(mtWarning, QStringLiteral("É necessário informar a descrição!!!"));
        PressKey(nullptr, Qt::Key_F4);
    }
    // The refusal leaves the insert open, so the same row can be corrected and saved below.
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsInsert);
    EXPECT_TRUE(Rows().isEmpty());

    // Negative price: refused as well; corrected, saved.
    Frm->EdtDescricao->setFocus();
    Type(QStringLiteral("Arroz"));
    Frm->EdtPreco->setFocus();
    // The price field lets the minus sign in; the refusal comes only when F4 tries to save.
    Type(QStringLiteral("-3"));
    {
        TScriptedDialogs script;
        script.Expect(mtWarning, QStringLiteral("Não é permitido valores negativos!!!"));
        PressKey(nullptr, Qt::Key_F4);
    }
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsInsert);
    Frm->EdtPreco->setFocus();
    Type(QStringLiteral("3"));
    PressKey(nullptr, Qt::Key_F4);
    // The refused attempts used up no number: the row is still 1. The quantity kept its default of
    // 1, so the total is 3 x 1 = 3.
    EXPECT_EQ(Rows(), (QStringList { "1|Arroz|3|1|3|10/12/2026|S|UN|" }));
}

TEST_F(ExampleWindow, DeleteAsksFirstWithCaptionsBeforeAndAfterTheTranslatedSwitch)
{
    Conexao.ExecuteDirect(QStringLiteral("insert into EXEMPLO (ID, DESCRICAO, PRECO, QUANTIDADE, TOTAL, ATIVO) "
                                         "values (7, 'Caneta', 1.5, 2, 3, 'S')"));
    // SetUp loaded the dataset while the table was still empty, so it is loaded again to include
    // row 7.
    Dm->Dados_Exemplo();
    Show();

    TScriptedDialogs script;
    script.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbNo);
    PressKey(nullptr, Qt::Key_F3);
    EXPECT_EQ(Rows().size(), 1);
    // Kept as a copy, because Last() is asked again after the second question.
    const TDialogRecord before = script.Last();
    EXPECT_EQ(before.Caption, QString::fromUtf8("Confirmação"));
    EXPECT_EQ(before.ButtonCaptions, (QStringList { "&Yes", "&No" }));

    // What the first confirmation question of the program turns on.
    Dialogs().SetTranslated(true);
    // The question's text is the same in both rounds; only the caption and the button captions
    // change with the switch.
    script.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbYes);
    PressKey(nullptr, Qt::Key_F3);
    const TDialogRecord after = script.Last();
    EXPECT_EQ(after.Caption, QStringLiteral("Confirme"));
    EXPECT_EQ(after.ButtonCaptions, (QStringList { "Sim", "Não" }));
    EXPECT_EQ(after.Answer, mbYes);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(Dm->CdsExemplo->RowCount(), 0);
}

TEST_F(ExampleWindow, CancelAskedNoKeepsTheEditYesRestoresTheRecord)
{
    Conexao.ExecuteDirect(
        QStringLiteral("insert into EXEMPLO (ID, DESCRICAO, PRECO, QUANTIDADE, TOTAL) values (3, 'Lápis', 1, 1, 1)"));
    Dm->Dados_Exemplo();
    Show();
    Frm->EdtDescricao->setFocus();
    Type(QStringLiteral("Lapiseira"));
    // Typing alone moves the dataset from browse to edit; no key is needed to start editing.
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsEdit);

    TScriptedDialogs script;
    script.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbNo);
    PressKey(nullptr, Qt::Key_F5);
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Frm->EdtDescricao->text(), QStringLiteral("Lapiseira"));

    script.Expect(mtConfirmation, QStringLiteral("Confirma o cancelamento dos dados informados?"), mbYes);
    PressKey(nullptr, Qt::Key_F5);
    EXPECT_EQ(Dm->CdsExemplo->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Frm->EdtDescricao->text(), QStringLiteral("Lápis"));
    // The row was inserted without date, active flag, unit and group, hence the four empty columns
    // at the end.
    EXPECT_EQ(Rows(), (QStringList { "3|Lápis|1|1|1||||" }));
}

TEST_F(ExampleWindow, TheWindowDoesNotCloseWhileARecordIsOpen)
{
    Show();
    PressKey(nullptr, Qt::Key_F2);
    {
        TScriptedDialogs script;
        script.Expect(mtWarning,
            QStringLiteral("É necessário confirmar ou cancelar os dados no botão "
                           "correspondente (Confirmar ou Cancelar) !!!"));
        // F10 and Escape are two separate ways out, so each is tried and has its own expected
        // warning.
        PressKey(nullptr, Qt::Key_F10);
        EXPECT_TRUE(Frm->isVisible());
        script.Expect(mtWarning,
            QStringLiteral("É necessário confirmar ou cancelar os dados no botão "
                           "correspondente (Confirmar ou Cancelar) !!!"));
        PressKey(nullptr, Qt::Key_Escape);
        EXPECT_TRUE(Frm->isVisible());
    }
    // No field is focused by the test here: the text must land in the description, which the save
    // requires, so the warnings must have left the focus there.
    Type(QStringLiteral("Feijão"));
    PressKey(nullptr, Qt::Key_F4);
    PressKey(nullptr, Qt::Key_F10);
    EXPECT_FALSE(Frm->isVisible());
}

TEST_F(ExampleWindow, ShownModallyAndDrivenByTheModalHelper)
{
    TScriptedDialogs script; // no dialog expected
    TModalDriver driver;
    // Registered before exec(), which does not return until the window closes; the steps run while
    // the window is up.
    driver.OnNext<TFrmExemplo>([](TFrmExemplo* frm) {
        PressKey(nullptr, Qt::Key_F2);
        TypeText(nullptr, QStringLiteral("Açúcar"));
        PressKey(nullptr, Qt::Key_Return);
        PressKey(nullptr, Qt::Key_Return);
        TypeText(nullptr, QStringLiteral("4,99"));
        PressKey(nullptr, Qt::Key_F4);
        // F10 is pressed from the grid this time, so closing must work with the focus there too.
        frm->GridDados->setFocus();
        PressKey(nullptr, Qt::Key_F10);
    });
    // Closing with F10 gives Rejected even though the record was saved, so the result code does
    // not tell whether anything was stored.
    EXPECT_EQ(Frm->exec(), QDialog::Rejected);
    // Nothing pending means the steps above really ran.
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(Rows(), (QStringList { "1|Açúcar|4,99|1|4,99|10/12/2026|S|UN|" }));
}

// Moving in the grid moves the record the edits show.
TEST_F(ExampleWindow, GridAndEditsShowTheSameRecord)
{
    Conexao.ExecuteDirect(QStringLiteral("insert into EXEMPLO (ID, DESCRICAO, PRECO) values (1, 'Um', 1)"));
    Conexao.ExecuteDirect(QStringLiteral("insert into EXEMPLO (ID, DESCRICAO, PRECO) values (2, 'Dois', 2)"));
    Dm->Dados_Exemplo();
    Show();
    EXPECT_EQ(Frm->EdtDescricao->text(), QStringLiteral("Um"));
    Frm->GridDados->setFocus();
    PressKey(nullptr, Qt::Key_Down);
    EXPECT_EQ(Frm->EdtDescricao->text(), QStringLiteral("Dois"));
    // Enter stays in the grid.
    PressKey(nullptr, Qt::Key_Return);
    // In the edits Enter moves on to the next control; in the grid it must not.
    EXPECT_EQ(QApplication::focusWidget(), Frm->GridDados);
}

} // namespace
