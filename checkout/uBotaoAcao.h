#pragma once
// A push button of a window that triggers one of its actions, captioned as the action.

#include <QAction>
#include <QPushButton>

inline QPushButton* BotaoDaAcao(QWidget* Dono, const char* Nome, QAction* Acao)
{
    auto* b = new QPushButton(Acao->text(), Dono);
    b->setObjectName(QString::fromLatin1(Nome));
    // Enter belongs to the window's own actions, not to whichever button has the focus.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, Acao, &QAction::trigger);
    return b;
}
