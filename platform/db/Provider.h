#pragma once
// Providers: what fills a client dataset and saves its change log.
//
// TCustomProvider is the interface a client dataset talks to; TDataSetProvider serves it from a
// query and writes the changes to one table.

#include "platform/comp/Component.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Params.h"

#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class TSQLConnection;
class TSQLQuery;
class TSQLStatement;

class TCustomProvider : public TComponent {
public:
    explicit TCustomProvider(TComponent* AOwner = nullptr)
        : TComponent(AOwner)
    {
    }

    // The parameters the source takes.
    virtual TParams FetchParams() = 0;
    // Runs the source with the parameters: first the columns, then each row (column order);
    // the receiver may move the row's values out.
    virtual void GetRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns,
        const std::function<void(std::vector<QVariant>&)>& row)
        = 0;
    // Rows in packets: the source's columns now and its rows through FetchRecords later, its
    // cursor kept open meanwhile. False when the source cannot (the dataset then reads all).
    virtual bool OpenRecords(const TParams& /*params*/, const std::function<void(const TFieldDefs&)>& /*columns*/)
    {
        return false;
    }
    // Up to count rows; False once the source has no more (its cursor is then closed).
    virtual bool FetchRecords(int /*count*/, const std::function<void(std::vector<QVariant>&)>& /*row*/)
    {
        return false;
    }
    virtual void CloseRecords() { }
    // Writes the dataset's change log in the transaction given (nullopt: the connection's
    // current one). More errors than maxErrors (-1: no limit) raise the first error again;
    // otherwise the rows that failed are put in failed and their number is returned. Nothing
    // is merged here.
    virtual int ApplyUpdates(TClientDataSet* dataSet, int maxErrors, std::optional<quint32> transactionID,
        std::set<const TClientDataSet::TRow*>& failed)
        = 0;
    // The connection the changes go to (nullptr for a source without one).
    virtual TSQLConnection* Connection() const { return nullptr; }
};

// Serves a client dataset from a query and writes its changes to one table: the table that
// OnGetTableName names, else the first table after FROM in the query's text.
//
// Rows are found by key only: the fields flagged pfInKey, or else the table's primary key.
// An insert writes the fields flagged pfInUpdate that hold a value (columns left out take
// their defaults); an update writes the fields whose values changed; fields that are not
// columns of the table (joined columns, expressions, calculated and lookup fields) are never
// written. An update or delete that finds no row raises "Record not found or changed by
// another user"; one that finds several raises too, since the key is then not a key.
class TDataSetProvider : public TCustomProvider {
public:
    explicit TDataSetProvider(TComponent* AOwner = nullptr);
    ~TDataSetProvider() override;

    TSQLQuery* DataSet() const { return FDataSet; }
    void SetDataSet(TSQLQuery* dataSet) { FDataSet = dataSet; }

    std::function<void(TDataSetProvider* sender, TDataSet* dataSet, QString& tableName)> OnGetTableName;
    QString TableName() const;

    TParams FetchParams() override;
    void GetRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns,
        const std::function<void(std::vector<QVariant>&)>& row) override;
    bool OpenRecords(const TParams& params, const std::function<void(const TFieldDefs&)>& columns) override;
    bool FetchRecords(int count, const std::function<void(std::vector<QVariant>&)>& row) override;
    void CloseRecords() override;
    int ApplyUpdates(TClientDataSet* dataSet, int maxErrors, std::optional<quint32> transactionID,
        std::set<const TClientDataSet::TRow*>& failed) override;
    TSQLConnection* Connection() const override;

private:
    struct TTableInfo {
        QStringList Key; // primary key columns in order
        QStringList Columns; // every column
    };
    const TTableInfo& TableInfo(const QString& table, std::optional<quint32> transactionID);
    TSQLStatement* Statement(const QString& sql, std::optional<quint32> transactionID);

    TSQLQuery* FDataSet = nullptr;
    std::map<QString, TTableInfo> FTables;
    std::map<QString, std::unique_ptr<TSQLStatement>> FStatements;
};
