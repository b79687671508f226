#pragma once
// The scripted responder of window tests: installed for its lifetime in place of the message
// boxes, it records every dialog (kind, caption, text, buttons) and answers from a script, in
// order. A dialog the script does not expect, an answer that is not among the dialog's buttons
// and an expected dialog never shown are test failures (UiTestFailure.h; GTestUi.h makes them
// GoogleTest failures). An unexpected dialog is answered as UnscriptedAnswer says, so the code goes on
// and a retry loop ends.

#include "platform/ui/Dialogs.h"

#include <QList>

struct TDialogRecord : TDialogRequest {
    TMsgDlgBtn Answer = mbOK;
    bool Expected = false;
};

class TScriptedDialogs : public IDialogPresenter {
public:
    TScriptedDialogs();
    ~TScriptedDialogs() override;
    TScriptedDialogs(const TScriptedDialogs&) = delete;
    TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

    // The next dialog is of this kind with exactly this text; answer it with the button.
    TScriptedDialogs& Expect(TMsgDlgType kind, const QString& text, TMsgDlgBtn answer = mbOK);
    // The next dialog is of this kind and its text contains the fragment.
    TScriptedDialogs& ExpectContaining(TMsgDlgType kind, const QString& fragment, TMsgDlgBtn answer = mbOK);
    // The next dialog is of this kind, whatever its text.
    TScriptedDialogs& ExpectKind(TMsgDlgType kind, TMsgDlgBtn answer = mbOK);

    const QList<TDialogRecord>& Records() const { return FRecords; }
    // The last dialog shown; fails (and gives an empty record) when none was.
    TDialogRecord Last() const;
    // Expectations not met yet.
    int Pending() const { return int(FScript.size()); }
    void Clear();

    TMsgDlgBtn Present(const TDialogRequest& request) override;

    static QString Describe(const TDialogRequest& request);

private:
    enum TMatch { ExactText, TextFragment, AnyText };
    struct TStep {
        TMsgDlgType Kind;
        TMatch Match;
        QString Text;
        TMsgDlgBtn Answer;
    };
    static QString Describe(const TStep& step);
    QList<TStep> FScript;
    QList<TDialogRecord> FRecords;
    IDialogPresenter* FPrevious = nullptr;
};

QString KindName(TMsgDlgType kind);
QString ButtonIdName(TMsgDlgBtn button);
