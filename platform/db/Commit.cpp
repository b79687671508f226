#include "platform/db/Commit.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/sys/Exceptions.h"

void CommitDataSet(TSQLConnection* connection, TClientDataSet* dataSet, std::optional<quint32> transactionID)
{
    if (!connection)
        throw EDatabaseError(QStringLiteral("No connection to save the changes"));
    // Tags of the saves under way on this connection; a nested save takes the next free one.
    static quint32 lastID = 0;
    TTransactionDesc td;
    td.IsolationLevel = xilREADCOMMITTED;
    if (transactionID && !connection->InTransaction(*transactionID)) {
        td.TransactionID = *transactionID;
    } else {
        do
            td.TransactionID = ++lastID;
        while (connection->InTransaction(td.TransactionID));
    }
    connection->StartTransaction(td);

    std::unique_ptr<TClientDataSet::TPostUndo> undo;
    try {
        if (dataSet && dataSet->Active()) {
            if (dataSet->State() == TDataSetState::dsEdit || dataSet->State() == TDataSetState::dsInsert)
                undo = dataSet->PostUndoable();
            if (dataSet->ChangeCount() > 0) {
                std::set<const TClientDataSet::TRow*> failed;
                dataSet->ApplyChangeLog(0, td.TransactionID, failed);
            }
        }
        connection->Commit(td);
    } catch (...) {
        try {
            if (connection->InTransaction(td.TransactionID))
                connection->Rollback(td);
        } catch (const Exception&) {
            // The first failure is the one the caller needs to see.
        }
        if (undo && dataSet)
            dataSet->UndoPost(*undo);
        throw;
    }
    if (dataSet && dataSet->Active() && dataSet->ChangeCount() > 0) {
        dataSet->MergeChangeLog();
    }
}
