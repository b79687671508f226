#include "platform/db/ScopedTransaction.h"

#include "platform/db/SQLConnection.h"

namespace {

// Tags go round rather than restart at the lowest free one, so a tag that just ended is not
// handed out again at once.
quint32 NextFreeID(const TSQLConnection& connection)
{
    static quint32 last = 0;
    do {
        ++last;
    } while (last == 0 || connection.InTransaction(last));
    return last;
}

} // namespace

TScopedTransaction::TScopedTransaction(TSQLConnection& connection, std::optional<quint32> preferredID, int lockTimeout)
    : FConnection(connection)
{
    if (connection.InTransaction()) {
        FID = preferredID && connection.InTransaction(*preferredID) ? *preferredID : connection.CurrentTransactionID();
        FSavepoint = FConnection.StartSavepoint(FID);
        return;
    }
    FID = preferredID ? *preferredID : NextFreeID(connection);
    TTransactionDesc td;
    td.TransactionID = FID;
    td.IsolationLevel = xilREADCOMMITTED;
    td.LockTimeout = lockTimeout;
    FConnection.StartTransaction(td);
}

TScopedTransaction::~TScopedTransaction()
{
    if (!Active())
        return;
    try {
        Rollback();
    } catch (...) {
        // The connection reports its own failure; the error that brought us here stands.
    }
}

bool TScopedTransaction::Active() const
{
    return !FEnded && FConnection.InTransaction(FID);
}

void TScopedTransaction::Commit()
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(FID));
    if (Nested()) {
        FEnded = true;
        FConnection.ReleaseSavepoint(FID, FSavepoint);
        return;
    }
    TTransactionDesc td;
    td.TransactionID = FID;
    try {
        FConnection.Commit(td);
    } catch (const EAbort&) {
        // A transaction doomed by a failure already reported has been rolled back.
        FEnded = true;
        throw;
    }
    FEnded = true;
}

void TScopedTransaction::Rollback()
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Transaction %1 is not active").arg(FID));
    // A failed rollback still ends the transaction on the connection.
    FEnded = true;
    if (Nested()) {
        FConnection.RollbackToSavepoint(FID, FSavepoint);
        return;
    }
    TTransactionDesc td;
    td.TransactionID = FID;
    FConnection.Rollback(td);
}
