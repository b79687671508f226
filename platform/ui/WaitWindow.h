#pragma once
// A borderless window with one centred text, for the long steps: shown and painted at once, it
// stays on screen while the caller works on the one UI thread, and goes when hidden or freed.

#include <QColor>
#include <QGuiApplication>
#include <QWidget>

class QLabel;

// Places the window in the middle of its screen's available area (the primary screen when it
// has none yet).
void CenterOnScreen(QWidget* window);

class TWaitWindow : public QWidget {
    Q_OBJECT
public:
    explicit TWaitWindow(const QString& text = QString(), QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    void SetColors(const QColor& text, const QColor& panel);
    void SetFont(int pointSize, bool bold, const QString& family = QString());
    // The window's size; the text stays centred.
    void SetSize(int width, int height);
    QLabel* Panel() const { return FPanel; }

    // Shows the window centred on the screen and paints it before returning.
    void ShowNow();

private:
    QLabel* FPanel;
};

// The hourglass for the duration of a scope.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
