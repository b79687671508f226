#pragma once
// TSQLQuery: SQL text with named :params on a connection, read forward.
//
//   TSQLQuery qry;
//   qry.SetSQLConnection(gConexao);
//   qry.SQL().Clear();
//   qry.SQL().Add("select produtos.descricao from produtos");
//   qry.SQL().Add("where produtos.id = :pID");
//   qry.ParamByName("pID")->SetAsInteger(7);
//   qry.Open();
//   while (!qry.Eof()) { use(qry.FieldByName("DESCRICAO")->AsString()); qry.Next(); }
//
// Fields come from the statement's metadata, in the column categories of the data layer
// (CHAR/VARCHAR String, INTEGER Integer, NUMERIC/DECIMAL FMTBcd, TIMESTAMP SQLTimeStamp, ...).
// The statement runs in the connection's most recently started transaction, or in one of its
// own when none is active. Params follow the SQL text: after the text changes they are made
// again from it, keeping the values of the names that stay.

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

#include <QStringList>
#include <memory>
#include <vector>

class TSQLConnection;
class TSQLStatement;

// The lines of an SQL text, as the classic string list held them.
class TSQLText : public QStringList {
public:
    using QStringList::QStringList;
    QString Text() const { return join(QLatin1Char('\n')); }
    void SetText(const QString& text) { QStringList::operator=(text.split(QLatin1Char('\n'))); }
    void Add(const QString& line) { append(line); }
    void Clear() { clear(); }
    int Count() const { return int(size()); }
};

class TSQLQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TSQLQuery(TComponent* AOwner = nullptr);
    ~TSQLQuery() override;

    TSQLConnection* SQLConnection() const { return FConnection; }
    void SetSQLConnection(TSQLConnection* connection) { FConnection = connection; }

    TSQLText& SQL() { return FSQL; }
    const TSQLText& SQL() const { return FSQL; }

    TParams& Params();
    TParam* ParamByName(const QString& name) { return Params().ParamByName(name); }

    // Runs a statement that returns no rows; RowsAffected tells how many it touched.
    void ExecSQL();
    qint64 RowsAffected() const { return FRowsAffected; }

    void First() override; // runs the statement again when the cursor has moved
    void Next() override;
    int RecNo() const override { return FRecNo; }
    int RecordCount() const override; // asks the server how many rows the statement returns

    // For the provider: runs the text with the parameters and reads rows in column order
    // without making fields. Columns' origins are "TABLE.COLUMN".
    void OpenCursor(TFieldDefs& columns);
    bool FetchRow(std::vector<QVariant>& columns);
    void CloseCursor();

protected:
    const QVariant* CurrentValues() const override;
    QVariant* WritableValues() override { return nullptr; }
    void InternalOpen() override;
    void InternalClose() override;

private:
    void Execute(bool expectRows);
    bool ReadCurrent();
    // The current row's value of a column as FetchRow gives it.
    QVariant ColumnValue(int column) const;

    TSQLConnection* FConnection = nullptr;
    TSQLText FSQL;
    TParams FParams;
    QString FParsedText;
    std::unique_ptr<TSQLStatement> FStatement;
    TFieldDefs FColumnDefs; // of the statement's current description
    std::vector<int> FFieldColumn;
    std::vector<QVariant> FValues;
    bool FHasRow = false;
    int FRecNo = 0;
    qint64 FRowsAffected = 0;
};
