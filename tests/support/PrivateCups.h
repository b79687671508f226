#pragma once
// A private print server for tests that print through CUPS queues.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private cupsd listening on a socket in a temporary folder, with queues whose jobs are
// appended to files by a capture backend. The client library of this process is pointed at it.
class TPrivateCups {
public:
    TPrivateCups();
    ~TPrivateCups();
    // Adds a queue whose jobs land in the returned file.
    QString AddQueue(const QString& Name, bool Default = false);
    // The bytes that reached the queue's file, waiting until Count arrived (or 15 s).
    QByteArray WaitJobs(const QString& File, int Count) const;
    // The bytes of the queue's file once Jobs whole jobs reached it (or after 15 s).
    QByteArray WaitJobCount(const QString& File, int Jobs) const;
    QString Socket() const { return FSocket; }
    QString ErrorLog() const;

private:
    void Run(const QString& Program, const QStringList& Args) const;
    QTemporaryDir FDir;
    QString FSocket;
    QProcess FCupsd;
};
