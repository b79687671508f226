// The grid model and the field binders over an in-memory client dataset.
#include "platform/db/ClientDataSet.h"
#include "platform/sys/DateTime.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/DataBinders.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GTestUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Products in memory: code, description, price (money format), date, flag, group, a memo and a
// hidden column.
class ProductsData : public ::testing::Test {
protected:
    // The fields are defined first, since CreateDataSet builds the in-memory dataset from them,
    // and only then can records be added. Each test starts with three records, in the order Sabão,
    // Arroz, Caneta.
    void SetUp() override
    {
        // The tests compare dialog texts as written, so translation is turned off.
        Dialogs().SetTranslated(false);
        ID = Cds.AddField<TIntegerField>(QStringLiteral("ID"));
        DESCRICAO = Cds.AddField<TStringField>(QStringLiteral("DESCRICAO"));
        DESCRICAO->SetSize(20);
        DESCRICAO->SetDisplayLabel(QStringLiteral("Descrição"));
        PRECO = Cds.AddField<TFloatField>(QStringLiteral("PRECO"));
        PRECO->SetDisplayFormat(QStringLiteral("#,##0.00"));
        PRECO->SetDisplayLabel(QStringLiteral("Preço"));
        DATA = Cds.AddField<TDateField>(QStringLiteral("DATA"));
        ATIVO = Cds.AddField<TStringField>(QStringLiteral("ATIVO"));
        ATIVO->SetSize(1);
        GRUPO = Cds.AddField<TIntegerField>(QStringLiteral("GRUPO"));
        OBS = Cds.AddField<TMemoField>(QStringLiteral("OBS"));
        MD5 = Cds.AddField<TStringField>(QStringLiteral("MD5REGISTRO"));
        MD5->SetSize(32);
        MD5->SetVisible(false);
        Cds.CreateDataSet();
        Add(1, "Sabão", 1234.5, EncodeDate(2026, 12, 10), "S", 2);
        Add(2, "Arroz", 25.9, EncodeDate(2026, 1, 5), "N", 1);
        Add(3, "Caneta", 0.5, EncodeDate(2025, 7, 31), "S", 1);
        // Adding leaves the last record current; the tests count on starting at Sabão.
        Cds.First();
    }

    // Appends and posts one record, which stays current afterwards. OBS and MD5REGISTRO are left
    // unset.
    void Add(int id, const char* descricao, double preco, TDateTime data, const char* ativo, int grupo)
    {
        Cds.Append();
        ID->SetAsInteger(id);
        DESCRICAO->SetAsString(QString::fromUtf8(descricao));
        PRECO->SetAsFloat(preco);
        DATA->SetAsDateTime(data);
        ATIVO->SetAsString(QString::fromLatin1(ativo));
        GRUPO->SetAsInteger(grupo);
        Cds.Post();
    }

    // Collects what a column displays, row by row from the top, so a test can compare both order
    // and formatting in one go.
    QStringList Column(const TDataSetTableModel& m, int column)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.data(m.index(r, column)).toString();
        return out;
    }

    TClientDataSet Cds;
    TField *ID, *DESCRICAO, *PRECO, *DATA, *ATIVO, *GRUPO, *OBS, *MD5;
};

// Sends a real press and release to the header's viewport, which is the widget that receives the
// mouse. The point is the middle of the title, away from the edges where a press would resize the
// column: a section at 100 that is 80 wide is clicked at 140.
void ClickTitle(TDBGrid& grid, int column)
{
    QHeaderView* header = grid.horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &release);
}

TEST_F(ProductsData, GridShowsVisibleFieldsWithLabelsAndDisplayFormats)
{
    TDataSetTableModel model;
    model.SetDataSet(&Cds);

    ASSERT_EQ(model.columnCount(), 7); // MD5REGISTRO is hidden
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c)
        titles << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList { "ID", "Descrição", "Preço", "DATA", "ATIVO", "GRUPO", "OBS" }));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(Column(model, 2), (QStringList { "1.234,50", "25,90", "0,50" }));
    EXPECT_EQ(Column(model, 3), (QStringList { "10/12/2026", "05/01/2026", "31/07/2025" }));
    // The mask drops the vertical part of the alignment, so only left or right is compared.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
        Qt::AlignRight);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
        Qt::AlignLeft);

    // Columns given by the window, with titles of their own.
    model.SetColumns({ { "DESCRICAO", "Produto" }, { "PRECO", QString() } });
    // Column numbers now count within the given list: PRECO was column 2 and has become column 1.
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Produto"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Preço"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("1.234,50"));

    // A closed dataset leaves the model attached but empty, and asking it for a cell gives an
    // invalid value instead of failing.
    Cds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
}

