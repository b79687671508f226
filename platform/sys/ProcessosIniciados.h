#pragma once
// Programs this process starts and keeps for as long as it runs (device managers it brings up).

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QProcess;

// Each program starts with the default signal mask: the program blocks its termination signals in
// every thread, and a blocked mask would survive the exec and leave the child deaf to SIGTERM.
// Its output goes to ours, its input is empty. What is still running when the owner goes (or at
// Encerra) is asked to end (SIGTERM) and killed after a grace period.
class TProcessosIniciados {
public:
    TProcessosIniciados();
    ~TProcessosIniciados();
    TProcessosIniciados(const TProcessosIniciados&) = delete;
    TProcessosIniciados& operator=(const TProcessosIniciados&) = delete;

    // Starts Programa in Pasta; its process id, 0 when it could not start.
    qint64 Inicia(const QString& Programa, const QStringList& Argumentos, const QString& Pasta);
    // Ends every program started here that still runs.
    void Encerra();

private:
    std::vector<std::unique_ptr<QProcess>> FProcessos;
};
