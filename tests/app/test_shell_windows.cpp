// The helper unit's window helpers: dialog captions and the confirmation question, Enter as Tab,
// grid ordering by a clicked title and the buttons of a record window's frame.
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GTestUi.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Exercises the window helpers against live widgets, datasets and the global dialog service. The
// caption language is shared state that PedeConfirmacao switches on, so the dialog fixture clears
// it on both sides of a test. The Enter test passes a key by reference and follows the focus,
// ShellGrid orders a three-row dataset through its bound grid, and the last test reads button
// states as the dataset moves between closed, browse, insert and edit.
class ShellDialogs : public ::testing::Test {
protected:
    void SetUp() override { Dialogs().SetTranslated(false); }
    void TearDown() override { Dialogs().SetTranslated(false); }
};

TEST_F(ShellDialogs, ConfirmationIsAYesNoQuestionAndTranslatesTheDialogsFromThenOn)
{
    // Checked before the first question, while the captions are untranslated. Afterwards the
    // library's caption for this kind is Confirme, yet the first question is recorded with the
    // title Confirmação.
    EXPECT_EQ(Dialogs().KindCaption(mtConfirmation), QString::fromUtf8("Confirmação"));
    TScriptedDialogs dialogs;
    dialogs.Expect(mtConfirmation, "Deseja excluir o registro?", mbYes).Expect(mtConfirmation, "Sair?", mbNo);
    EXPECT_TRUE(PedeConfirmacao("Deseja excluir o registro?"));
    EXPECT_FALSE(PedeConfirmacao("Sair?"));
    ASSERT_EQ(dialogs.Records().size(), 2);
    const TDialogRecord& r = dialogs.Records().first();
    EXPECT_EQ(r.Caption, QStringLiteral("Confirmação"));
    EXPECT_EQ(r.Buttons, QList<TMsgDlgBtn>({ mbYes, mbNo }));
    EXPECT_EQ(r.ButtonCaptions, QStringList({ "Sim", "Não" }));

    // The library's own dialogs now show the Portuguese captions; a warning stays titled as one.
    EXPECT_EQ(Dialogs().KindCaption(mtWarning), QStringLiteral("Aviso"));
    EXPECT_EQ(Dialogs().KindCaption(mtInformation), QStringLiteral("Informação"));
    EXPECT_EQ(Dialogs().KindCaption(mtError), QStringLiteral("Erro"));
    EXPECT_EQ(Dialogs().KindCaption(mtConfirmation), QStringLiteral("Confirme"));
    TraduzDialogos(); // harmless to repeat
    EXPECT_TRUE(Dialogs().Translated());
}

TEST(ShellEnter, EnterMovesToTheNextFieldExceptInAGrid)
{
    QDialog form;
    auto* layout = new QVBoxLayout(&form);
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    auto* grid = new QTableView(&form);
    auto* modelo = new QStandardItemModel(2, 2, grid);
    grid->setModel(modelo);
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(grid);
    // Focus can only be followed in an active window, so the test stops here if the form can't be
    // activated.
    ASSERT_TRUE(ShowAndActivate(&form));

    a->setFocus();
    QChar key('x');
    EnterMudaCampo(&form, key);
    EXPECT_EQ(key, QChar('x'));
    EXPECT_EQ(FocusedControl(&form), a);

    key = QChar(13);
    EnterMudaCampo(&form, key);
    EXPECT_EQ(key, QChar(0)); // eaten
    EXPECT_EQ(FocusedControl(&form), b);

    grid->setFocus();
    // The call for the first field zeroed the key, so it has to be set to 13 again.
    key = QChar(13);
    EnterMudaCampo(&form, key);
    EXPECT_EQ(key, QChar(13)); // left to the grid
    EXPECT_EQ(FocusedControl(&form), grid);
}

class ShellGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        Cds.FieldDefs().Add("ID", TFieldType::ftInteger);
        Cds.FieldDefs().Add("NOME", TFieldType::ftString, 20);
        Cds.FieldDefs().Add("OBS", TFieldType::ftMemo);
        Cds.CreateDataSet();
        for (auto [id, nome] : { std::pair { 1, "Pera" }, { 2, "Abacate" }, { 3, "Maçã" } }) {
            Cds.Append();
            Cds.FieldByName("ID")->SetAsInteger(id);
            Cds.FieldByName("NOME")->SetAsString(QString::fromUtf8(nome));
            Cds.Post();
        }
        Grid.SetDataSet(&Cds);
    }
    // The titles painted light blue, by column.
    QString Azuis() const
    {
        // One character per column: X where the background is the light blue, - otherwise. A
        // column without a background yields an invalid colour and counts as -, so NOME alone lit
        // reads -X-.
        QString s;
        for (int c = 0; c < Grid.Model()->columnCount(); ++c)
            s += Grid.Model()->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>()
                    == QColor(119, 187, 255)
                ? "X"
                : "-";
        return s;
    }
    // Reads the names in the dataset's current order and leaves the cursor at the end.
    QStringList Nomes()
    {
        QStringList l;
        for (Cds.First(); !Cds.Eof(); Cds.Next())
            l << Cds.FieldByName("NOME")->AsString();
        return l;
    }

    // Declared before Grid, so it is destroyed after it and the bound dataset outlives the grid.
    TClientDataSet Cds;
    TDBGrid Grid;
};

TEST_F(ShellGrid, ClickedTitleOrdersByItsFieldAndTurnsLightBlue)
{
    OrdenaColunaGrid(&Cds, &Grid, 1);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("NOME"));
    EXPECT_EQ(Nomes(), QStringList({ "Abacate", "Maçã", "Pera" }));
    EXPECT_EQ(Azuis(), QStringLiteral("-X-"));

    // A memo column: the highlight goes, the order stays.
    OrdenaColunaGrid(&Cds, &Grid, 2);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("NOME"));
    EXPECT_EQ(Azuis(), QStringLiteral("---"));

    OrdenaColunaGrid(&Cds, &Grid, 0);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("ID"));
    EXPECT_EQ(Azuis(), QStringLiteral("X--"));

    // A closed dataset: nothing at all.
    Cds.Close();
    OrdenaColunaGrid(&Cds, &Grid, 1);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("ID"));
}

TEST(ShellFrame, ButtonsFollowTheDatasetState)
{
    QWidget frame;
    // Declared after their parent, so they are destroyed first and detach from it; in the other
    // order the frame would delete objects that live on the stack.
    QPushButton excluir(&frame), cancelar(&frame), confirmar(&frame), incluir(&frame);
    excluir.setObjectName("BtnExcluir");
    cancelar.setObjectName("BtnCancelar");
    confirmar.setObjectName("BtnConfirmar");
    incluir.setObjectName("BtnIncluir");
    TClientDataSet cds;
    cds.FieldDefs().Add("ID", TFieldType::ftInteger);

    // Gives the states in the fixed order Excluir, Cancelar, Confirmar, Incluir, with F for
    // Confirmar and - for disabled. The captures are references, so a call reads the buttons as
    // they are at that moment.
    auto estado = [&] {
        return QString("%1%2%3%4")
            .arg(excluir.isEnabled() ? "E" : "-", cancelar.isEnabled() ? "C" : "-", confirmar.isEnabled() ? "F" : "-",
                incluir.isEnabled() ? "I" : "-");
    };
    HabilitaBotoesFrame(&frame, &cds); // closed: nothing
    EXPECT_EQ(estado(), QStringLiteral("ECFI"));
    HabilitaBotoesFrame(nullptr, &cds);

    cds.CreateDataSet();
    HabilitaBotoesFrame(&frame, &cds);
    EXPECT_EQ(estado(), QStringLiteral("---I"));
    cds.Append();
    cds.FieldByName("ID")->SetAsInteger(1);
    HabilitaBotoesFrame(&frame, &cds);
    // The first character is dropped, so the state of BtnExcluir during an insert is left open
    // here.
    EXPECT_EQ(estado().mid(1), QStringLiteral("CF-"));
    cds.Post();
    HabilitaBotoesFrame(&frame, &cds);
    EXPECT_EQ(estado(), QStringLiteral("E--I"));
    cds.Edit();
    HabilitaBotoesFrame(&frame, &cds);
    EXPECT_EQ(estado(), QStringLiteral("ECF-"));

    // A tag other than 0 keeps a button under its window's control; BtnCancelar follows anyway.
    for (QPushButton* b : { &excluir, &cancelar, &confirmar, &incluir }) {
        b->setProperty("tag", 1);
        b->setEnabled(true);
    }
    // Back to browse, where untagged buttons read E--I. All four were just enabled, so E-FI means
    // that the tagged BtnConfirmar was left alone while BtnCancelar was still switched off.
    cds.Cancel();
    HabilitaBotoesFrame(&frame, &cds);
    EXPECT_EQ(estado(), QStringLiteral("E-FI"));
}

} // namespace
