#pragma once
// Enter moves to the next field, as Tab would, in the windows that ask for it. Inside a grid
// (any item view, its cell editors included) Enter is left to the grid; on a focused push button
// Enter presses the button, as it does on the counter's keyboards, in every window once
// PressButtonsOnEnter has run (a cashier without a mouse must not have to find Space).

#include <QObject>

class QKeyEvent;
class QWidget;

class TEnterAsTab : public QObject {
    Q_OBJECT
public:
    // Turns the rule on for the window and everything in it (one filter serves all windows).
    // With FieldsOnly, Enter in a field goes on to the next field, past the buttons between: in a
    // window of buttons that each run a report, Enter in a field never lands on one.
    static void Install(QWidget* window, bool FieldsOnly = false);
    static void Remove(QWidget* window);
    static bool IsInstalled(const QWidget* window);
    // Enter on a focused push or tool button presses it in every window of the program, also in
    // those that handle Enter in their fields themselves. Harmless to repeat.
    static void PressButtonsOnEnter();

    // The rule for one key press on a control: true when it moved the focus or pressed the
    // button (the key is then eaten). For windows that prefer to call it from their own handler.
    static bool Apply(QWidget* control, const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static void EnsureFilter();
};

// Moves the focus from the control to the next one of its window in tab order, skipping hidden
// and disabled ones (and push and tool buttons with skipButtons). False when there is none to
// move to.
bool FocusNextControl(QWidget* control, bool forward = true, bool skipButtons = false);
// True when the widget is an item view or inside one (a cell editor).
bool IsInGrid(const QWidget* widget);
// True for a plain Enter (either key, no modifier but the keypad's).
bool IsEnterKey(const QKeyEvent* event);
