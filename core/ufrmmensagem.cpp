/*
 * Keeps one shared wait window behind the global FrmMensagem. The first CriaMensAguarde creates it
 * and sets the wait cursor; further calls only change its text. Calls are not counted: a single
 * FechaMensAguarde frees the window and restores the cursor, however many messages were shown.
 */
#include "core/ufrmmensagem.h"

#include "platform/sys/Clock.h"
#include "platform/ui/WaitWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

TFrmMensagem* FrmMensagem = nullptr;

TFrmMensagem::TFrmMensagem(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmMensagem"));
    setFixedSize(488, 55);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(243, 243, 243)); // 15987699
    setPalette(p);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedWidth(51);
    PanelMens = new QLabel(QStringLiteral("Aguarde..."), this);
    PanelMens->setObjectName(QStringLiteral("PanelMens"));
    PanelMens->setAlignment(Qt::AlignCenter);
    QFont f(QStringLiteral("Tahoma"), 9);
    f.setBold(true);
    PanelMens->setFont(f);
    layout->addWidget(Image1);
    // The stretch gives the text all the width the image leaves: 488 - 51 = 437 pixels.
    layout->addWidget(PanelMens, 1);
    CenterOnScreen(this);
}

void TFrmMensagem::CriaMensAguarde(const QString& Mens)
{
    if (!FrmMensagem) {
        // One hourglass per window, so one FechaMensAguarde restores the cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FrmMensagem = new TFrmMensagem;
    }
    FrmMensagem->PanelMens->setText(Mens);
    FrmMensagem->show();
    // Painted at once, as the caller's work may hold up the event loop.
    FrmMensagem->repaint();
    ProcessMessages();
}

void TFrmMensagem::FechaMensAguarde()
{
    if (!FrmMensagem)
        return;
    QGuiApplication::restoreOverrideCursor();
    delete FrmMensagem;
    // Without the reset the next CriaMensAguarde would use the freed window.
    FrmMensagem = nullptr;
}
