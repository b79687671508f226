#pragma once
// Raw print jobs on the system's print queues (CUPS): the bytes reach the printer untouched.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Names of the print queues of the system, in the server's order; empty when there are none
// or the server cannot be reached.
QStringList RawPrinterNames();

// The default queue of the system (lpoptions, LPDEST/PRINTER or the server's default);
// empty when none is set.
QString RawDefaultPrinter();

enum class TRawJobResult {
    Ok,
    NotCreated, // the queue refused the job (no such queue, queue stopped, server down)
    NotDelivered, // the job was created but its bytes did not all reach the server
};

// Sends one raw job named Title to the queue; ErrorText holds the server's reason on failure.
TRawJobResult RawPrintJob(const QString& Printer, const QString& Title, const QByteArray& Data, QString& ErrorText);

// True when the server has a queue of that name (letter case ignored, as the server does).
bool RawPrinterExists(const QString& Printer);

// The process's current printer: the system default at first use, until a caller sets another.
QString RawCurrentPrinter();
void SetRawCurrentPrinter(const QString& Printer);
