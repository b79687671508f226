/*
 * Drives widgets synchronously from a test: it makes a window active, then builds key events and
 * hands them over with sendEvent, so each one has been handled when the call returns. A null
 * widget stands for the control focused at that moment, so activation comes first.
 */
#include "platform/ui/UiTesting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

bool ShowAndActivate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // The window system may confirm activation late, so up to 20 rounds of events run before
    // giving up.
    for (int i = 0; i < 20 && QApplication::activeWindow() != window; ++i)
        QApplication::processEvents();
    QApplication::processEvents();
    return QApplication::activeWindow() == window;
}

QWidget* FocusedControl(QWidget* window)
{
    return window ? window->window()->focusWidget() : QApplication::focusWidget();
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = widget ? widget : QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target)
        return;
    QString text;
    // Ctrl or Alt leaves the text empty; otherwise Key_A gives "a", or "A" with Shift.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
        text = (modifiers & Qt::ShiftModifier) ? QString(QChar(key)) : QString(QChar(key)).toLower();
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        text = QStringLiteral("\r");
    // A key sent this way goes through the window's shortcuts before the control.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

void TypeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        // Looked up again for each character, because a key may move the focus.
        QWidget* target = widget ? widget : QApplication::focusWidget();
        if (!target)
            return;
        QKeyEvent press(
            QEvent::KeyPress, c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode()), Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}
