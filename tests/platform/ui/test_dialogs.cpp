// The message dialog service: caption table and translated switch, the classic entry points, the
// scripted responder, and the QMessageBox presenter driven through the modal helper.
#include "platform/ui/Actions.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/GTestUi.h"
#include "platform/ui/MessageBoxPresenter.h"
#include "platform/ui/PlatformTranslation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Every test starts and ends with the toolkit's captions and a known application title.
class DialogsTest : public ::testing::Test {
protected:
    // The tests reach one shared Dialogs() service, so a switch or title left by one test would
    // show up in the next one's captions.
    void SetUp() override
    {
        Dialogs().SetTranslated(false);
        Dialogs().SetApplicationTitle(QStringLiteral("Tivenco"));
    }
    void TearDown() override
    {
        // The title is emptied too, so code that runs after this fixture does not see the test
        // title.
        Dialogs().SetTranslated(false);
        Dialogs().SetApplicationTitle(QString());
    }
};

// Collects the helpers' failure reports instead of failing the test, for the tests of the
// helpers themselves.
class CapturedFailures {
public:
    // The handler captures this, so the object has to outlive every helper that may still report.
    // The tests declare it before the responder or driver, and destruction in reverse order does
    // the rest.
    CapturedFailures()
    {
        SetUiTestFailureHandler([this](const QString& m) { Messages << m; });
    }
    ~CapturedFailures()
    {
        // This installs a handler that reports through gtest instead of putting back the one found
        // at construction, so use one object at a time: the end of a nested one would also stop
        // the outer one's collecting.
        SetUiTestFailureHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
    }
    // Messages are kept in order of arrival, and the tests index them by that order.
    QStringList Messages;
};

// Before is the caption expected with the translated switch off, After the one with it on.
struct CaptionCase {
    TMsgDlgType Kind;
    const char* Before;
    const char* After;
};

TEST_F(DialogsTest, KindCaptionsFollowTheTranslatedSwitchAndCallerCaptionsStay)
{
    // Portuguese either way: before the switch a title of each kind's own, after it the classic
    // translation's, but a warning is titled as one either way.
    const CaptionCase cases[] = {
        { mtInformation, "Informação", "Informação" },
        { mtWarning, "Aviso", "Aviso" },
        { mtError, "Erro", "Erro" },
        { mtConfirmation, "Confirmação", "Confirme" },
        { mtCustom, "Tivenco", "Tivenco" },
    };
    for (bool translated : { false, true }) {
        Dialogs().SetTranslated(translated);
        for (const CaptionCase& c : cases) {
            // A fresh responder for each case starts with no records, so index 0 is always the
            // call without a caption and index 1 the call with one.
            TScriptedDialogs script;
            script.ExpectKind(c.Kind).ExpectKind(c.Kind);
            Dialogs().Execute(c.Kind, QStringLiteral("texto"), { mbOK });
            Dialogs().Execute(c.Kind, QStringLiteral("texto"), { mbOK }, {}, QStringLiteral("Cadastro de Clientes"));
            // An ASSERT, because the lines below index the records and must not run when a dialog
            // is missing.
            ASSERT_EQ(script.Records().size(), 2);
            // For mtConfirmation this expects "Confirmação" with the switch off and "Confirme"
            // with it on. mtCustom has no title of its own and shows the application title set in
            // SetUp.
            EXPECT_EQ(script.Records()[0].Caption, QString::fromUtf8(translated ? c.After : c.Before))
                << "kind " << c.Kind << " translated " << translated;
            EXPECT_EQ(script.Records()[1].Caption, QStringLiteral("Cadastro de Clientes"));
        }
    }
}

TEST_F(DialogsTest, ButtonCaptionsBeforeAndAfterTheSwitch)
{
    TScriptedDialogs script;
    // Each answer has to be a button of the box it meets, otherwise the responder reports a
    // failure: mbNo suits the two Yes/No boxes, mbCancel the OK/Cancel one.
    script.ExpectKind(mtConfirmation, mbNo).ExpectKind(mtConfirmation, mbNo).ExpectKind(mtConfirmation, mbCancel);

    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbYesNo);
    // The switch is thrown between two identical questions, so any difference between records 0
    // and 1 comes from the switch alone.
    Dialogs().SetTranslated(true);
    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbYesNo);
    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbOKCancel);

    ASSERT_EQ(script.Records().size(), 3);
    // A record holds the captions as they were when its dialog was shown, so the later switch does
    // not alter this one. The toolkit's captions carry the & that marks the shortcut letter; the
    // switch's own do not.
    EXPECT_EQ(script.Records()[0].ButtonCaptions, (QStringList { QStringLiteral("&Yes"), QStringLiteral("&No") }));
    EXPECT_EQ(script.Records()[1].ButtonCaptions, (QStringList { QStringLiteral("Sim"), QStringLiteral("Não") }));
    // Only Yes and No have Portuguese captions of their own.
    EXPECT_EQ(script.Records()[2].ButtonCaptions, (QStringList { QStringLiteral("OK"), QStringLiteral("Cancel") }));
}