// A one-letter flag under a long title, and a value longer than the default column: both read
// whole.
TEST_F(ProductsData, GridColumnsAreAsWideAsTheirTitlesAndValues)
{
    // Label and long value are set before the grid gets the dataset, so this part tests the widths
    // chosen on opening.
    ATIVO->SetDisplayLabel(QStringLiteral("Tipo de Contato do Cadastro"));
    Cds.Edit();
    DESCRICAO->SetAsString(QStringLiteral("SABÃO EM PÓ MULTIUSO 1KG"));
    Cds.Post();
    TDBGrid grid;
    grid.resize(900, 300);
    grid.SetDataSet(&Cds);
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    const QFontMetrics fm = header->fontMetrics();
    const int ativo = grid.Model()->ColumnOfField("ATIVO");
    // The title is measured with the header's font and the values below with the grid's own, as
    // the two may differ.
    EXPECT_GE(header->sectionSize(ativo), fm.horizontalAdvance(ATIVO->DisplayLabel()));
    const int descricao = grid.Model()->ColumnOfField("DESCRICAO");
    EXPECT_GE(grid.columnWidth(descricao), grid.fontMetrics().horizontalAdvance(DESCRICAO->AsString()));

    // Rows that arrive after the grid opened (a search's results appended one by one) widen the
    // columns they do not fit; no column gets narrower.
    const int preco = grid.Model()->ColumnOfField("PRECO");
    const int antes = grid.columnWidth(preco);
    Add(4, "DETERGENTE NEUTRO 5L", 1234567.89, EncodeDate(2026, 3, 1), "S", 1);
    EXPECT_GE(grid.columnWidth(descricao), grid.fontMetrics().horizontalAdvance("DETERGENTE NEUTRO 5L"));
    EXPECT_GE(grid.columnWidth(preco), grid.fontMetrics().horizontalAdvance("1.234.567,89"));
    EXPECT_GE(grid.columnWidth(preco), antes);
    // Deletes the record with the longest price; its column's neighbour must keep the width that
    // the deleted description needed.
    Cds.Last();
    Cds.Delete();
    EXPECT_GE(grid.columnWidth(descricao), grid.fontMetrics().horizontalAdvance("DETERGENTE NEUTRO 5L"));
    // At its full width every column shows whole, without scrolling.
    grid.resize(grid.FullWidth(), 300);
    // Lets the resize take effect before positions are read.
    QApplication::processEvents();
    const int ultima = grid.Model()->columnCount() - 1;
    // The right edge of the last column must lie within the visible area, which means that all the
    // columns before it fit too.
    EXPECT_LE(grid.columnViewportPosition(ultima) + grid.columnWidth(ultima), grid.viewport()->width());
}

// A grid that gets the keys shows where they are: the dataset's current row, selected, and the
// dataset stays on it (the view alone would make the first cell current, unselected).
TEST_F(ProductsData, AFocusedGridShowsTheDataSetsCurrentRow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new TDBGrid(&window);
    grid->SetDataSet(&Cds);
    layout->addWidget(before);
    layout->addWidget(grid);
    ASSERT_TRUE(ShowAndActivate(&window));
    // The focus starts outside the grid, so that the Tab below is what brings it in.
    before->setFocus();
    Cds.First();
    Cds.Next();
    // Wipes the view's own current cell and selection while the dataset stays on its second
    // record. On getting the focus the grid must therefore take the row from the dataset, as it
    // has none of its own left.
    grid->selectionModel()->clearCurrentIndex();
    grid->selectionModel()->clearSelection();
    PressKey(nullptr, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, QModelIndex()));
    // Entering the grid must not scroll the dataset: row 1 is still the record with ID 2.
    EXPECT_EQ(Cds.CurrentRow(), 1);
    EXPECT_EQ(ID->AsInteger(), 2);
}

