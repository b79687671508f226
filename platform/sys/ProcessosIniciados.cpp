/*
 * Starts child programs, holds their QProcess objects and stops them together. Inicia stores a
 * process in FProcessos only once it has started, and Encerra, which the destructor also runs,
 * empties that list.
 */
#include "platform/sys/ProcessosIniciados.h"

#include <QProcess>
#include <csignal>
#include <pthread.h>

TProcessosIniciados::TProcessosIniciados() = default;

TProcessosIniciados::~TProcessosIniciados()
{
    Encerra();
}

qint64 TProcessosIniciados::Inicia(const QString& Programa, const QStringList& Argumentos, const QString& Pasta)
{
    auto p = std::make_unique<QProcess>();
    p->setProgram(Programa);
    p->setArguments(Argumentos);
    p->setWorkingDirectory(Pasta);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setChildProcessModifier([] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        sigset_t nenhum;
        sigemptyset(&nenhum);
        pthread_sigmask(SIG_SETMASK, &nenhum, nullptr);
    });
    p->start();
    // Blocks the caller for up to five seconds; on failure the local pointer destroys the QProcess
    // and the list stays unchanged.
    if (!p->waitForStarted(5000))
        return 0;
    const qint64 pid = p->processId();
    // Those already gone make room: a manager restarted many times keeps no dead entries.
    std::erase_if(FProcessos, [](const std::unique_ptr<QProcess>& q) { return q->state() == QProcess::NotRunning; });
    FProcessos.push_back(std::move(p));
    return pid;
}

void TProcessosIniciados::Encerra()
{
    // All get their SIGTERM before the first wait, so they wind down side by side instead of one
    // after another.
    for (const auto& p : FProcessos)
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    for (const auto& p : FProcessos)
        if (p->state() != QProcess::NotRunning && !p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    FProcessos.clear();
}