// With the toolkit's Portuguese translation loaded (the program loads it at start-up), its own
// texts are Portuguese: the standard buttons of the input and file dialogs, and the message
// dialogs' captions before the switch; the switch's own captions stay.
TEST_F(DialogsTest, TheToolkitsOwnTextsFollowItsPortugueseTranslation)
{
    // The rest of the test has no meaning without the translation, so a failed load ends it here.
    ASSERT_TRUE(InstallPlatformTranslation()) << "the toolkit's translations: scripts/install-deps";
    struct TRemove {
        // The guard takes the translation out again even when an ASSERT below returns early. On a
        // normal run the removal is called twice, once by the test itself and once here.
        ~TRemove() { RemovePlatformTranslation(); }
    } remove;
    // The box is built after the translation is installed, so its standard buttons take their text
    // from it.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));

    TScriptedDialogs script;
    script.ExpectKind(mtConfirmation, mbCancel).ExpectKind(mtConfirmation, mbNo).ExpectKind(mtConfirmation, mbNo);
    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbOKCancel);
    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbYesNo);
    Dialogs().SetTranslated(true);
    MessageDlg(QStringLiteral("Confirma?"), mtConfirmation, mbYesNo);
    ASSERT_EQ(script.Records().size(), 3);
    EXPECT_EQ(script.Records()[0].ButtonCaptions, (QStringList { QStringLiteral("OK"), QStringLiteral("Cancelar") }));
    EXPECT_EQ(script.Records()[1].ButtonCaptions, (QStringList { QStringLiteral("&Sim"), QString::fromUtf8("&Não") }));
    // With both sources present the switch wins for Yes and No: "Sim" without the &, where the
    // toolkit's translation gave "&Sim".
    EXPECT_EQ(script.Records()[2].ButtonCaptions, (QStringList { QStringLiteral("Sim"), QString::fromUtf8("Não") }));
    // Titles are the system's own, whatever the toolkit's language.
    EXPECT_EQ(script.Records()[0].Caption, QString::fromUtf8("Confirmação"));

    RemovePlatformTranslation();
    // The switch is still on here, but Cancel has no caption under it and comes from the toolkit,
    // which is back to English. The caption is therefore looked up on each call and not remembered
    // from the earlier dialogs.
    EXPECT_EQ(Dialogs().ButtonCaption(mbCancel), QStringLiteral("Cancel"));
}

TEST_F(DialogsTest, ScriptedResponderAnswersAConfirmationAndRecordsIt)
{
    Dialogs().SetTranslated(true);
    TScriptedDialogs script;
    // Two steps with the same kind and text are used in the order they were added, so the same
    // question gets Yes first and No second.
    script.Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbYes)
        .Expect(mtConfirmation, QStringLiteral("Confirma a exclusão deste registro?"), mbNo);

    // Confirm turns the chosen button into a bool: Yes gives true, No gives false.
    EXPECT_TRUE(Dialogs().Confirm(QStringLiteral("Confirma a exclusão deste registro?")));
    EXPECT_FALSE(Dialogs().Confirm(QStringLiteral("Confirma a exclusão deste registro?")));

    ASSERT_EQ(script.Records().size(), 2);
    const TDialogRecord& r = script.Records()[0];
    EXPECT_EQ(r.Kind, mtConfirmation);
    EXPECT_EQ(r.Caption, QStringLiteral("Confirme"));
    EXPECT_EQ(r.Text, QStringLiteral("Confirma a exclusão deste registro?"));
    EXPECT_EQ(r.Buttons, (QList<TMsgDlgBtn> { mbYes, mbNo }));
    // No default was passed, so the Yes button is the default.
    EXPECT_EQ(r.DefaultButton, mbYes);
    EXPECT_EQ(r.Answer, mbYes);
    // Expected is true when a step of the script matched the dialog.
    EXPECT_TRUE(r.Expected);
    EXPECT_EQ(script.Records()[1].Answer, mbNo);
    // Pending counts the steps not yet used; zero means both questions were asked.
    EXPECT_EQ(script.Pending(), 0);
}