// Tab leaves a grid of many columns at once, as from any field; a grid that walked its cells
// would hold the keyboard for a press per column.
TEST_F(ProductsData, TabLeavesTheGridForTheNextControl)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TDBGrid(&window);
    grid->SetDataSet(&Cds);
    auto* next = new QLineEdit(&window);
    layout->addWidget(grid);
    layout->addWidget(next);
    ASSERT_TRUE(ShowAndActivate(&window));
    grid->setFocus();
    PressKey(nullptr, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Going backwards must enter the grid again as a single stop.
    PressKey(nullptr, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
}

TEST_F(ProductsData, GridFollowsInsertsDeletesEditsAndCancels)
{
    TDataSetTableModel model;
    model.SetDataSet(&Cds);

    // The record being inserted already has a row, the fourth, marked with an asterisk in the
    // vertical header; Cancel takes that row away.
    Cds.Append();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.headerData(3, Qt::Vertical).toString(), QStringLiteral("*"));
    Cds.Cancel();
    EXPECT_EQ(model.rowCount(), 3);

    Cds.First();
    Cds.Edit();
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
    // The grid shows the new value while the record is still being edited, before any post.
    PRECO->SetAsFloat(99.9);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("99,90"));
    Cds.Post();
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), TDataSetTableModel::IndicatorText(TDataSetState::dsBrowse));

    // Sabão is current after the edit above, so it is the row that goes.
    Cds.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Column(model, 1), (QStringList { "Arroz", "Caneta" }));

    Cds.DisableControls();
    Add(9, "Lápis", 1, EncodeDate(2026, 3, 1), "S", 1);
    Add(10, "Borracha", 2, EncodeDate(2026, 3, 1), "S", 1);
    EXPECT_EQ(model.rowCount(), 2); // nothing while controls are disabled
    // Both records added in the meantime must appear together, taking the model from 2 rows to 4.
    Cds.EnableControls();
    EXPECT_EQ(model.rowCount(), 4);
}

TEST_F(ProductsData, GridAndDataSetKeepTheCurrentRowInStep)
{
    TDBGrid grid;
    grid.SetDataSet(&Cds);
    grid.resize(600, 200);
    ASSERT_TRUE(ShowAndActivate(&grid));
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // First the dataset moves and the grid follows; further down the grid moves and the dataset
    // follows.
    Cds.Next();
    EXPECT_EQ(grid.currentIndex().row(), 1);
    Cds.Last();
    EXPECT_EQ(grid.currentIndex().row(), 2);

    grid.setCurrentIndex(grid.Model()->index(0, 1));
    // RecNo counts from 1 and the grid's rows from 0, so row 0 is record 1.
    EXPECT_EQ(Cds.RecNo(), 1);
    EXPECT_EQ(DESCRICAO->AsString(), QStringLiteral("Sabão"));
    PressKey(&grid, Qt::Key_Down);
    EXPECT_EQ(DESCRICAO->AsString(), QStringLiteral("Arroz"));

    // Enter on a row is the grid's own: it tells which row.
    int entered = -1;
    QObject::connect(&grid, &TDBGrid::EnterPressed, [&](int row) { entered = row; });
    PressKey(&grid, Qt::Key_Return);
    EXPECT_EQ(entered, 1);
}

