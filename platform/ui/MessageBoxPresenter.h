#pragma once
// The program's dialogs: a QMessageBox per request, modal to the application.

#include "platform/ui/Dialogs.h"

class TMessageBoxPresenter : public IDialogPresenter {
public:
    TMsgDlgBtn Present(const TDialogRequest& request) override;
    // The object name of a button of the box (so tests and tools find it): "Yes", "No", "OK", ...
    static QString ButtonName(TMsgDlgBtn button);
};