TEST_F(DialogsTest, ConfirmVariantsAndDefaultButton)
{
    TScriptedDialogs script;
    // One step for each Confirm below, in the same order. OK and Yes must come back as true,
    // Cancel and No as false.
    script.ExpectKind(mtConfirmation, mbOK)
        .ExpectKind(mtConfirmation, mbCancel)
        .ExpectKind(mtConfirmation, mbNo)
        .ExpectKind(mtConfirmation, mbYes);

    EXPECT_TRUE(Dialogs().Confirm(QStringLiteral("Gravar?"), TDialogs::cbOKCancel));
    // The third argument names the default button and the fourth, when given, replaces the
    // caption.
    EXPECT_FALSE(Dialogs().Confirm(QStringLiteral("Gravar?"), TDialogs::cbOKCancel, mbCancel));
    EXPECT_FALSE(Dialogs().Confirm(QStringLiteral("Excluir?"), TDialogs::cbYesNo, mbNo, QStringLiteral("Atenção")));
    // A default that is not among the buttons falls back to Yes.
    EXPECT_TRUE(Dialogs().Confirm(QStringLiteral("Excluir?"), TDialogs::cbYesNo, mbOK));

    ASSERT_EQ(script.Records().size(), 4);
    EXPECT_EQ(script.Records()[0].Buttons, (QList<TMsgDlgBtn> { mbOK, mbCancel }));
    EXPECT_EQ(script.Records()[0].DefaultButton, mbOK);
    // Esc stands for Cancel where the box has that button; in the Yes/No box further down it
    // stands for No.
    EXPECT_EQ(script.Records()[0].EscapeButton, mbCancel);
    EXPECT_EQ(script.Records()[1].DefaultButton, mbCancel);
    EXPECT_EQ(script.Records()[2].DefaultButton, mbNo);
    EXPECT_EQ(script.Records()[2].EscapeButton, mbNo);
    EXPECT_EQ(script.Records()[2].Caption, QStringLiteral("Atenção"));
    EXPECT_EQ(script.Records()[3].DefaultButton, mbYes);
}

TEST_F(DialogsTest, ClassicEntryPoints)
{
    TScriptedDialogs script;
    script.Expect(mtCustom, QStringLiteral("ECF Sem papel. Verifique!"))
        .Expect(mtWarning, QStringLiteral("Usuário Desativado. verifique!!!"))
        .Expect(mtError, QStringLiteral("Erro ao informar o número do pedido"))
        .Expect(mtInformation, QStringLiteral("Pronto"))
        .Expect(mtConfirmation, QStringLiteral("Continuar?"), mbNo);

    // ShowMessage is shown as mtCustom with a single OK button, so its caption is the application
    // title.
    ShowMessage(QStringLiteral("ECF Sem papel. Verifique!"));
    // MessageDlg returns the modal result that belongs to the button, mbOK giving mrOK's value
    // mrOk, and not the button itself.
    EXPECT_EQ(MessageDlg(QStringLiteral("Usuário Desativado. verifique!!!"), mtWarning, { mbOK }), mrOk);
    Dialogs().Error(QStringLiteral("Erro ao informar o número do pedido"));
    Dialogs().Information(QStringLiteral("Pronto"));
    EXPECT_EQ(MessageDlg(QStringLiteral("Continuar?"), mtConfirmation, mbYesNoCancel, 0, mbNo), mrNo);

    ASSERT_EQ(script.Records().size(), 5);
    EXPECT_EQ(script.Records()[0].Caption, QStringLiteral("Tivenco"));
    EXPECT_EQ(script.Records()[0].Buttons, (QList<TMsgDlgBtn> { mbOK }));
    EXPECT_EQ(script.Records()[1].Caption, QStringLiteral("Aviso"));
    EXPECT_EQ(script.Records()[4].Buttons, (QList<TMsgDlgBtn> { mbYes, mbNo, mbCancel }));
    EXPECT_EQ(script.Records()[4].DefaultButton, mbNo);
    // With both No and Cancel present Esc takes Cancel, even though No is the default: the two
    // choices are independent.
    EXPECT_EQ(script.Records()[4].EscapeButton, mbCancel);
}

