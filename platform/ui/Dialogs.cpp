/*
 * Turns every kind of message call into one resolved TDialogRequest and reduces the operator's
 * answer to a modal result number. The short helpers go through MakeRequest, which settles
 * captions, button order, default and Esc button; MessageBox starts from the same request and then
 * overrides what its flags demand. Execute hands the finished request to whichever presenter is
 * current and maps the button back through ModalResultOf. The caption switch, the application
 * title and the installed presenter are state of the single TDialogs instance, read afresh for
 * each dialog.
 */
#include "platform/ui/Dialogs.h"

#include "platform/ui/MessageBoxPresenter.h"
#include "platform/ui/UiTestFailure.h"

#include <QGuiApplication>

QList<TMsgDlgBtn> TMsgDlgButtons::List() const
{
    QList<TMsgDlgBtn> list;
    // Walks the enum's numeric range, so the set { mbCancel, mbOK } lists as OK, Cancel. The
    // bounds must remain the first and last enumerators: a button added outside them could be in
    // the set but would not be listed.
    for (int b = mbYes; b <= mbClose; ++b)
        if (Contains(TMsgDlgBtn(b)))
            list << TMsgDlgBtn(b);
    return list;
}

// An explicit table, because the two enums number differently: mbYes is 0 while mrYes is 6. A
// value outside the enum gives mrNone.
int ModalResultOf(TMsgDlgBtn button)
{
    switch (button) {
    case mbYes:
        return mrYes;
    case mbNo:
        return mrNo;
    case mbOK:
        return mrOk;
    case mbCancel:
        return mrCancel;
    case mbAbort:
        return mrAbort;
    case mbRetry:
        return mrRetry;
    case mbIgnore:
        return mrIgnore;
    case mbAll:
        return mrAll;
    case mbNoToAll:
        return mrNoToAll;
    case mbYesToAll:
        return mrYesToAll;
    case mbHelp:
        return mrHelp;
    case mbClose:
        return mrClose;
    }
    return mrNone;
}

TDialogs& TDialogs::Instance()
{
    static TDialogs instance;
    return instance;
}

IDialogPresenter* TDialogs::SetPresenter(IDialogPresenter* presenter)
{
    // Only the pointer is kept, so the caller must keep the presenter alive while it is installed.
    // The returned value may be nullptr, and passing it back later restores the default choice.
    IDialogPresenter* old = FPresenter;
    FPresenter = presenter;
    return old;
}

namespace {
// On the offscreen platform (headless tests) nobody can answer a message box: a dialog that no
// responder takes is a test failure, answered as if closed, instead of a run that never ends.
class TUnattendedPresenter : public IDialogPresenter {
public:
    TMsgDlgBtn Present(const TDialogRequest& r) override
    {
        ReportUiTestFailure(
            QStringLiteral("Dialog shown with nobody to answer it: \"%1\" captioned \"%2\"").arg(r.Text, r.Caption));
        return UnscriptedAnswer(r);
    }
};
} // namespace

IDialogPresenter* TDialogs::Presenter() const
{
    if (FPresenter)
        return FPresenter;
    // Checked after the installed presenter, so a scripted responder still answers on the
    // offscreen platform.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        static TUnattendedPresenter unattended;
        return &unattended;
    }
    static TMessageBoxPresenter messageBox;
    return &messageBox;
}

QString TDialogs::KindCaption(TMsgDlgType kind) const
{
    // Titles are read by Portuguese operators either way: before the switch each kind has its own
    // Portuguese title; after it, the captions the classic translation gave, but a warning keeps
    // its own: a refusal under "Informação" beside a warning icon reads as good news.
    switch (kind) {
    case mtWarning:
        return QStringLiteral("Aviso");
    case mtError:
        return QStringLiteral("Erro");
    case mtInformation:
        return QStringLiteral("Informação");
    case mtConfirmation:
        return FTranslated ? QStringLiteral("Confirme") : QStringLiteral("Confirmação");
    case mtCustom:
        break;
    }
    return ApplicationTitle();
}