TEST_F(ProductsData, LeavingARowWhosePostFailsToldAndTheGridStays)
{
    // Stands in for a validation rule: a negative price makes any post fail with an exception.
    Cds.BeforePost = [this](TDataSet*) {
        if (PRECO->AsFloat() < 0)
            throw EDatabaseError(QStringLiteral("Preço negativo"));
    };
    TDBGrid grid;
    grid.SetDataSet(&Cds);
    ASSERT_TRUE(ShowAndActivate(&grid));
    Cds.Edit();
    PRECO->SetAsFloat(-1);

    // The dialog comes up during the row change below, so the script that answers it must exist,
    // with its expectation set, before that call.
    TScriptedDialogs script;
    script.Expect(mtError, QStringLiteral("Preço negativo"));
    // Moving to another row posts the record being edited. The post fails, so the error is shown,
    // the record stays open at its old position and the grid returns from row 2 to row 0.
    grid.setCurrentIndex(grid.Model()->index(2, 0));

    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Cds.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

TEST_F(ProductsData, TitleClickSortsByDataColumnsOnly)
{
    TDBGrid grid;
    grid.SetDataSet(&Cds);
    grid.resize(800, 200);
    ASSERT_TRUE(ShowAndActivate(&grid));
    TDataSetTableModel& model = *grid.Model();
    int clicks = 0;
    // Counts the signals, to show that one press and release make exactly one title click.
    QObject::connect(&grid, &TDBGrid::TitleClick, [&](int) { ++clicks; });

    ClickTitle(grid, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("DESCRICAO"));
    EXPECT_EQ(Column(model, 1), (QStringList { "Arroz", "Caneta", "Sabão" }));
    // The sorted column is marked by the background of its title, and no other title may carry it.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(119, 187, 255));
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::BackgroundRole).isValid());

    ClickTitle(grid, 2);
    // Ordered by value, not by displayed text: as text "1.234,50" would come before "25,90".
    EXPECT_EQ(Column(model, 2), (QStringList { "0,50", "25,90", "1.234,50" }));
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.SortedColumn(), 2);

    // A memo column: the highlight goes, the order stays.
    ClickTitle(grid, 6);
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("PRECO"));
    EXPECT_EQ(model.SortedColumn(), -1);
    EXPECT_FALSE(model.headerData(2, Qt::Horizontal, Qt::BackgroundRole).isValid());

    Cds.Close();
    // Sorting a closed dataset is refused, and the order chosen earlier is kept.
    EXPECT_FALSE(model.SortByColumn(1));
    EXPECT_EQ(Cds.IndexFieldNames(), QStringLiteral("PRECO"));
}

TEST(EditMask, ClassicMasksBecomeInputMasks)
{
    // Each case gives a mask, the Qt input mask and literal flag it must parse to, then a
    // displayed text and the value to be taken from it.
    struct Case {
        const char* Mask;
        const char* InputMask;
        bool SaveLiterals;
        const char* Shown;
        const char* Value;
    };
    // The digit signs trade places: 9 is an optional digit here but a required one in Qt, and 0
    // the reverse, so 99/99/0000 becomes 00/00/9999. L becomes A and A becomes N. The leading
    // exclamation mark is dropped, and a backslash stays because D would otherwise be a sign to
    // Qt. After the pattern come the literal flag and the blank character; when missing they count
    // as 1 and an underscore.
    const Case cases[] = {
        { "!99/99/0000;1; ", "00/00/9999; ", true, "10/12/2026", "10/12/2026" },
        { "99999-999;0;_", "00000-000;_", false, "01310-100", "01310100" },
        { "99999-999;0;_", "00000-000;_", false, "0131_-___", "0131" },
        { "99999-999;0;_", "00000-000;_", false, "_____-___", "" },
        { "(99) 9999-9999;0;_", "(00) 0000-0000;_", false, "(11) 3333-4444", "1133334444" },
        { ">LL;1;_", ">AA;_", true, "SP", "SP" },
        { "\\D-AA", "\\D-NN;_", true, "D-x1", "D-x1" },
        { "00:00", "99:99;_", true, "12:30", "12:30" },
    };
    for (const Case& c : cases) {
        const TEditMask m = TEditMask::Parse(QString::fromLatin1(c.Mask));
        EXPECT_EQ(m.InputMask, QString::fromLatin1(c.InputMask)) << c.Mask;
        EXPECT_EQ(m.SaveLiterals, c.SaveLiterals) << c.Mask;
        // With flag 0 the literals are stripped and blanks do not count: "0131_-___" gives "0131".
        // With flag 1 the text is kept as shown.
        EXPECT_EQ(m.ValueFromText(QString::fromLatin1(c.Shown)), QString::fromLatin1(c.Value)) << c.Mask;
    }
    // An empty mask gives an empty input mask, which leaves a QLineEdit unrestricted.
    EXPECT_TRUE(TEditMask::Parse(QString()).InputMask.isEmpty());
}

