#include "core/uFrmPadrao.h"

#include "platform/ui/EnterAsTab.h"
#include "platform/ui/FileDialogFit.h"
#include "platform/ui/FocusReturn.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>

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

int TFrmPadrao::LarguraDoTitulo(const QString& titulo)
{
    // The window system shows the title followed by the program's name.
    const QString programa = QGuiApplication::applicationDisplayName();
    const QString inteiro
        = programa.isEmpty() || programa == titulo ? titulo : titulo + QStringLiteral(" \u2014 ") + programa;
    // Title bars are commonly written in bold.
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    fonte.setBold(true);
    const QFontMetrics medida(fonte);
    return medida.horizontalAdvance(inteiro) + 6 * medida.height() + 24;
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