QString TDialogs::ButtonCaption(TMsgDlgBtn button) const
{
    // Untranslated: the texts the toolkit gives its standard buttons, in the toolkit's language.
    auto toolkit = [](const char* text) { return QCoreApplication::translate("QPlatformTheme", text); };
    // Only Yes and No depend on the translated switch. The toolkit texts are lookup keys,
    // ampersands included; a key without a loaded translation comes back unchanged.
    switch (button) {
    case mbYes:
        return FTranslated ? QStringLiteral("Sim") : toolkit("&Yes");
    case mbNo:
        return FTranslated ? QStringLiteral("Não") : toolkit("&No");
    case mbOK:
        return toolkit("OK");
    case mbCancel:
        return toolkit("Cancel");
    case mbAbort:
        return toolkit("Abort");
    case mbRetry:
        return toolkit("Retry");
    case mbIgnore:
        return toolkit("Ignore");
    case mbAll:
        return QStringLiteral("&All");
    case mbNoToAll:
        return toolkit("N&o to All");
    case mbYesToAll:
        return toolkit("Yes to &All");
    case mbHelp:
        return toolkit("Help");
    case mbClose:
        return toolkit("Close");
    }
    return {};
}

QString TDialogs::ApplicationTitle() const
{
    if (!FApplicationTitle.isEmpty())
        return FApplicationTitle;
    return QGuiApplication::applicationDisplayName();
}

TDialogRequest TDialogs::MakeRequest(TMsgDlgType kind, const QString& text, TMsgDlgButtons buttons,
    std::optional<TMsgDlgBtn> defaultButton, const QString& caption) const
{
    if (buttons.IsEmpty())
        buttons = { mbOK }; // a dialog nobody can answer would hang the program
    TDialogRequest r;
    r.Kind = kind;
    r.Caption = caption.isEmpty() ? KindCaption(kind) : caption;
    r.Text = text;
    // The set forgets the order the caller wrote, so buttons appear in enum order. The captions
    // are filled from this same list to stay parallel to it.
    r.Buttons = buttons.List();
    for (TMsgDlgBtn b : r.Buttons)
        r.ButtonCaptions << ButtonCaption(b);

    // A requested default that is not among the buttons is ignored: mbNo asked for on OK/Cancel
    // ends as OK. The final first() cannot meet an empty list, since an empty set became OK above.
    if (defaultButton && buttons.Contains(*defaultButton))
        r.DefaultButton = *defaultButton;
    else if (buttons.Contains(mbOK))
        r.DefaultButton = mbOK;
    else if (buttons.Contains(mbYes))
        r.DefaultButton = mbYes;
    else if (buttons.Contains(mbRetry))
        r.DefaultButton = mbRetry;
    else
        r.DefaultButton = r.Buttons.first();

    // Yes/No gives No and a lone OK gives OK; Abort/Retry/Ignore matches nothing, so Esc has no
    // button there.
    for (TMsgDlgBtn b : { mbCancel, mbNo, mbOK, mbClose })
        if (buttons.Contains(b)) {
            r.EscapeButton = b;
            break;
        }
    return r;
}

TMsgDlgBtn UnscriptedAnswer(const TDialogRequest& request)
{
    if (request.EscapeButton)
        return *request.EscapeButton;
    // Reached when Esc has no button, as in a Yes/No message box, which is answered No, or
    // Abort/Retry/Ignore, answered Abort.
    for (TMsgDlgBtn b : { mbCancel, mbNo, mbAbort })
        if (request.Buttons.contains(b))
            return b;
    return request.DefaultButton;
}

int TDialogs::Execute(const TDialogRequest& request)
{
    return ModalResultOf(Presenter()->Present(request));
}

int TDialogs::Execute(TMsgDlgType kind, const QString& text, TMsgDlgButtons buttons,
    std::optional<TMsgDlgBtn> defaultButton, const QString& caption)
{
    return Execute(MakeRequest(kind, text, buttons, defaultButton, caption));
}

void TDialogs::Information(const QString& text, const QString& caption)
{
    Execute(mtInformation, text, { mbOK }, {}, caption);
}

void TDialogs::Warning(const QString& text, const QString& caption)
{
    Execute(mtWarning, text, { mbOK }, {}, caption);
}

