#pragma once
// Drives modal windows in tests. The code under test calls QDialog::exec (or shows any
// application-modal window); the driver watches for the active modal window and, when a new one
// opens, runs the next queued action on it. Actions run in order, one per modal window.
//
// A modal window that no action is waiting for, or one still open a while after its action ran,
// is a test failure and gets closed, so that a test never hangs; so is an action left unused
// when the driver goes away.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class TModalDriver : public QObject {
    Q_OBJECT
public:
    explicit TModalDriver(int timeoutMs = 5000);
    ~TModalDriver() override;

    using TAction = std::function<void(QWidget* window)>;
    // The next modal window that opens gets this action.
    void OnNextModal(TAction action);
    // The same, checking the window's object name first (a mismatch is a failure and the window
    // is closed).
    void OnNextModal(const QString& objectName, TAction action);
    // The same for a window class: the action gets the window as that class.
    template <class T> void OnNext(std::function<void(T*)> action)
    {
        OnNextModal([action](QWidget* w) {
            if (T* t = qobject_cast<T*>(w))
                action(t);
            else
                FailAndClose(w, QStringLiteral("Modal window %1 is not of the class expected").arg(Describe(w)));
        });
    }

    // Modal windows seen so far, in order of appearance (object names).
    const QStringList& Seen() const { return FSeen; }
    int Pending() const { return int(FActions.size()); }

    // Helpers for actions.
    static bool Click(QWidget* window, const QString& buttonObjectName);
    static void FailAndClose(QWidget* window, const QString& message);
    static QString Describe(QWidget* window);

private:
    void Poll();
    struct TQueued {
        QString ObjectName;
        TAction Action;
    };
    QList<TQueued> FActions;
    QList<QPointer<QWidget>> FHandled;
    QStringList FSeen;
    QPointer<QWidget> FCurrent; // the last window handled
    qint64 FCurrentSince = 0;
    QPointer<QWidget> FUnwanted;
    qint64 FUnwantedSince = 0;
    int FTimeoutMs;
    QTimer FTimer;
};
