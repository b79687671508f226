// Keys of the windows: Enter as Tab (not in grids), Enter on a button, the keys back after a
// dialog, amount fields, F-key and Ctrl+Alt action shortcuts, and the wait window.
#include "platform/ui/Actions.h"
#include "platform/ui/AmountValidator.h"
#include "platform/ui/EnterAsTab.h"
#include "platform/ui/FocusReturn.h"
#include "platform/ui/GTestUi.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A record window in small: three edits with a check box, a disabled and a hidden edit between
// them, a spin box, a grid and a button.
class FormWithFields : public QDialog {
public:
    // The order of the add calls is also the tab order, which the Enter tests rely on.
    FormWithFields()
    {
        setObjectName(QStringLiteral("FrmTeste"));
        auto* layout = new QVBoxLayout(this);
        // Names the control, puts it in the layout, which makes it a child of the dialog, and
        // returns it with its own pointer type. The names are what the tab order test compares.
        auto add = [&](auto* w, const char* name) {
            w->setObjectName(QString::fromLatin1(name));
            layout->addWidget(w);
            return w;
        };
        EdtCodigo = add(new QLineEdit, "EdtCodigo");
        EdtNome = add(new QLineEdit, "EdtNome");
        ChkAtivo = add(new QCheckBox(QStringLiteral("Ativo")), "ChkAtivo");
        EdtBloqueado = add(new QLineEdit, "EdtBloqueado");
        // This disabled edit and the hidden one after it stand between the check box and the spin
        // box, so a walk that fails to skip them stops at the wrong name.
        EdtBloqueado->setEnabled(false);
        EdtOculto = add(new QLineEdit, "EdtOculto");
        EdtOculto->hide();
        EdtQuant = add(new QSpinBox, "EdtQuant");
        EdtObs = add(new QLineEdit, "EdtObs");
        // Two rows and two columns give the grid a real cell on which an editor can be opened.
        auto* model = new QStandardItemModel(2, 2, this);
        GridDados = add(new QTableView, "GridDados");
        GridDados->setModel(model);
        BtnGravar = add(new QPushButton(QStringLiteral("Gravar")), "BtnGravar");
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // could then click this one and spoil the count in Clicks.
        BtnGravar->setAutoDefault(false);
        QObject::connect(BtnGravar, &QPushButton::clicked, this, [this] { ++Clicks; });
    }
    QLineEdit *EdtCodigo, *EdtNome, *EdtBloqueado, *EdtOculto, *EdtObs;
    QCheckBox* ChkAtivo;
    QSpinBox* EdtQuant;
    QTableView* GridDados;
    QPushButton* BtnGravar;
    int Clicks = 0;
};

