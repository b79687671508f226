#pragma once
// Errors of the Firebird client arrive as EDatabaseError carrying Firebird's own message text;
// EFirebirdError adds the engine's error codes so that callers can tell a lock conflict from a
// broken constraint without parsing the text. A write the disk had no room for carries the
// operator's own message instead of the engine's English.

#include "platform/sys/Exceptions.h"

#include <QList>

class EFirebirdError : public EDatabaseError {
public:
    EFirebirdError(const QString& message, QList<long> errorCodes, int sqlCode, QList<long> systemErrors = {})
        : EDatabaseError(message)
        , FCodes(std::move(errorCodes))
        , FSQLCode(sqlCode)
        , FSystemErrors(std::move(systemErrors))
    {
    }
    // The first code of the status vector (isc_deadlock, isc_no_dup, ...); 0 when none.
    long ErrorCode() const { return FCodes.isEmpty() ? 0 : FCodes.first(); }
    // Whether the status vector names the code anywhere: the primary code is often a generic
    // one (isc_deadlock) with the precise one (isc_update_conflict) following it.
    bool HasCode(long code) const { return FCodes.contains(code); }
    int SQLCode() const { return FSQLCode; }
    const QList<long>& Codes() const { return FCodes; }
    // The operating system's error numbers the engine passed on (errno values such as ENOSPC).
    const QList<long>& SystemErrors() const { return FSystemErrors; }
    // The engine could not write the database's file for lack of room on its disk.
    bool DiskFull() const;
    // A row another transaction held: a deadlock, an update conflict, a lock conflict or a lock
    // wait that timed out. The statement changed nothing, but the rows the transaction locked
    // before stay locked: only a rollback lets the other side go on.
    bool LockConflict() const;

private:
    QList<long> FCodes;
    int FSQLCode;
    QList<long> FSystemErrors;
};

// The operator's message for a database whose disk is full, naming the folder of its file.
QString DiskFullMessage(const QString& folder);
// The folder of a local database's file; empty for a database a server holds.
QString DatabaseFolder(const QString& database);
// The room left where a local database's file grows, in bytes; -1 when this machine cannot tell
// (a server's database, a folder that cannot be read).
qint64 DatabaseFreeSpace(const QString& database);
// Megabytes to one decimal for the operator: the room a disk has rounded down, the room a step needs
// rounded up, so that a refusal never shows the two equal (a negative count shows as none).
QString MegabytesDown(qint64 bytes);
QString MegabytesUp(qint64 bytes);