// A small window with one control of each kind bound to the products.
class BoundControls : public ProductsData {
protected:
    // The order matters for the tests: the products first, then the controls, then the filled
    // group list, and only then the binders, so that the controls can show the first record at
    // once. The window is shown last.
    void SetUp() override
    {
        ProductsData::SetUp();
        auto* layout = new QVBoxLayout(&Window);
        EdtDescricao = new QLineEdit;
        EdtPreco = new QLineEdit;
        EdtData = new QLineEdit;
        ChkAtivo = new QCheckBox(QStringLiteral("Ativo"));
        CbxGrupo = new QComboBox;
        CbxUnidade = new QComboBox;
        // Bound to nothing: tests move the focus here to leave a bound field. CbxUnidade is also
        // left unbound, for the test that binds it itself.
        EdtOutro = new QLineEdit;
        for (QWidget* w : std::initializer_list<QWidget*> {
                 EdtDescricao, EdtPreco, EdtData, ChkAtivo, CbxGrupo, CbxUnidade, EdtOutro })
            layout->addWidget(w);

        Grupos.AddField<TIntegerField>(QStringLiteral("ID"));
        Grupos.AddField<TStringField>(QStringLiteral("DESCRICAO"))->SetSize(20);
        Grupos.CreateDataSet();
        for (auto [id, name] : { std::pair { 1, "Mercearia" }, std::pair { 2, "Limpeza" } }) {
            Grupos.Append();
            Grupos.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
            Grupos.FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(QString::fromLatin1(name));
            Grupos.Post();
        }

        new TDBEditBinder(EdtDescricao, &Cds, QStringLiteral("DESCRICAO"));
        new TDBEditBinder(EdtPreco, &Cds, QStringLiteral("PRECO"));
        // The mask is passed in because the DATA field has none set here.
        DateBinder = new TDBMaskEditBinder(EdtData, &Cds, QStringLiteral("DATA"), QStringLiteral("!99/99/0000;1; "));
        new TDBCheckBoxBinder(ChkAtivo, &Cds, QStringLiteral("ATIVO"), QStringLiteral("S"), QStringLiteral("N"));
        new TDBLookupComboBinder(
            CbxGrupo, &Cds, QStringLiteral("GRUPO"), &Grupos, QStringLiteral("ID"), QStringLiteral("DESCRICAO"));
        // Keyboard focus only works in an active window, and most of these tests type or move the
        // focus.
        ASSERT_TRUE(ShowAndActivate(&Window));
    }

    // Qt sends activated only when the user picks an item, not when code sets the index, so the
    // signal is sent by hand to imitate a choice.
    void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    QWidget Window;
    // Members are destroyed in reverse order, so the groups go before the window, while Cds, a
    // member of the base class, outlives both.
    TClientDataSet Grupos;
    QLineEdit *EdtDescricao, *EdtPreco, *EdtData, *EdtOutro;
    QCheckBox* ChkAtivo;
    QComboBox *CbxGrupo, *CbxUnidade;
    TDBMaskEditBinder* DateBinder;
};

TEST_F(BoundControls, ControlsShowTheCurrentRecordAndFollowScrolling)
{
    EXPECT_EQ(EdtDescricao->text(), QStringLiteral("Sabão"));
    // The length limit comes from the size set on the field.
    EXPECT_EQ(EdtDescricao->maxLength(), 20);
    EXPECT_EQ(EdtPreco->text(), QStringLiteral("1.234,50"));
    EXPECT_EQ(EdtData->text(), QStringLiteral("10/12/2026"));
    EXPECT_TRUE(ChkAtivo->isChecked());
    // The record holds group 2; the combo shows the name found for it in Grupos.
    EXPECT_EQ(CbxGrupo->currentText(), QStringLiteral("Limpeza"));

    Cds.Next();
    EXPECT_EQ(EdtDescricao->text(), QStringLiteral("Arroz"));
    EXPECT_EQ(EdtPreco->text(), QStringLiteral("25,90"));
    EXPECT_FALSE(ChkAtivo->isChecked());
    EXPECT_EQ(CbxGrupo->currentText(), QStringLiteral("Mercearia"));

    // Assigned in code while editing: the controls show it at once.
    Cds.Edit();
    PRECO->SetAsFloat(7);
    ATIVO->SetAsString(QStringLiteral("X")); // neither value: unchecked
    EXPECT_EQ(EdtPreco->text(), QStringLiteral("7,00"));
    EXPECT_FALSE(ChkAtivo->isChecked());
    Cds.Cancel();
    EXPECT_EQ(EdtPreco->text(), QStringLiteral("25,90"));

    // Without an open dataset the controls go blank, and the edit also refuses typing, as there is
    // no record to change.
    Cds.Close();
    EXPECT_TRUE(EdtDescricao->text().isEmpty());
    EXPECT_TRUE(EdtDescricao->isReadOnly());
    EXPECT_EQ(CbxGrupo->currentIndex(), -1);
}

