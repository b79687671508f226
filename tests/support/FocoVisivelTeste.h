#pragma once
// Whether the control with the keys shows it to the operator: the control drawn as it stands must
// differ from the same control drawn once the keys leave it (they come back afterwards).

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

inline bool MostraFoco(QWidget* controle)
{
    if (!controle || QApplication::focusWidget() != controle)
        return false;
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QImage com = controle->grab().toImage();
    controle->clearFocus();
    const QImage sem = controle->grab().toImage();
    controle->setFocus(Qt::OtherFocusReason);
    return com != sem;
}