TEST_F(DialogsTest, ApplicationMessageBoxReadsItsFlags)
{
    // Flags go in; Kind, Buttons, Default and Escape are what the record must show. Answer is the
    // button the script presses and Result the ID code the call must return for it. An empty
    // Escape means the box has no Esc button.
    struct Case {
        int Flags;
        TMsgDlgType Kind;
        QList<TMsgDlgBtn> Buttons;
        TMsgDlgBtn Default;
        std::optional<TMsgDlgBtn> Escape;
        TMsgDlgBtn Answer;
        int Result;
    };
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 pick the default by position: the second of Yes/No is No,
    // the third of Yes/No/Cancel is Cancel. Retry/Cancel has no third button, so the last row
    // falls back to the first, Retry. A lone OK also serves as the Esc button, while Yes/No and
    // Abort/Retry/Ignore have none, unlike MessageDlg, where No takes that part.
    const Case cases[] = {
        { MB_YESNO + MB_ICONQUESTION, mtConfirmation, { mbYes, mbNo }, mbYes, std::nullopt, mbYes, IDYES },
        { MB_YESNO + MB_ICONQUESTION + MB_DEFBUTTON2, mtConfirmation, { mbYes, mbNo }, mbNo, std::nullopt, mbNo, IDNO },
        { MB_OK + MB_ICONERROR, mtError, { mbOK }, mbOK, mbOK, mbOK, IDOK },
        { MB_OKCANCEL + MB_ICONWARNING, mtWarning, { mbOK, mbCancel }, mbOK, mbCancel, mbCancel, IDCANCEL },
        { MB_YESNOCANCEL + MB_ICONINFORMATION + MB_DEFBUTTON3, mtInformation, { mbYes, mbNo, mbCancel }, mbCancel,
            mbCancel, mbYes, IDYES },
        { MB_ABORTRETRYIGNORE, mtCustom, { mbAbort, mbRetry, mbIgnore }, mbAbort, std::nullopt, mbRetry, IDRETRY },
        { MB_RETRYCANCEL + MB_DEFBUTTON3, mtCustom, { mbRetry, mbCancel }, mbRetry, mbCancel, mbCancel, IDCANCEL },
    };
    // The switch is on, yet the caption passed by the caller must stay "Confirmação" and not
    // become "Confirme".
    Dialogs().SetTranslated(true);
    for (const Case& c : cases) {
        // Made anew for each row, so the single record checked belongs to this row's flags.
        TScriptedDialogs script;
        script.ExpectKind(c.Kind, c.Answer);
        EXPECT_EQ(ApplicationMessageBox(QStringLiteral("Texto"), QStringLiteral("Confirmação"), c.Flags), c.Result)
            << "flags " << c.Flags;
        ASSERT_EQ(script.Records().size(), 1);
        const TDialogRecord& r = script.Records()[0];
        EXPECT_EQ(r.Caption, QStringLiteral("Confirmação"));
        EXPECT_EQ(r.Buttons, c.Buttons) << "flags " << c.Flags;
        EXPECT_EQ(r.DefaultButton, c.Default) << "flags " << c.Flags;
        EXPECT_EQ(r.EscapeButton, c.Escape) << "flags " << c.Flags;
    }

    // An empty caption does not give an untitled box or the kind's "Erro": the application title
    // is used.
    TScriptedDialogs script;
    script.ExpectKind(mtError);
    ApplicationMessageBox(QStringLiteral("Falhou"), QString(), MB_ICONERROR);
    EXPECT_EQ(script.Last().Caption, QStringLiteral("Tivenco"));
}

