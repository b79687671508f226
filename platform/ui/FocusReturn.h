#pragma once
// The keyboard goes back to the window that had it when a dialog closes, and to a dialog when it
// opens, also where no window manager hands it over (a counter kiosk often runs without one).
// Each window keeps its own focused control, so the control a window last focused (or set with
// setFocus while a dialog was open) gets the keys again. Every window shows its focused control
// from the start, as the keyboard's windows of a counter must.

#include <QObject>

class QWidget;

class TFocusReturn : public QObject {
    Q_OBJECT
public:
    // One filter serves the whole program; harmless to repeat.
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    static void Opened(QWidget* window);
    static void Closed(QWidget* window);
    static QWidget* LastShown(const QWidget* except);
};