TEST(EnterAsTab, EnterWalksTheFieldsInTabOrderSkippingDisabledAndHidden)
{
    FormWithFields form;
    TEnterAsTab::Install(&form);
    ASSERT_TRUE(ShowAndActivate(&form));
    form.EdtCodigo->setFocus();

    // Starting from EdtCodigo, five Enters give these five stops. EdtBloqueado and EdtOculto are
    // left out because they cannot take the focus.
    const QString expected[] = { "EdtNome", "ChkAtivo", "EdtQuant", "EdtObs", "GridDados" };
    for (const QString& name : expected) {
        PressKey(nullptr, Qt::Key_Return);
        // Fatal rather than EXPECT, since each step starts from where the last one ended and one
        // wrong stop would make the rest meaningless.
        ASSERT_EQ(FocusedControl(&form)->objectName(), name);
    }

    // Keypad Enter counts too; Shift+Enter and other keys are left alone.
    form.EdtCodigo->setFocus();
    // Qt gives the keypad's Enter a key code of its own, Key_Enter, apart from Key_Return, so both
    // have to be handled.
    PressKey(nullptr, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(FocusedControl(&form), form.EdtNome);
    PressKey(nullptr, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(FocusedControl(&form), form.EdtNome);
    PressKey(nullptr, Qt::Key_A);
    EXPECT_EQ(FocusedControl(&form), form.EdtNome);
    // The letter must still reach the edit as text, not merely leave the focus alone.
    EXPECT_EQ(form.EdtNome->text(), QStringLiteral("a"));
}

TEST(EnterAsTab, GridKeepsEnterAndAButtonIsPressed)
{
    FormWithFields form;
    TEnterAsTab::Install(&form);
    ASSERT_TRUE(ShowAndActivate(&form));

    form.GridDados->setFocus();
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(FocusedControl(&form), form.GridDados);

    // A cell editor belongs to the grid as well.
    form.GridDados->edit(form.GridDados->model()->index(0, 0));
    QWidget* editor = FocusedControl(&form);
    // If no editor had opened, the focus would still be on the grid itself and the next check
    // would say nothing about editors.
    ASSERT_NE(editor, form.GridDados);
    EXPECT_TRUE(IsInGrid(editor));
    PressKey(nullptr, Qt::Key_Return);
    // Enter may close the cell editor, so the focus can be on the editor or back on the grid;
    // either way it must not leave the grid.
    EXPECT_TRUE(IsInGrid(FocusedControl(&form)));

    form.BtnGravar->setFocus();
    PressKey(nullptr, Qt::Key_Return);
    // The button is pressed exactly once, and Enter does not also move the focus on to the next
    // control.
    EXPECT_EQ(form.Clicks, 1);
    EXPECT_EQ(FocusedControl(&form), form.BtnGravar);
}

TEST(EnterAsTab, OnlyWindowsThatAskForItAndNotAfterRemoval)
{
    FormWithFields form;
    ASSERT_TRUE(ShowAndActivate(&form));
    form.EdtCodigo->setFocus();
    PressKey(nullptr, Qt::Key_Return);
    // Without Install the focus stays put, which shows that the walking comes from the installed
    // handler and not from the dialog.
    EXPECT_EQ(FocusedControl(&form), form.EdtCodigo);

    TEnterAsTab::Install(&form);
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(FocusedControl(&form), form.EdtNome);

    TEnterAsTab::Remove(&form);
    PressKey(nullptr, Qt::Key_Return);
    // The last Enter was pressed in EdtNome; with the handler still there the focus would have
    // gone on to ChkAtivo.
    EXPECT_EQ(FocusedControl(&form), form.EdtNome);
}

TEST(Shortcuts, ClassicShortcutTexts)
{
    struct Case {
        const char* Text;
        QKeySequence Expected;
    };
    // A plus sign both joins the parts and can be the key itself. "Ctrl++" is therefore Ctrl with
    // the plus key, while "Ctrl+" lacks a key and "Ctrl++F2" and "+F2" have a plus too many. Text
    // that cannot be read gives an empty sequence, never a partial one. "Ctrl+Enter" means the
    // main Enter, Key_Return.
    const Case cases[] = {
        { "F2", QKeySequence(Qt::Key_F2) },
        { "F10", QKeySequence(Qt::Key_F10) },
        { "Ctrl+Alt+V", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V) },
        { "Ctrl+Alt+F4", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F4) },
        { "Shift+F10", QKeySequence(Qt::SHIFT | Qt::Key_F10) },
        { "Ctrl+F2", QKeySequence(Qt::CTRL | Qt::Key_F2) },
        { "Ctrl+Del", QKeySequence(Qt::CTRL | Qt::Key_Delete) },
        { "Esc", QKeySequence(Qt::Key_Escape) },
        { "PgDn", QKeySequence(Qt::Key_PageDown) },
        { "Ctrl+Enter", QKeySequence(Qt::CTRL | Qt::Key_Return) },
        { "Ctrl++", QKeySequence(Qt::CTRL | Qt::Key_Plus) },
        { "+", QKeySequence(Qt::Key_Plus) },
        { "Ctrl+", QKeySequence() },
        { "Ctrl++F2", QKeySequence() },
        { "+F2", QKeySequence() },
        { "Blah", QKeySequence() },
        { "", QKeySequence() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    EXPECT_EQ(ShortCut(Qt::Key_F4), QKeySequence(Qt::Key_F4));
    // Key and modifiers are passed separately and must combine into the same sequence that the
    // text form gives.
    EXPECT_EQ(ShortCut(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
}

TEST(Shortcuts, ActionsFireFromTheirKeysWhereverTheFocusIsWhileEnabled)
{
    FormWithFields form;
    int incluir = 0, vendas = 0;
    // The name makes the action findable among the form's children, the long text becomes its tool
    // tip, and the last argument its category; all three are checked at the end.
    QAction* actIncluir = NewAction(
        &form, QStringLiteral("ActIncluir"), QStringLiteral("F2 - &Incluir"), Qt::Key_F2, [&] { ++incluir; },
        QStringLiteral("Incluir um novo registro no banco de dados"), QStringLiteral("Botoes"));
    NewAction(&form, QStringLiteral("ActVendas"), QStringLiteral("Vendas"),
        TextToShortCut(QStringLiteral("Ctrl+Alt+V")), [&] { ++vendas; });
    ASSERT_TRUE(ShowAndActivate(&form));

    form.EdtNome->setFocus();
    PressKey(nullptr, Qt::Key_F2);
    form.GridDados->setFocus();
    PressKey(nullptr, Qt::Key_F2);
    PressKey(nullptr, Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    // F2 was pressed once from an edit and once from the grid, and both must count.
    EXPECT_EQ(incluir, 2);
    EXPECT_EQ(vendas, 1);
    // Plain V is typing, not the shortcut.
    form.EdtNome->setFocus();
    PressKey(nullptr, Qt::Key_V);
    EXPECT_EQ(vendas, 1);

    actIncluir->setEnabled(false);
    PressKey(nullptr, Qt::Key_F2);
    // Still 2: a disabled action ignores its key.
    EXPECT_EQ(incluir, 2);

    EXPECT_EQ(form.findChild<QAction*>(QStringLiteral("ActIncluir")), actIncluir);
    EXPECT_EQ(actIncluir->toolTip(), QStringLiteral("Incluir um novo registro no banco de dados"));
    EXPECT_EQ(ActionCategory(actIncluir), QStringLiteral("Botoes"));
}

TEST(WaitWindow, ShowsBorderlessWithItsTextPaintedAtOnce)
{
    TWaitWindow wait(QStringLiteral("Aguarde... verificando situação da ECF!"));
    wait.SetSize(550, 150);
    // The text colour comes first and the background second, as the pixel checks below show.
    wait.SetColors(Qt::white, QColor(192, 192, 192));
    wait.SetFont(14, true);
    wait.ShowNow();

    EXPECT_TRUE(wait.isVisible());
    EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(wait.size(), QSize(550, 150));
    // What is on screen right after ShowNow, before any further event processing.
    const QImage shot = wait.grab().toImage();
    // A point near the corner lies outside the text, so it shows the plain background.
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(192, 192, 192));
    bool textPainted = false;
    // Smoothed letter edges are blends of text and background, so the search looks for a single
    // pixel of pure white and stops at the first one.
    for (int y = 0; y < shot.height() && !textPainted; ++y)
        for (int x = 0; x < shot.width() && !textPainted; ++x)
            textPainted = QColor(shot.pixel(x, y)) == QColor(Qt::white);
    EXPECT_TRUE(textPainted);

    wait.SetText(QStringLiteral("Aguarde..."));
    EXPECT_EQ(wait.Panel()->text(), QStringLiteral("Aguarde..."));
    // Changing the text must leave the font set earlier in place.
    EXPECT_TRUE(wait.Panel()->font().bold());
}

} // namespace

namespace {

// A dialog whose fields handle Enter themselves, and whose buttons are no default buttons: only
// the program-wide rule presses them.
struct FormWithButtons : QDialog {
    // BtnPadrao is the only enabled auto-default push button, so it is the one the dialog presses
    // for Enter in a field. The others give the tests buttons that the dialog would not press by
    // itself.
    FormWithButtons()
    {
        auto* layout = new QVBoxLayout(this);
        EdtValor = new QLineEdit(this);
        BtnConfirmar = new QPushButton(QStringLiteral("Confirmar"), this);
        BtnConfirmar->setAutoDefault(false);
        BtnPadrao = new QPushButton(QStringLiteral("Padrão"), this);
        BtnPadrao->setAutoDefault(true);
        BtnDesligado = new QPushButton(QStringLiteral("Desligado"), this);
        BtnDesligado->setAutoDefault(false);
        BtnDesligado->setEnabled(false);
        BtnFerramenta = new QToolButton(this);
        // A QToolButton takes the focus by Tab only; this lets a click give it the focus as well.
        BtnFerramenta->setFocusPolicy(Qt::StrongFocus);
        // The list type is spelled out because the pointers have different types and could not be
        // deduced as one.
        for (QWidget* w :
            std::initializer_list<QWidget*> { EdtValor, BtnConfirmar, BtnPadrao, BtnDesligado, BtnFerramenta })
            layout->addWidget(w);
        // The handler keeps the button and reads its text at the moment of the click, so the tool
        // button's text may be set after connecting. Clicks then lists the pressed buttons in
        // order, and a double press shows as two entries.
        for (QAbstractButton* b :
            std::initializer_list<QAbstractButton*> { BtnConfirmar, BtnPadrao, BtnDesligado, BtnFerramenta })
            connect(b, &QAbstractButton::clicked, this, [this, b] { Clicks << b->text(); });
        BtnFerramenta->setText(QStringLiteral("Ferramenta"));
    }
    QLineEdit* EdtValor;
    QPushButton *BtnConfirmar, *BtnPadrao, *BtnDesligado;
    QToolButton* BtnFerramenta;
    QStringList Clicks;
};

} // namespace

TEST(EnterAsTab, EnterPressesAFocusedButtonOnceInEveryWindow)
{
    FormWithButtons form;
    ASSERT_TRUE(ShowAndActivate(&form));
    // The toolkit alone gives Enter on a button that is no default button to the dialog's
    // default button: the cashier on "Confirmar" would press another one.
    form.BtnConfirmar->setFocus();
    PressKey(nullptr, Qt::Key_Return);
    EXPECT_EQ(form.Clicks, QStringList({ "Padrão" }));

    // Takes no window, so it holds for the whole program. It comes after the check above, which
    // needs the toolkit's own behaviour.
    TEnterAsTab::PressButtonsOnEnter();
    struct Case {
        QAbstractButton* Button;
        Qt::Key Key;
        QStringList Clicks;
    };
    const Case cases[] = {
        { form.BtnConfirmar, Qt::Key_Return, { "Confirmar" } },
        { form.BtnConfirmar, Qt::Key_Enter, { "Confirmar" } }, // the keypad's
        { form.BtnPadrao, Qt::Key_Return, { "Padrão" } }, // once, not once more by the dialog
        { form.BtnFerramenta, Qt::Key_Return, { "Ferramenta" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button->text().toStdString());
        // Emptied for each case, so the comparison covers exactly one key press.
        form.Clicks.clear();
        c.Button->setFocus();
        PressKey(nullptr, c.Key);
        EXPECT_EQ(form.Clicks, c.Clicks);
        // Enter on a button must not also accept or close the dialog.
        EXPECT_TRUE(form.isVisible());
    }
    // A modified Enter, and Enter in a field, press nothing.
    form.Clicks.clear();
    form.BtnConfirmar->setFocus();
    PressKey(nullptr, Qt::Key_Return, Qt::ControlModifier);
    form.EdtValor->setFocus();
    PressKey(nullptr, Qt::Key_Return);
    // The single entry comes from Enter in the field. Had Ctrl+Enter pressed the focused button,
    // "Confirmar" would stand before it.
    EXPECT_EQ(form.Clicks, QStringList({ "Padrão" })) << "Enter in a field is the dialog's default button's";
}

TEST(FocusReturn, TheWindowThatOpenedADialogGetsTheKeysBackOnItsControl)
{
    TFocusReturn::Install();
    FormWithButtons owner;
    ASSERT_TRUE(ShowAndActivate(&owner));
    owner.BtnFerramenta->setFocus();

    struct Case {
        const char* Name;
        // What the owner does while the dialog is up (the caller's code after a refusal).
        std::function<void()> WhileOpen;
        // The control of the owner that must hold the focus once the dialog is gone.
        QWidget* Expected;
    };
    const Case cases[] = {
        { "back where it was", [] {}, owner.BtnFerramenta },
        { "where the owner put it meanwhile", [&owner] { owner.EdtValor->setFocus(); }, owner.EdtValor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QDialog dialog(&owner);
        auto* campo = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(campo);
        QWidget* ativa = nullptr;
        TModalDriver driver;
        // Has to be registered before exec(), which blocks; the steps run inside the dialog's own
        // event loop and end by accepting it, so that exec() returns.
        driver.OnNextModal([&](QWidget* w) {
            // A change of active window arrives through events, so some rounds are processed
            // before it is read.
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            ativa = QApplication::activeWindow();
            // The owner is not the active window at this point. Qt remembers the control chosen
            // with setFocus and gives it the keys when the window becomes active again.
            c.WhileOpen();
            static_cast<QDialog*>(w)->accept();
        });
        dialog.exec();
        EXPECT_EQ(ativa, &dialog) << "an opened dialog takes the keys";
        // The return of the keys also needs events, now that the dialog's own loop has ended.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        EXPECT_EQ(QApplication::focusWidget(), c.Expected);
    }
}

TEST(FocusReturn, WhenTheOpenerClosedMeanwhileTheKeysGoToTheWindowStillUp)
{
    TFocusReturn::Install();
    FormWithButtons owner;
    ASSERT_TRUE(ShowAndActivate(&owner));
    auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    // A dialog as the program opens one from the owner's code: modal, owned by none, the keys
    // taken while it is up.
    QStringList keysWhileOpen;
    // Opens a dialog without a parent, notes which window holds the keys once things have settled,
    // and accepts it. Having no parent, the dialog itself does not tell where the keys should go
    // back to.
    auto exec = [&keysWhileOpen, &settle](const char* name) {
        QDialog dialog;
        dialog.setObjectName(QLatin1String(name));
        auto* campo = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(campo);
        TModalDriver driver;
        driver.OnNextModal([&](QWidget* w) {
            settle();
            QWidget* active = QApplication::activeWindow();
            // There may be no active window at all; noting "(none)" then makes the list differ
            // from the expected names instead of reading through a null pointer.
            keysWhileOpen << (active ? active->objectName() : QStringLiteral("(none)"));
            static_cast<QDialog*>(w)->accept();
        });
        // No events are processed after this, so a second exec in the same case starts before the
        // keys have gone back to the owner.
        dialog.exec();
    };

    struct Case {
        const char* Name;
        std::function<void()> Steps;
        // Names of the windows that held the keys, one for each dialog in the order they were
        // opened.
        QStringList KeysWhileOpen;
    };
    const Case cases[] = {
        // The register opened, then its word of success: no event between the two.
        { "a message right after a window",
            [&] {
                exec("Janela");
                exec("Mensagem");
            },
            { "Janela", "Mensagem" } },
        { "two questions in a row",
            [&] {
                exec("Valor");
                exec("Motivo");
            },
            { "Valor", "Motivo" } },
        // The start-up's wait window went just before the login opened.
        { "opened when the window with the keys had just gone",
            [&] {
                auto* aguarde = new QWidget(nullptr, Qt::Window);
                ASSERT_TRUE(ShowAndActivate(aguarde));
                // Deleted at once and not with deleteLater, so the window that had the keys is
                // already gone when the next dialog opens.
                delete aguarde;
                exec("Login");
            },
            { "Login" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        owner.BtnFerramenta->setFocus();
        keysWhileOpen.clear();
        c.Steps();
        // Only after the last dialog is the owner given time to get the keys back, on the control
        // it had before the steps.
        settle();
        EXPECT_EQ(keysWhileOpen, c.KeysWhileOpen);
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        EXPECT_EQ(QApplication::focusWidget(), owner.BtnFerramenta);
        // Makes the owner active again, so the next case starts from the same state whatever this
        // one left.
        ASSERT_TRUE(ShowAndActivate(&owner));
    }
}

// Any window of the program, not only the ones that mark themselves, shows its focused control
// from the moment it opens: the control drawn with the keys differs from the same control without
// them, before any Tab.
TEST(FocusReturn, EveryWindowShowsItsFocusedControlFromTheStart)
{
    TFocusReturn::Install();
    for (int vez = 0; vez < 2; ++vez) { // shown again: showing clears the mark, which comes back
        SCOPED_TRACE(vez);
        QDialog janela;
        auto* campo = new QLineEdit(&janela);
        auto* opcao = new QCheckBox(QStringLiteral("Imprimir o comprovante"), &janela);
        auto* layout = new QVBoxLayout(&janela);
        layout->addWidget(campo);
        layout->addWidget(opcao);
        // The check box comes second in the layout, so the focus is there because it was asked
        // for, not because it is the first control.
        opcao->setFocus();
        ASSERT_TRUE(ShowAndActivate(&janela));
        if (vez == 1) {
            janela.hide();
            ASSERT_TRUE(ShowAndActivate(&janela));
        }
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        // Fatal, because comparing the two pictures means something only if the check box has the
        // focus in the first.
        ASSERT_EQ(QApplication::focusWidget(), opcao);
        const QImage com = opcao->grab().toImage();
        // Moving the focus to the edit is the only change between the two pictures, so any
        // difference comes from how the focus is drawn.
        campo->setFocus();
        const QImage sem = opcao->grab().toImage();
        EXPECT_NE(com, sem);
    }
}

TEST(AmountValidator, OnlyWhatCanBePartOfAnAmount)
{
    struct Case {
        const char* Text;
        // Passed to the validator; it allows a minus sign in front and nothing more.
        bool Sign;
        QValidator::State Expected;
    };
    // Empty text and surrounding spaces are acceptable. Even with the sign allowed, a minus at the
    // end, a double minus and a plus are refused. "1e3" is refused although it reads as a number
    // in other notations.
    const Case cases[] = {
        { "", false, QValidator::Acceptable },
        { "12", false, QValidator::Acceptable },
        { "1.234,56", false, QValidator::Acceptable },
        { " 50,00 ", false, QValidator::Acceptable },
        { "12a", false, QValidator::Invalid },
        { "R$ 5", false, QValidator::Invalid },
        { "1e3", false, QValidator::Invalid },
        { "-5", false, QValidator::Invalid },
        { "-5,00", true, QValidator::Acceptable },
        { "5-", true, QValidator::Invalid },
        { "--5", true, QValidator::Invalid },
        { "+5", true, QValidator::Invalid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TAmountValidator v(c.Sign);
        // validate takes the text and the position by reference, so both have to be variables.
        QString t = QString::fromUtf8(c.Text);
        int pos = 0;
        EXPECT_EQ(v.validate(t, pos), c.Expected);
    }

    // Typed into a field: the refused characters never reach it.
    QLineEdit campo;
    TAmountValidator::Attach(&campo);
    campo.show();
    TypeText(&campo, "1x2,y50");
    // From "1x2,y50" the x and the y are dropped one by one as they are typed, and the rest goes
    // on to form 12,50.
    EXPECT_EQ(campo.text(), QStringLiteral("12,50"));
}
