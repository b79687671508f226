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
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::red);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->setSpacing(0);
    PnMensagem = new QLabel(QStringLiteral("Mensagem"), this);
    PnMensagem->setObjectName(QStringLiteral("PnMensagem"));
    PnMensagem->setAlignment(Qt::AlignCenter);
    PnMensagem->setAutoFillBackground(true);
    PnMensagem->setPalette(p);
    QFont f(QStringLiteral("Arial Black"), 16);
    f.setBold(true);
    PnMensagem->setFont(f);
    layout->addWidget(PnMensagem, 1);
    // The bar stays up on every key but Esc (a scanned code must not close it by accident), so it
    // says which key closes it.
    LblEsc = new QLabel(QStringLiteral("Pressione Esc para continuar"), this);
    LblEsc->setObjectName(QStringLiteral("LblEsc"));
    LblEsc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont pequena(QStringLiteral("Arial"), 8);
    pequena.setBold(true);
    LblEsc->setFont(pequena);
    LblEsc->setPalette(p);
    layout->addWidget(LblEsc);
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
