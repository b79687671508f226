#pragma once
// The commit path: the one way a client dataset is saved.
//
// CommitDataSet starts a transaction of its own on the connection (a save nested in a handler
// of another save gets another one and leaves the outer one alone), posts the dataset when it
// is in edit or insert state, writes its change log through its provider in that transaction,
// commits, and only then merges the change log. On any failure it rolls its own transaction
// back, leaves the dataset's state and change log as they were before the call (a row that was
// being edited or inserted is again being edited or inserted, with the values it had), and
// raises the failure again. A closed dataset or one without changes commits an empty
// transaction.
//
// The transaction is tagged with transactionID when one is given and that tag is free on the
// connection, else with the next free tag.

#include <QtGlobal>
#include <optional>

class TClientDataSet;
class TSQLConnection;

void CommitDataSet(
    TSQLConnection* connection, TClientDataSet* dataSet, std::optional<quint32> transactionID = std::nullopt);
