#include "platform/db/Commit.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"

#include <optional>

void CommitDataSet(
    TSQLConnection* connection, TClientDataSet* dataSet, std::optional<quint32> transactionID, int lockTimeout)
{
    if (!connection)
        throw EDatabaseError(QStringLiteral("No connection to save the changes"));
    if (!dataSet || !dataSet->Active())
        return;
    const bool posting = dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert;
    if (!posting && dataSet->ChangeCount() == 0)
        return;
    std::unique_ptr<TClientDataSet::TPostUndo> undo;
    std::optional<TScopedTransaction> transaction;
    try {
        // Inside a caller's transaction: a savepoint of it (see ScopedTransaction.h). Started
        // before the post, so what the before-post checks write is part of the save.
        transaction.emplace(*connection, transactionID, lockTimeout);
        if (posting)
            undo = dataSet->PostUndoable();
        if (dataSet->ChangeCount() > 0) {
            std::set<const TClientDataSet::TRow*> failed;
            dataSet->ApplyChangeLog(0, transaction->ID(), failed);
        }
        transaction->Commit();
    } catch (...) {
        if (transaction && transaction->Active()) {
            try {
                transaction->Rollback();
            } catch (const Exception&) {
                // The first failure is the one the caller needs to see.
            }
        }
        if (undo)
            dataSet->UndoPost(*undo);
        throw;
    }
    if (dataSet->Active() && dataSet->ChangeCount() > 0)
        dataSet->MergeChangeLog();
}