TEST_F(BoundControls, TypingEditsTheRecordAndLeavingWritesTheField)
{
    EdtDescricao->setFocus();
    // With no target given, the keys go to whichever control has the focus.
    TypeText(nullptr, QStringLiteral("X"));
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(EdtDescricao->text(), QStringLiteral("SabãoX")); // the keystroke that started the edit stays
    EXPECT_EQ(DESCRICAO->AsString(), QStringLiteral("Sabão")); // not yet written

    EdtPreco->setFocus(); // leaving writes
    EXPECT_EQ(DESCRICAO->AsString(), QStringLiteral("SabãoX"));

    // The price shows its edit text while focused; a new value is read with the regional settings.
    EdtPreco->selectAll();
    // The dot separates thousands and the comma decimals, so this reads as 1999.9 and is shown
    // again with the field's format as "1.999,90".
    TypeText(nullptr, QStringLiteral("1.999,9"));
    EdtData->setFocus();
    EXPECT_DOUBLE_EQ(PRECO->AsFloat(), 1999.9);
    EXPECT_EQ(EdtPreco->text(), QStringLiteral("1.999,90"));

    // A value typed and not yet written goes in before the post.
    EdtDescricao->setFocus();
    EdtDescricao->selectAll();
    TypeText(nullptr, QStringLiteral("Detergente"));
    // The focus is still in the edit, so nothing has written the new text yet; the post itself has
    // to fetch it from the control.
    Cds.Post();
    EXPECT_EQ(DESCRICAO->AsString(), QStringLiteral("Detergente"));
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
}

TEST_F(BoundControls, ARefusedValueIsToldAndFailsThePost)
{
    TScriptedDialogs script;
    EdtPreco->setFocus();
    EdtPreco->selectAll();
    TypeText(nullptr, QStringLiteral("abc"));
    // Leaving the field brings up the dialog, so the expectation is set before the focus moves.
    script.ExpectContaining(mtError, QStringLiteral("abc"));
    EdtOutro->setFocus();
    // Runs the queued events first, so that a focus change still waiting is done before it is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(FocusedControl(&Window), EdtPreco); // back to the field that was refused
    // The refused text never reaches the field, which keeps its old price.
    EXPECT_DOUBLE_EQ(PRECO->AsFloat(), 1234.5);

    // The edit still holds "abc", so the post tries to write it again and fails; the record stays
    // open, with nothing lost.
    EXPECT_THROW(Cds.Post(), EDatabaseError);
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);

    EdtPreco->selectAll();
    TypeText(nullptr, QStringLiteral("10"));
    // Once the text can be read, the same post goes through without the focus ever leaving the
    // field.
    Cds.Post();
    EXPECT_DOUBLE_EQ(PRECO->AsFloat(), 10.0);
}

