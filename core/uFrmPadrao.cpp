#include "core/uFrmPadrao.h"

#include "platform/ui/EnterAsTab.h"
#include "platform/ui/FileDialogFit.h"
#include "platform/ui/FocusReturn.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>

TFrmPadrao::TFrmPadrao(QWidget* parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setWindowIcon(QApplication::windowIcon());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The keyboard road of every window: Enter presses a focused button, and the keys come back
    // to the window that opened a dialog when it closes; its file dialogs read whole.
    TEnterAsTab::PressButtonsOnEnter();
    TFocusReturn::Install();
    TFileDialogFit::Install();
}

void TFrmPadrao::showEvent(QShowEvent* event)
{
    // Centred on the screen, whatever window opened it.
    CenterOnScreen(this);
    // A keyboard's window: the control with the keys shows it from the start (the style marks a
    // focused button only once the keyboard has moved the focus).
    setAttribute(Qt::WA_KeyboardFocusChange);
    QDialog::showEvent(event);
}
