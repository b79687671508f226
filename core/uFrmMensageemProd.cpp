#include "core/uFrmMensageemProd.h"

#include "platform/ui/WaitWindow.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TFrmMensageemProd::TFrmMensageemProd(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmMensageemProd"));
    setFixedSize(852, 60);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PnMensagem = new QLabel(QStringLiteral("Mensagem"), this);
    PnMensagem->setObjectName(QStringLiteral("PnMensagem"));
    PnMensagem->setAlignment(Qt::AlignCenter);
    PnMensagem->setAutoFillBackground(true);
    QPalette p = PnMensagem->palette();
    p.setColor(QPalette::Window, Qt::red);
    p.setColor(QPalette::WindowText, Qt::white);
    PnMensagem->setPalette(p);
    QFont f(QStringLiteral("Arial Black"), 16);
    f.setBold(true);
    PnMensagem->setFont(f);
    layout->addWidget(PnMensagem);
    CenterOnScreen(this);
}

void TFrmMensageemProd::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Enter and every other key leave the bar up.
    event->accept();
}
