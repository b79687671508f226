#include "core/uFrmPadrao.h"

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
}

void TFrmPadrao::showEvent(QShowEvent* event)
{
    // Centred on the screen, whatever window opened it.
    CenterOnScreen(this);
    QDialog::showEvent(event);
}
