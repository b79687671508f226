#pragma once
// Window actions with the system's keys: F-keys and Ctrl+Alt combinations. An action belongs to
// its window and fires from its shortcut wherever the focus stands in that window, only while it
// is enabled.

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <functional>

class QWidget;

// A key with Shift/Ctrl/Alt, as the classic ShortCut(Key, Shift).
QKeySequence ShortCut(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// "F2", "Ctrl+Alt+V", "Shift+F10", "Ctrl+Del", "Esc", "PgDn"...: the classic shortcut texts. An
// unknown text gives an empty sequence.
QKeySequence TextToShortCut(const QString& text);

// An action of the window: object name, caption, shortcut, hint (tool tip and status tip) and
// category; its handler runs when it is triggered, under the default exception handler
// (RunGuarded). The window owns it.
QAction* NewAction(QWidget* window, const QString& name, const QString& caption, const QKeySequence& shortcut,
    std::function<void()> onExecute = {}, const QString& hint = {}, const QString& category = {});
// The category given to NewAction.
QString ActionCategory(const QAction* action);
