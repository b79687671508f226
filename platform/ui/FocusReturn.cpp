#include "platform/ui/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

TFocusReturn* gFocusReturn = nullptr;
// The windows up, in the order they were shown: where the keys go when the window that opened a
// closing one is gone or hidden (a message box opened right after another window closed).
QList<QPointer<QWidget>> gShown;

// Kept by a window while it is up: the window that had the keyboard when it opened.
class TWindowBefore : public QObject {
public:
    using QObject::QObject;
    QPointer<QWidget> Window;
};

TWindowBefore* HeldBy(QWidget* window)
{
    for (QObject* o : window->children())
        if (auto* held = dynamic_cast<TWindowBefore*>(o))
            return held;
    return nullptr;
}

bool Tracked(const QWidget* w)
{
    if (!w->isWindow() || w->testAttribute(Qt::WA_ShowWithoutActivating)
        || w->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return false;
    switch (w->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
        return true;
    default:
        return false; // popups, tool tips, the splash
    }
}

// Activates the window unless another modal window now owns the keyboard; queued, so that the
// window system has settled the show or hide that led here.
void ActivateLater(QWidget* window)
{
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (!w || !w->isVisible())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != w && !w->isAncestorOf(modal))
            return;
        QWidget* active = QApplication::activeWindow();
        if (active == w)
            return;
        if (active && active->isVisible() && active->isModal() && active != modal)
            return;
        w->activateWindow();
    });
}

} // namespace

void TFocusReturn::Install()
{
    if (!gFocusReturn && qApp) {
        gFocusReturn = new TFocusReturn(qApp); // lives as long as the application
        qApp->installEventFilter(gFocusReturn);
    }
}

bool TFocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if ((t != QEvent::Show && t != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!Tracked(w))
        return false;
    if (t == QEvent::Show) {
        // Driven by keys: the focused control shows it from the start, not after a first Tab.
        // Showing a window clears the mark, so it is set again on every show.
        w->setAttribute(Qt::WA_KeyboardFocusChange);
        Opened(w);
    } else
        Closed(w);
    return false;
}

QWidget* TFocusReturn::LastShown(const QWidget* except)
{
    for (qsizetype i = gShown.size() - 1; i >= 0; --i) {
        QWidget* w = gShown[i];
        if (w && w != except && w->isVisible())
            return w;
    }
    return nullptr;
}

void TFocusReturn::Opened(QWidget* window)
{
    QWidget* before = QApplication::activeWindow();
    if (!before || !before->isVisible())
        before = LastShown(window);
    if (before && before != window && !HeldBy(window))
        (new TWindowBefore(window))->Window = before;
    gShown.removeAll(nullptr);
    gShown.removeAll(window);
    gShown.append(window);
    if (window->isModal())
        ActivateLater(window);
}

void TFocusReturn::Closed(QWidget* window)
{
    gShown.removeAll(nullptr);
    gShown.removeAll(window);
    QPointer<QWidget> before;
    if (TWindowBefore* held = HeldBy(window)) {
        before = held->Window;
        delete held;
    }
    // The opener may have closed meanwhile (a message right after a window): then the window's
    // owner, or the last window still up.
    QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!before || !before->isVisible())
        before = owner && owner->isVisible() ? owner : LastShown(window);
    if (before)
        ActivateLater(before);
}