TEST_F(BoundControls, MaskedDateCheckBoxAndCombosWriteTheirValues)
{
    EdtData->setFocus();
    // Typing in a masked edit overwrites from the cursor on, so it must stand at the first digit.
    // The mask supplies the slashes: 01022027 becomes 01/02/2027, the first of February.
    EdtData->setCursorPosition(0);
    TypeText(nullptr, QStringLiteral("01022027"));
    EXPECT_EQ(EdtData->text(), QStringLiteral("01/02/2027"));
    // Moving the focus away is what writes the date to the field.
    ChkAtivo->setFocus();
    EXPECT_EQ(DATA->AsDateTime(), EncodeDate(2027, 2, 1));

    ChkAtivo->click();
    EXPECT_EQ(ATIVO->AsString(), QStringLiteral("N"));
    ChkAtivo->click();
    EXPECT_EQ(ATIVO->AsString(), QStringLiteral("S"));

    // The item is found by its text, but the field receives the group's ID.
    Choose(CbxGrupo, CbxGrupo->findText(QStringLiteral("Mercearia")));
    EXPECT_EQ(GRUPO->AsInteger(), 1);
    Cds.Post();

    // The list follows its dataset.
    Grupos.Append();
    Grupos.FieldByName(QStringLiteral("ID"))->SetAsInteger(3);
    Grupos.FieldByName(QStringLiteral("DESCRICAO"))->SetAsString(QStringLiteral("Bebidas"));
    Grupos.Post();
    // The list is filled again with the new group, and the choice shown for the current product
    // must survive that.
    EXPECT_EQ(CbxGrupo->count(), 3);
    EXPECT_EQ(CbxGrupo->currentText(), QStringLiteral("Mercearia"));

    // Clearing the date: nothing typed means no date.
    Cds.Edit();
    EdtData->setFocus();
    EdtData->clear();
    // Clearing from code does not send textEdited, which Qt keeps for changes by the user, so the
    // signal is sent by hand to make it count as typing.
    emit EdtData->textEdited(QString());
    EdtOutro->setFocus();
    // The slashes left by the mask must be taken as no date at all, not refused as an invalid one.
    EXPECT_TRUE(DATA->IsNull());
}

TEST_F(BoundControls, ComboBoxWithItemsAndWithValues)
{
    // Two lists that go together by position: the first holds the texts shown and the second the
    // values stored, so "Não" stores N.
    auto* binder = new TDBComboBoxBinder(CbxUnidade, &Cds, QStringLiteral("ATIVO"),
        { QStringLiteral("Sim"), QStringLiteral("Não") }, { QStringLiteral("S"), QStringLiteral("N") });
    EXPECT_EQ(CbxUnidade->currentText(), QStringLiteral("Sim"));
    Choose(CbxUnidade, 1);
    EXPECT_EQ(ATIVO->AsString(), QStringLiteral("N"));
    // Choosing an item puts the record into edit by itself; the test never calls Edit.
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    Cds.Post();

    // Plain items: the field holds the text; a text not in the list shows no item.
    binder->SetItems({ QStringLiteral("S"), QStringLiteral("N") });
    // The record still holds N, now found as a text of the new list.
    EXPECT_EQ(CbxUnidade->currentText(), QStringLiteral("N"));
    Choose(CbxUnidade, 0);
    EXPECT_EQ(ATIVO->AsString(), QStringLiteral("S"));
    // This can be assigned without calling Edit because the choice above has already opened the
    // record.
    ATIVO->SetAsString(QStringLiteral("X"));
    EXPECT_EQ(CbxUnidade->currentIndex(), -1);
}

TEST_F(BoundControls, BooleanFieldAndReadOnlyField)
{
    // A dataset of its own, since the products have neither a boolean nor a read-only field. It is
    // declared before the two controls and is therefore destroyed after them.
    TClientDataSet flags;
    TField* ok = flags.AddField<TBooleanField>(QStringLiteral("OK"));
    TField* total = flags.AddField<TFloatField>(QStringLiteral("TOTAL"));
    total->SetReadOnly(true);
    flags.CreateDataSet();
    flags.Append();
    ok->SetAsBoolean(true);
    flags.Post();

    QCheckBox check;
    QLineEdit edit;
    // No checked and unchecked values are given: a boolean field supplies true and false itself.
    new TDBCheckBoxBinder(&check, &flags, QStringLiteral("OK"));
    new TDBEditBinder(&edit, &flags, QStringLiteral("TOTAL"));
    EXPECT_TRUE(check.isChecked());
    check.click();
    EXPECT_FALSE(ok->AsBoolean());
    // The edit takes its read-only state from the field, although the dataset itself is being
    // edited by now.
    EXPECT_TRUE(edit.isReadOnly());
}

} // namespace