void TDialogs::Error(const QString& text, const QString& caption)
{
    Execute(mtError, text, { mbOK }, {}, caption);
}

bool TDialogs::Confirm(
    const QString& text, TConfirmButtons buttons, std::optional<TMsgDlgBtn> defaultButton, const QString& caption)
{
    // Anything but the affirmative button, Esc included, counts as false.
    if (buttons == cbOKCancel)
        return Execute(mtConfirmation, text, mbOKCancel, defaultButton, caption) == mrOk;
    return Execute(mtConfirmation, text, mbYesNo, defaultButton, caption) == mrYes;
}

int TDialogs::MessageBox(const QString& text, const QString& caption, int flags)
{
    TMsgDlgType kind = mtCustom;
    // The flags pack three fields: buttons in the low four bits, icon in the next four, default
    // position in bits 8 to 11. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124: Yes/No,
    // question icon, index 1, so No is the default. Icons are compared as whole values because
    // 0x30 shares bits with 0x10 and 0x20.
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        kind = mtError;
        break;
    case MB_ICONQUESTION:
        kind = mtConfirmation;
        break;
    case MB_ICONEXCLAMATION:
        kind = mtWarning;
        break;
    case MB_ICONASTERISK:
        kind = mtInformation;
        break;
    default:
        break;
    }
    // In the message box's own order (Retry before Cancel).
    QList<TMsgDlgBtn> order;
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        order = { mbOK, mbCancel };
        break;
    case MB_ABORTRETRYIGNORE:
        order = { mbAbort, mbRetry, mbIgnore };
        break;
    case MB_YESNOCANCEL:
        order = { mbYes, mbNo, mbCancel };
        break;
    case MB_YESNO:
        order = { mbYes, mbNo };
        break;
    case MB_RETRYCANCEL:
        order = { mbRetry, mbCancel };
        break;
    default:
        order = { mbOK };
        break;
    }
    TMsgDlgButtons buttons;
    for (TMsgDlgBtn b : order)
        buttons << b;

    // Passing the application title keeps MakeRequest from using the kind's caption, unless that
    // title is itself empty.
    TDialogRequest r = MakeRequest(kind, text, buttons, {}, caption.isEmpty() ? ApplicationTitle() : caption);
    // MakeRequest listed the buttons in enum order, which puts Cancel before Retry. The box's
    // order is put back, and the captions must be rebuilt with it or they would label the wrong
    // buttons.
    r.Buttons = order;
    r.ButtonCaptions.clear();
    for (TMsgDlgBtn b : order)
        r.ButtonCaptions << ButtonCaption(b);
    // The message box numbers its default button by position; Esc answers only Cancel, or OK when
    // OK stands alone.
    const int defaultIndex = (flags >> 8) & 0x0F;
    // A position past the last button falls back to the first: MB_DEFBUTTON3 on Yes/No is index 2
    // of 2 buttons, so Yes.
    r.DefaultButton = defaultIndex < r.Buttons.size() ? r.Buttons[defaultIndex] : r.Buttons.first();
    // Replaces MakeRequest's choice, which would let Esc answer No on a Yes/No box.
    if (buttons.Contains(mbCancel))
        r.EscapeButton = mbCancel;
    else if (r.Buttons == QList<TMsgDlgBtn> { mbOK })
        r.EscapeButton = mbOK;
    else
        r.EscapeButton.reset();
    return Execute(r);
}

void ShowMessage(const QString& text)
{
    Dialogs().Execute(mtCustom, text, { mbOK });
}

int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int)
{
    // The help context is accepted but unused; with no default given, MakeRequest picks one.
    return Dialogs().Execute(kind, text, buttons);
}

int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int, TMsgDlgBtn defaultButton)
{
    return Dialogs().Execute(kind, text, buttons, defaultButton);
}

int ApplicationMessageBox(const QString& text, const QString& caption, int flags)
{
    return Dialogs().MessageBox(text, caption, flags);
}

void ShowException(const std::exception& e)
{
    // Tested before any dialog is built, so an abort ends quietly, classes derived from EAbort
    // included.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    Dialogs().MessageBox(ExceptionMessage(e), QString(), MB_OK | MB_ICONERROR);
}
