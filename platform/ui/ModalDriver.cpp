/*
 * A 5 ms timer looks at Qt's active modal widget, which works while the code under test is blocked
 * in exec because the nested event loop still fires timers. A window not met before takes the
 * first queued action, and the queue order alone decides which. From then on the same poll
 * measures how long that window stays on top and closes it once the timeout has passed. Failures
 * go through ReportUiTestFailure, and the driver carries on after them.
 */
#include "platform/ui/ModalDriver.h"

#include "platform/ui/UiTestFailure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>

namespace {
qint64 Ms()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Closes it even when the window would refuse (a record still being edited), so a test that
// went wrong ends instead of hanging.
void CloseWindow(QWidget* w)
{
    if (auto* d = qobject_cast<QDialog*>(w))
        d->done(QDialog::Rejected);
    else
        w->hide();
}
} // namespace

TModalDriver::TModalDriver(int timeoutMs)
    : FTimeoutMs(timeoutMs)
{
    connect(&FTimer, &QTimer::timeout, this, &TModalDriver::Poll);
    FTimer.start(5);
}

TModalDriver::~TModalDriver()
{
    FTimer.stop();
    for (const TQueued& q : FActions)
        ReportUiTestFailure(q.ObjectName.isEmpty()
                ? QStringLiteral("A modal window was expected but none opened")
                : QStringLiteral("Modal window %1 was expected but did not open").arg(q.ObjectName));
}

void TModalDriver::OnNextModal(TAction action)
{
    FActions << TQueued { QString(), std::move(action) };
}

void TModalDriver::OnNextModal(const QString& objectName, TAction action)
{
    FActions << TQueued { objectName, std::move(action) };
}

QString TModalDriver::Describe(QWidget* w)
{
    if (!w)
        return QStringLiteral("(none)");
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(w->objectName(), w->windowTitle(), QString::fromLatin1(w->metaObject()->className()));
}

bool TModalDriver::Click(QWidget* window, const QString& buttonObjectName)
{
    auto* b = window ? window->findChild<QAbstractButton*>(buttonObjectName) : nullptr;
    if (!b) {
        ReportUiTestFailure(QStringLiteral("No button %1 in %2").arg(buttonObjectName, Describe(window)));
        return false;
    }
    b->click();
    return true;
}

void TModalDriver::FailAndClose(QWidget* window, const QString& message)
{
    ReportUiTestFailure(message);
    if (window)
        CloseWindow(window);
}

void TModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;

    bool handled = false;
    // Entries are QPointers, which turn null when a window is destroyed, so a new window at the
    // same address is not taken for a handled one. The same object shown a second time still
    // counts as handled and gets no action.
    for (const QPointer<QWidget>& p : FHandled)
        if (p == modal)
            handled = true;

    if (!handled) {
        if (FActions.isEmpty()) {
            // Give the test a moment to queue the action, then close the stray window.
            if (FUnwanted != modal) {
                FUnwanted = modal;
                FUnwantedSince = Ms();
            } else if (Ms() - FUnwantedSince > FTimeoutMs) {
                // Forgotten before closing: if the window is still up at the next poll, it gets a
                // fresh waiting period instead of a failure every 5 ms.
                FUnwanted = nullptr;
                FailAndClose(modal, QStringLiteral("Unexpected modal window %1").arg(Describe(modal)));
            }
            return;
        }
        FHandled << QPointer<QWidget>(modal);
        FSeen << modal->objectName();
        FCurrent = modal;
        FCurrentSince = Ms();
        // Taken before the name check, so a mismatched window uses up its action and the
        // destructor does not report that action again.
        TQueued q = FActions.takeFirst();
        if (!q.ObjectName.isEmpty() && modal->objectName() != q.ObjectName) {
            FailAndClose(modal,
                QStringLiteral("Modal window %1 opened where %2 was expected").arg(Describe(modal), q.ObjectName));
            return;
        }
        // The action runs from its own timer, so that it may open further modal windows, which
        // this poll then drives.
        QPointer<QWidget> target(modal);
        // With the driver as context, a pending action is dropped if the driver is destroyed
        // first.
        QTimer::singleShot(0, this, [target, action = std::move(q.Action)] {
            if (target)
                action(target);
        });
        return;
    }

    // Time under another handled window does not count: with a 5000 ms timeout, a window that
    // waited 4000 ms and then opened a second one has the full 5000 ms again when it returns to
    // the top.
    if (modal != FCurrent) { // back on top after a window it opened
        FCurrent = modal;
        FCurrentSince = Ms();
    } else if (Ms() - FCurrentSince > FTimeoutMs) {
        FCurrent = nullptr;
        FailAndClose(modal, QStringLiteral("Modal window %1 stayed open after its action").arg(Describe(modal)));
    }
}
