#pragma once
// Small drivers for headless window tests: show and activate a window, send keys the way the
// keyboard would (shortcuts first, then the focused control), type text.

#include <QString>
#include <Qt>

class QWidget;

// Shows the window, makes it the active one and lets it settle; false when it did not become
// active.
bool ShowAndActivate(QWidget* window);
// A key press and release sent to the widget, or to the focused control of the active window
// when widget is null. Shortcuts of the window see the press first.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character as a key press on the widget (or the focused control).
void TypeText(QWidget* widget, const QString& text);
// The control with the focus in the widget's window.
QWidget* FocusedControl(QWidget* window);
