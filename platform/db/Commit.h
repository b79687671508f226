#pragma once
// The commit path: the one way a client dataset is saved.
//
// CommitDataSet posts the dataset when it is in edit or insert state and writes its change log
// through its provider, in one transaction of its own (the post's handlers write in it too),
// commits, and only then merges the change
// log: one save, at most one commit. Inside a caller's transaction it commits nothing: the
// changes go into a savepoint of that transaction and stand or fall with it (the change log is
// merged when the savepoint is released). On any failure it rolls back what it wrote, leaves the
// dataset's state and change log as they were before the call (a row that was being edited or
// inserted is again being edited or inserted, with the values it had), and raises the failure
// again. A closed dataset, or one in browse state without changes, starts nothing.
//
// A transaction of its own is tagged with transactionID when one is given, else with the next
// free tag; inside several active transactions, the one named transactionID takes the save. A
// transaction of its own waits at most lockTimeout seconds for a row another holds (0: as long as
// the holder lives).

#include <QtGlobal>
#include <optional>

class TClientDataSet;
class TSQLConnection;

void CommitDataSet(TSQLConnection* connection, TClientDataSet* dataSet,
    std::optional<quint32> transactionID = std::nullopt, int lockTimeout = 0);
