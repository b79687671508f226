#include "platform/db/Commit.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"

void CommitDataSet(TSQLConnection* connection, TClientDataSet* dataSet, std::optional<quint32> transactionID)
{
    if (!connection)
        throw EDatabaseError(QStringLiteral("No connection to save the changes"));
    // A save nested in a handler of another save gets a transaction of its own.
    TScopedTransaction transaction(*connection, transactionID);

    std::unique_ptr<TClientDataSet::TPostUndo> undo;
    try {
        if (dataSet && dataSet->Active()) {
            if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
                undo = dataSet->PostUndoable();
            if (dataSet->ChangeCount() > 0) {
                std::set<const TClientDataSet::TRow*> failed;
                dataSet->ApplyChangeLog(0, transaction.ID(), failed);
            }
        }
        transaction.Commit();
    } catch (...) {
        if (transaction.Active()) {
            try {
                transaction.Rollback();
            } catch (const Exception&) {
                // The first failure is the one the caller needs to see.
            }
        }
        if (undo && dataSet)
            dataSet->UndoPost(*undo);
        throw;
    }
    if (dataSet && dataSet->Active() && dataSet->ChangeCount() > 0) {
        dataSet->MergeChangeLog();
    }
}