TEST_F(DialogsTest, ScriptedResponderFailsOnWhatTheScriptDidNotSay)
{
    // Declared outside the inner block because the responder reports its unused steps from its
    // destructor, and the handler must still be collecting then.
    CapturedFailures failures;
    {
        TScriptedDialogs script;
        script.Expect(mtWarning, QStringLiteral("Aviso A"));

        // Nothing expected of this kind: a failure, answered with the Esc button, the step kept.
        EXPECT_EQ(MessageDlg(QStringLiteral("Apagar?"), mtConfirmation, mbYesNo), mrNo);
        ASSERT_EQ(failures.Messages.size(), 1);
        EXPECT_TRUE(failures.Messages[0].contains(QStringLiteral("Apagar?")));
        // The mismatched question did not use up the "Aviso A" step, which is still waiting.
        EXPECT_EQ(script.Pending(), 1);
        // A dialog the script did not foresee is recorded as well, marked as not expected.
        EXPECT_FALSE(script.Records()[0].Expected);

        // Expected dialog, but the script's answer is not one of its buttons.
        script.Expect(mtConfirmation, QStringLiteral("Gravar?"), mbYes);
        // This matches the step kept from before, so the failure count stays at one.
        Dialogs().Warning(QStringLiteral("Aviso A"));
        EXPECT_EQ(failures.Messages.size(), 1);
        // The step matches by kind and text, but its mbYes is not an OK/Cancel button. The
        // responder reports it and falls back to the Esc button, hence mrCancel.
        EXPECT_EQ(MessageDlg(QStringLiteral("Gravar?"), mtConfirmation, mbOKCancel), mrCancel);
        EXPECT_EQ(failures.Messages.size(), 2);

        // Past the end of the script.
        ShowMessage(QStringLiteral("Sobrou"));
        EXPECT_EQ(failures.Messages.size(), 3);
        // A box without an Esc button gives up rather than answer Yes to a retry for ever.
        EXPECT_EQ(Dialogs().MessageBox(QStringLiteral("Tentar de novo?"), QString(), MB_YESNO), IDNO);
        EXPECT_EQ(failures.Messages.size(), 4);

        // Left unused on purpose, to be reported when the block ends.
        script.ExpectContaining(mtError, QStringLiteral("nunca"));
    }
    // An expected dialog that never came is reported when the responder goes away.
    ASSERT_EQ(failures.Messages.size(), 5);
    // The five messages in order: the unforeseen question, the answer without a button, the dialog
    // past the end, the box without Esc, and this unused step.
    EXPECT_TRUE(failures.Messages[4].contains(QStringLiteral("never shown")));
}

TEST_F(DialogsTest, ResponderRestoresThePreviousPresenter)
{
    // Compared with whatever presenter was installed at the start, so the test does not depend on
    // which one that is.
    IDialogPresenter* before = Dialogs().Presenter();
    {
        TScriptedDialogs outer;
        {
            // A responder installs itself when built and puts back the one it found when
            // destroyed. Nested responders must therefore go in reverse order of creation, as
            // block scope ensures.
            TScriptedDialogs inner;
            EXPECT_EQ(Dialogs().Presenter(), &inner);
        }
        EXPECT_EQ(Dialogs().Presenter(), &outer);
    }
    EXPECT_EQ(Dialogs().Presenter(), before);
}

// Headless, a dialog nobody scripted fails the test and is answered as if closed.
TEST_F(DialogsTest, UnansweredDialogOffscreenFailsInsteadOfWaiting)
{
    CapturedFailures failures;
    // No responder is installed, so the question reaches the default presenter. It must return at
    // once with the Esc button's result, since nobody could click and the run would hang.
    EXPECT_EQ(MessageDlg(QStringLiteral("Gravar?"), mtConfirmation, mbYesNoCancel), mrCancel);
    ASSERT_EQ(failures.Messages.size(), 1);
    EXPECT_TRUE(failures.Messages[0].contains(QStringLiteral("Gravar?")));
}

// The program's own presenter, a real QMessageBox, answered through the modal helper.
class MessageBoxTest : public DialogsTest {
protected:
    void SetUp() override
    {
        // The base runs first so that the switch and title are set before the presenter is
        // replaced.
        DialogsTest::SetUp();
        // SetPresenter hands back the presenter it replaces, which TearDown needs.
        FPrevious = Dialogs().SetPresenter(&FBoxes);
    }
    void TearDown() override
    {
        // The service holds only a pointer to FBoxes, a member that dies with the fixture, so the
        // previous presenter has to be back before then.
        Dialogs().SetPresenter(FPrevious);
        DialogsTest::TearDown();
    }
    TMessageBoxPresenter FBoxes;
    IDialogPresenter* FPrevious = nullptr;
};

