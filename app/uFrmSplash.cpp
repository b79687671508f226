#include "app/uFrmSplash.h"

#include "core/uFrmImforma.h"

#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmSplash::TFrmSplash(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmSplash"));
    setWindowTitle(QStringLiteral("Controle Comercial"));
    // A plain window, never a dialog: window managers keep dialogs above other windows, and the
    // splash lies behind the main window until the end. It never takes the keyboard.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(546, 213);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->setPixmap(FiguraPadrao(size(), QStringLiteral("Controle Comercial")));
    layout->addWidget(Image1);
}

void TFrmSplash::FormShow()
{
    const QPixmap figura = FiguraDoPrograma(QStringLiteral("imagens/OdvinJPG.jpg"));
    if (!figura.isNull())
        Image1->setPixmap(figura);
}

void TFrmSplash::showEvent(QShowEvent* event)
{
    TFrmPadrao::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}
