/*
 * While it is the presenter of Dialogs(), an instance answers requests from a script instead of
 * showing a box. The Expect methods append steps, and Present compares a request with the first
 * step only, removing it when kind and text match. Every request is recorded with the answer
 * given, expected or not. Steps still in the script at destruction are reported as failures.
 */
#include "platform/ui/ScriptedDialogs.h"

#include "platform/ui/UiTestFailure.h"

QString KindName(TMsgDlgType kind)
{
    // Indexed by the enumerator's value, so the names must stay in the order of TMsgDlgType.
    static const char* const names[] = { "mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom" };
    return QString::fromLatin1(names[int(kind)]);
}

QString ButtonIdName(TMsgDlgBtn button)
{
    static const char* const names[] = { "mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore", "mbAll",
        "mbNoToAll", "mbYesToAll", "mbHelp", "mbClose" };
    return QString::fromLatin1(names[int(button)]);
}

TScriptedDialogs::TScriptedDialogs()
{
    // The presenter replaced here is put back by the destructor, so nested instances must end in
    // reverse order of creation.
    FPrevious = Dialogs().SetPresenter(this);
}

TScriptedDialogs::~TScriptedDialogs()
{
    Dialogs().SetPresenter(FPrevious);
    for (const TStep& s : FScript)
        ReportUiTestFailure(QStringLiteral("Expected dialog never shown: %1").arg(Describe(s)));
}

TScriptedDialogs& TScriptedDialogs::Expect(TMsgDlgType kind, const QString& text, TMsgDlgBtn answer)
{
    FScript << TStep { kind, ExactText, text, answer };
    return *this;
}

TScriptedDialogs& TScriptedDialogs::ExpectContaining(TMsgDlgType kind, const QString& fragment, TMsgDlgBtn answer)
{
    FScript << TStep { kind, TextFragment, fragment, answer };
    return *this;
}

TScriptedDialogs& TScriptedDialogs::ExpectKind(TMsgDlgType kind, TMsgDlgBtn answer)
{
    FScript << TStep { kind, AnyText, QString(), answer };
    return *this;
}

TDialogRecord TScriptedDialogs::Last() const
{
    // An empty history is reported and gives a default record, so the caller must not take the
    // result as proof that a dialog was shown.
    if (FRecords.isEmpty()) {
        ReportUiTestFailure(QStringLiteral("No dialog was shown"));
        return {};
    }
    return FRecords.last();
}

void TScriptedDialogs::Clear()
{
    // Dropped steps no longer count as never shown when the destructor runs.
    FScript.clear();
    FRecords.clear();
}

QString TScriptedDialogs::Describe(const TDialogRequest& r)
{
    QStringList buttons;
    for (TMsgDlgBtn b : r.Buttons)
        buttons << ButtonIdName(b);
    return QStringLiteral("%1 \"%2\" captioned \"%3\" with [%4]")
        .arg(KindName(r.Kind), r.Text, r.Caption, buttons.join(QStringLiteral(", ")));
}

QString TScriptedDialogs::Describe(const TStep& s)
{
    switch (s.Match) {
    case ExactText:
        return QStringLiteral("%1 \"%2\"").arg(KindName(s.Kind), s.Text);
    case TextFragment:
        return QStringLiteral("%1 containing \"%2\"").arg(KindName(s.Kind), s.Text);
    case AnyText:
        break;
    }
    return QStringLiteral("%1 with any text").arg(KindName(s.Kind));
}

TMsgDlgBtn TScriptedDialogs::Present(const TDialogRequest& request)
{
    TDialogRecord record;
    // Copies only the request part of the record; Answer and Expected are set separately below.
    static_cast<TDialogRequest&>(record) = request;
    const TMsgDlgBtn fallback = UnscriptedAnswer(request);
    record.Answer = fallback;

    if (FScript.isEmpty()) {
        ReportUiTestFailure(QStringLiteral("Unexpected dialog: %1").arg(Describe(request)));
    } else {
        // A reference into the list, so the step must not be removed until its last use.
        const TStep& s = FScript.first();
        bool textMatches = s.Match == AnyText || (s.Match == ExactText && request.Text == s.Text)
            || (s.Match == TextFragment && request.Text.contains(s.Text));
        // A mismatch leaves the step in place: if the script expects a warning and an error comes
        // first, the error is reported and gets the fallback answer, and the warning step still
        // waits for the next dialog.
        if (s.Kind != request.Kind || !textMatches) {
            ReportUiTestFailure(
                QStringLiteral("Unexpected dialog: %1; the script expected %2").arg(Describe(request), Describe(s)));
        } else {
            // Kind and text alone make a dialog expected. If the scripted button is not among its
            // buttons, that is reported, the fallback answer stands and the step is still used up.
            record.Expected = true;
            if (request.Buttons.contains(s.Answer))
                record.Answer = s.Answer;
            else
                ReportUiTestFailure(QStringLiteral("The script answers %1 to a dialog without that button: %2")
                                        .arg(ButtonIdName(s.Answer), Describe(request)));
            FScript.removeFirst();
        }
    }
    FRecords << record;
    return record.Answer;
}