TEST_F(MessageBoxTest, ShowsTheRequestAndAnswersTheButtonClicked)
{
    Dialogs().SetTranslated(true);
    TModalDriver driver;
    QString title, text;
    QStringList buttons;
    QString defaultButton;
    Qt::TextFormat format = Qt::AutoText;
    // The action is registered before the dialog opens because MessageDlg blocks until an answer
    // comes. It runs inside that wait and copies what it sees into the locals, which are checked
    // once the box is gone.
    driver.OnNextModal(QStringLiteral("MessageDialog"), [&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // An ASSERT inside the lambda leaves only the lambda; the test itself carries on.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        for (QAbstractButton* b : box->buttons())
            buttons << b->objectName() + QLatin1Char('=') + b->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->objectName() : QString();
        // The button is found by object name and not by caption, so the click works whatever the
        // language.
        TModalDriver::Click(box, QStringLiteral("No"));
    });

    const int result = MessageDlg(QStringLiteral("Excluir <b>item</b>?"), mtConfirmation, mbYesNo, 0, mbNo);

    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(title, QStringLiteral("Confirme"));
    EXPECT_EQ(text, QStringLiteral("Excluir <b>item</b>?"));
    EXPECT_EQ(format, Qt::PlainText); // operator text is never read as markup
    // Sorted so that the check does not depend on the order in which the box lists its buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList { QStringLiteral("No=Não"), QStringLiteral("Yes=Sim") }));
    EXPECT_EQ(defaultButton, QStringLiteral("No"));
    EXPECT_EQ(driver.Pending(), 0);
}

TEST_F(MessageBoxTest, EscAnswersTheEscapeButton)
{
    TModalDriver driver;
    // Without a window name the action takes whichever modal window comes next.
    driver.OnNextModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
    EXPECT_EQ(
        ApplicationMessageBox(QStringLiteral("Gravar?"), QStringLiteral("Confirmação"), MB_OKCANCEL + MB_ICONQUESTION),
        IDCANCEL);
}

// What the operator sees of a message, drawn: an information under the information icon and its
// title, a warning (a refusal) under the warning icon and a warning's title, before and after the
// Portuguese switch.
TEST_F(MessageBoxTest, TheIconAndTheTitleSayTheKindOfTheMessage)
{
    // One title for each kind is enough here, as these three read the same with the switch on or
    // off.
    struct Caso {
        TMsgDlgType tipo;
        QMessageBox::Icon icone;
        const char* titulo;
    };
    const Caso casos[] = {
        { mtInformation, QMessageBox::Information, "Informação" },
        { mtWarning, QMessageBox::Warning, "Aviso" },
        { mtError, QMessageBox::Critical, "Erro" },
    };
    for (bool traduzido : { false, true }) {
        Dialogs().SetTranslated(traduzido);
        for (const Caso& c : casos) {
            // Adds the kind and the switch state to any failure in this pass, since all passes
            // share the same lines.
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.tipo).arg(traduzido).toStdString());
            TModalDriver driver;
            QString titulo;
            QImage icone;
            driver.OnNextModal(QStringLiteral("MessageDialog"), [&](QWidget* w) {
                // This is the object name QMessageBox itself gives its icon label; the presenter
                // does not set it, so it depends on the toolkit.
                auto* rotulo = w->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
                ASSERT_NE(rotulo, nullptr);
                titulo = w->windowTitle();
                // The image is copied while the box is still open, because the label does not
                // outlive it.
                icone = rotulo->pixmap().toImage();
                TModalDriver::Click(w, QStringLiteral("OK"));
            });
            MessageDlg(QStringLiteral("O pedido 7 é do caixa 002."), c.tipo, { mbOK });
            EXPECT_EQ(driver.Pending(), 0);
            EXPECT_EQ(titulo, QString::fromUtf8(c.titulo));
            // Two null images compare equal, so without this check a box with no icon could pass
            // the comparison below.
            EXPECT_FALSE(icone.isNull());
            // This box is not shown; it only supplies the toolkit's own pixmap for the expected
            // icon.
            QMessageBox modelo;
            modelo.setIcon(c.icone);
            EXPECT_EQ(icone, modelo.iconPixmap().toImage());
        }
    }
}

TEST_F(DialogsTest, ModalDriverClosesAWindowNobodyExpected)
{
    CapturedFailures failures;
    TModalDriver driver(50);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("FrmSurpresa"));
    // exec blocks until the driver closes the window, and Rejected shows that it was closed as
    // refused, not accepted.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    ASSERT_EQ(failures.Messages.size(), 1);
    EXPECT_TRUE(failures.Messages[0].contains(QStringLiteral("FrmSurpresa")));
}

