#pragma once
// The one road by which the program talks to the operator in message dialogs.
//
// ShowMessage, MessageDlg, the application message box and the confirmation helpers all build a
// TDialogRequest and hand it to the installed presenter: QMessageBox in the program, a scripted
// responder in tests. The caption table lives here: the toolkit's captions until the translated
// switch is turned on, the Portuguese captions after it. A caption passed by the caller is kept.

#include "platform/sys/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// In the order the buttons stand in a dialog.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};

// A set of buttons; iteration gives them in dialog order.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn b : buttons)
            FBits |= Bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (FBits & Bit(b)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    TMsgDlgButtons& operator<<(TMsgDlgBtn b)
    {
        FBits |= Bit(b);
        return *this;
    }
    QList<TMsgDlgBtn> List() const;
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr unsigned Bit(TMsgDlgBtn b) { return 1u << unsigned(b); }
    unsigned FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo { mbYes, mbNo };
inline constexpr TMsgDlgButtons mbYesNoCancel { mbYes, mbNo, mbCancel };
inline constexpr TMsgDlgButtons mbOKCancel { mbOK, mbCancel };
inline constexpr TMsgDlgButtons mbAbortRetryIgnore { mbAbort, mbRetry, mbIgnore };

// Results of modal windows and message dialogs (the application message box answers with the
// same numbers: IDOK = mrOk, IDYES = mrYes, ...).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};
int ModalResultOf(TMsgDlgBtn button);

// Flags and answers of the application message box, with the classic values.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_ABORTRETRYIGNORE = 0x02;
inline constexpr int MB_YESNOCANCEL = 0x03;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_RETRYCANCEL = 0x05;
inline constexpr int MB_ICONHAND = 0x10;
inline constexpr int MB_ICONERROR = MB_ICONHAND;
inline constexpr int MB_ICONSTOP = MB_ICONHAND;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONEXCLAMATION = 0x30;
inline constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr int MB_ICONASTERISK = 0x40;
inline constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr int MB_DEFBUTTON1 = 0x000;
inline constexpr int MB_DEFBUTTON2 = 0x100;
inline constexpr int MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One dialog as it is shown: everything resolved (captions from the table, default and escape
// buttons), so that the presenter only displays it and a test can compare it.
struct TDialogRequest {
    TMsgDlgType Kind = mtCustom; // the icon follows the kind; mtCustom has none
    QString Caption;
    QString Text;
    QList<TMsgDlgBtn> Buttons; // in the order shown
    QStringList ButtonCaptions; // parallel to Buttons
    TMsgDlgBtn DefaultButton = mbOK;
    std::optional<TMsgDlgBtn> EscapeButton; // what Esc or closing the window answers; none: Esc does nothing
};

// How a test answers a dialog it did not script (a failure already): Esc's button, else the one
// that gives up (Cancel, No, Abort), so a question asked again until answered otherwise ends.
TMsgDlgBtn UnscriptedAnswer(const TDialogRequest& request);

// Shows a request and returns the button chosen (one of request.Buttons).
class IDialogPresenter {
public:
    virtual ~IDialogPresenter() = default;
    virtual TMsgDlgBtn Present(const TDialogRequest& request) = 0;
};

class TDialogs {
public:
    static TDialogs& Instance();

    // The presenter in use; nullptr restores the default: QMessageBox, or on the offscreen
    // platform (headless tests) one that reports any dialog as a test failure and answers it as
    // if closed. Returns the one replaced.
    IDialogPresenter* SetPresenter(IDialogPresenter* presenter);
    IDialogPresenter* Presenter() const;

    // The translated switch: off, the toolkit's button captions and a Portuguese title per kind;
    // on, the classic Portuguese captions. It stays as set for the rest of the process (tests set
    // it back).
    bool Translated() const { return FTranslated; }
    void SetTranslated(bool value) { FTranslated = value; }

    // The caption table as it stands now. mtCustom has no caption of its own: the application's.
    QString KindCaption(TMsgDlgType kind) const;
    QString ButtonCaption(TMsgDlgBtn button) const;
    // The application's title (caption of plain messages); empty: the application display name.
    QString ApplicationTitle() const;
    void SetApplicationTitle(const QString& title) { FApplicationTitle = title; }

    // Builds the request: caption from the table unless one is given; default button from the
    // argument when it is among the buttons, else OK, Yes, Retry or the first; Esc answers
    // Cancel, No, OK or Close, whichever comes first in that list.
    TDialogRequest MakeRequest(TMsgDlgType kind, const QString& text, TMsgDlgButtons buttons,
        std::optional<TMsgDlgBtn> defaultButton = {}, const QString& caption = {}) const;
    // Shows it and answers the modal result of the button chosen.
    int Execute(const TDialogRequest& request);
    int Execute(TMsgDlgType kind, const QString& text, TMsgDlgButtons buttons,
        std::optional<TMsgDlgBtn> defaultButton = {}, const QString& caption = {});

    void Information(const QString& text, const QString& caption = {});
    void Warning(const QString& text, const QString& caption = {});
    void Error(const QString& text, const QString& caption = {});
    // A question: Yes/No (True on Yes) or OK/Cancel (True on OK).
    enum TConfirmButtons { cbYesNo, cbOKCancel };
    bool Confirm(const QString& text, TConfirmButtons buttons = cbYesNo, std::optional<TMsgDlgBtn> defaultButton = {},
        const QString& caption = {});

    // The application message box: buttons, icon and default button from the flags; answers
    // IDOK, IDYES, ... An empty caption shows the application's title.
    int MessageBox(const QString& text, const QString& caption, int flags);

private:
    TDialogs() = default;
    bool FTranslated = false;
    IDialogPresenter* FPresenter = nullptr;
    QString FApplicationTitle;
};

inline TDialogs& Dialogs()
{
    return TDialogs::Instance();
}

// The classic entry points, all through the service.
void ShowMessage(const QString& text);
int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext = 0);
int MessageDlg(
    const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext, TMsgDlgBtn defaultButton);
int ApplicationMessageBox(const QString& text, const QString& caption, int flags);

// The window layer's default handler for an exception that reaches an event handler (an action,
// a click, a grid move): an error box with the message under the application's title. The
// silent abort shows nothing.
void ShowException(const std::exception& e);

// Runs a handler under the default handler; false when it raised.
template <class F> bool RunGuarded(F&& handler)
{
    try {
        handler();
        return true;
    } catch (const EAbort&) {
        return false;
    } catch (const std::exception& e) {
        ShowException(e);
        return false;
    }
}