// A window that refuses to close (its reject says no) is still closed when it was not expected.
TEST_F(DialogsTest, ModalDriverClosesAWindowThatRefusesToClose)
{
    // reject is where a QDialog ends on Esc or on a close request. This override only counts the
    // call, so exec goes on and the driver needs another way to end it.
    class Stubborn : public QDialog {
    public:
        void reject() override { ++Refusals; }
        int Refusals = 0;
    };
    CapturedFailures failures;
    TModalDriver driver(50);
    Stubborn dialog;
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(failures.Messages.size(), 1);
}

TEST_F(DialogsTest, ModalDriverChecksTheWindowNameAndReportsUnusedActions)
{
    CapturedFailures failures;
    {
        TModalDriver driver(50);
        // The action would accept the window, so the Rejected result below proves that it did not
        // run on a window of another name.
        driver.OnNextModal(QStringLiteral("FrmEsperada"), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
        // No second window opens, so this action is still waiting when the driver is destroyed.
        driver.OnNextModal([](QWidget*) {});
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("FrmOutra"));
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(failures.Messages.size(), 1);
        EXPECT_TRUE(failures.Messages[0].contains(QStringLiteral("FrmEsperada")));
    }
    // One message for the wrong name and one more from the driver's destructor, which is why the
    // count is taken after its block.
    EXPECT_EQ(failures.Messages.size(), 2);
}

TEST_F(DialogsTest, ModalDriverFollowsAWindowOpenedFromAnother)
{
    TModalDriver driver;
    // It has no steps, so a message dialog appearing here would be reported as a failure.
    TScriptedDialogs script;
    int innerResult = -1;
    // This action opens a second modal window and waits in it, so the driver has to serve the next
    // action while this one is still running.
    driver.OnNextModal(QStringLiteral("FrmExterna"), [&](QWidget* outer) {
        QDialog inner(outer);
        inner.setObjectName(QStringLiteral("FrmInterna"));
        // Returns only after the action for FrmInterna has called done, whose code exec passes on
        // unchanged: mrYes.
        innerResult = inner.exec();
        static_cast<QDialog*>(outer)->accept();
    });
    driver.OnNextModal(QStringLiteral("FrmInterna"), [](QWidget* w) { static_cast<QDialog*>(w)->done(mrYes); });

    QDialog outer;
    outer.setObjectName(QStringLiteral("FrmExterna"));
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_EQ(innerResult, mrYes);
    // Windows are listed in the order they opened, although the inner one closes first.
    EXPECT_EQ(driver.Seen(), (QStringList { QStringLiteral("FrmExterna"), QStringLiteral("FrmInterna") }));
}

} // namespace

namespace {

TEST_F(DialogsTest, ExceptionsReachingAHandlerAreShownAndTheAbortIsSilent)
{
    TScriptedDialogs script;
    script.Expect(mtError, QStringLiteral("Erro ao gravar"));
    // RunGuarded returns false when the function threw and true when it ran to its end. An abort
    // also returns false, but shows nothing.
    EXPECT_FALSE(RunGuarded([] { throw EDatabaseError(QStringLiteral("Erro ao gravar")); }));
    EXPECT_FALSE(RunGuarded([] { Abort(); }));
    EXPECT_TRUE(RunGuarded([] {}));
    // Three guarded calls and one record: neither the abort nor the normal run opened a dialog.
    ASSERT_EQ(script.Records().size(), 1);
    // The kind is mtError, but the box carries the application title and not "Erro".
    EXPECT_EQ(script.Records()[0].Caption, QStringLiteral("Tivenco"));
    EXPECT_EQ(script.Records()[0].Buttons, (QList<TMsgDlgBtn> { mbOK }));

    // An action's handler runs under the same rule.
    QWidget window;
    // The exception must be caught inside the handler's wrapper, because Qt does not support
    // exceptions passing through its signal delivery.
    QAction* action = NewAction(&window, QStringLiteral("ActGravar"), QStringLiteral("Gravar"), QKeySequence(),
        [] { throw EConvertError(QStringLiteral("Valor inválido")); });
    // Steps can be added after earlier ones were used; this one has to be in place before the
    // trigger, which runs the handler directly.
    script.Expect(mtError, QStringLiteral("Valor inválido"));
    action->trigger();
    EXPECT_EQ(script.Pending(), 0);
}

} // namespace
