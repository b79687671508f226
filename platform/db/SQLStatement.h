#pragma once
// A prepared statement on a TSQLConnection: named parameters, execution, forward fetching and
// the result's column metadata. The dataset layer (queries, providers) is built on it.
//
//   TSQLStatement st(&conn);
//   st.Prepare("select id, descricao from produtos where id = :pID");
//   st.SetParam("pID", 42);            // names ignore case; a name used twice is one parameter
//   st.Execute();                      // a query leaves a cursor before its first row
//   while (st.Next())
//       use(st.Value(0), st.Value("DESCRICAO"));
//
// Values travel as QVariant. Parameters take: null QVariant (NULL), bool, int, qint64, double,
// Currency (exact, four decimals), QString, QByteArray, QDate, QTime, QDateTime and TDateTime
// (a date, time or timestamp as the parameter's column wants); text and bytes also fill BLOB
// parameters. Columns give: NULL as a null QVariant of the column's type, SMALLINT and INTEGER
// as int, BIGINT as qint64, FLOAT/DOUBLE and NUMERIC/DECIMAL as double (AsCurrency and
// ScaledValue read NUMERIC exactly), CHAR/VARCHAR and text BLOB as QString (CHAR keeps its
// padding to the declared length; CHARACTER SET OCTETS as QByteArray), other BLOB as QByteArray, DATE as QDate, TIME as
// QTime, TIMESTAMP as QDateTime (local time), BOOLEAN as bool.
//
// The statement runs in the transaction given by SetTransaction, else in the connection's most
// recently started one, else (a query) in the connection's long-lived read-only transaction, else
// in a transaction of its own that commits when the statement is done. Preparing takes a handle
// the connection keeps for the same text when there is one, and Unprepare gives it back. A failed statement
// rolls back its own transaction and raises EDatabaseError (EFirebirdError) with Firebird's text;
// in an explicit transaction it leaves the transaction to the caller.

#include "platform/db/FieldType.h"
#include "platform/db/SQLParams.h"
#include "platform/sys/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TSQLConnection;
class TDateTime;

namespace fbc {
class Status;
}

namespace Firebird {
class IStatement;
class IMessageMetadata;
class IResultSet;
class ITransaction;
} // namespace Firebird

// One column of a result, from the statement's metadata.
struct TSQLColumn {
    QString Name; // the column's name in the result (its alias), as the server spells it
    QString FieldName; // the origin column in its table; empty for an expression
    QString RelationName; // the origin table, view or procedure; empty for an expression
    TFieldType DataType = TFieldType::ftUnknown;
    int Size = 0; // characters of CHAR/VARCHAR; decimals of NUMERIC/DECIMAL; bytes otherwise
    int Precision = 0; // digits a NUMERIC/DECIMAL holds by its storage (4, 9 or 18); 0 otherwise
    int Scale = 0; // Firebird's scale: -2 for two decimals
    bool Required = false; // NOT NULL
    bool FixedChar = false; // CHAR rather than VARCHAR
    int SQLType = 0; // Firebird's SQL_* code, without the null flag
    int SubType = 0; // BLOB sub-type (1 = text)
    int CharSet = 0; // Firebird's character set id
};

// The kind of statement, from Firebird's statement type.
enum class TSQLStatementKind { Unknown, Select, Insert, Update, Delete, DDL, ExecProcedure, SelectForUpdate, Other };

class TSQLStatement {
public:
    explicit TSQLStatement(TSQLConnection* connection);
    ~TSQLStatement();
    TSQLStatement(const TSQLStatement&) = delete;
    TSQLStatement& operator=(const TSQLStatement&) = delete;

    TSQLConnection* Connection() const { return FConnection; }

    // Whether :names in the text are parameters (on by default). Off for PSQL bodies, whose
    // :variables belong to the procedure.
    void SetParamCheck(bool value) { FParamCheck = value; }
    bool ParamCheck() const { return FParamCheck; }

    // Prepares the text (raises EDatabaseError with Firebird's text on a bad statement).
    // Parameter values are kept across executions and cleared by a new Prepare.
    void Prepare(const QString& sql);
    void Unprepare();
    bool Prepared() const { return FStatement != nullptr; }
    const QString& SQL() const { return FSQL; }
    TSQLStatementKind Kind() const { return FKind; }

    // Parameters, by name or by position in order of first use.
    int ParamCount() const { return int(FParsed.Names.size()); }
    QString ParamName(int index) const { return FParsed.Names.value(index); }
    int ParamIndex(const QString& name) const; // -1 when there is none
    void SetParam(int index, const QVariant& value);
    void SetParam(const QString& name, const QVariant& value); // unknown names raise EDatabaseError
    void SetNull(const QString& name) { SetParam(name, QVariant()); }
    void SetInteger(const QString& name, int value) { SetParam(name, value); }
    void SetLargeint(const QString& name, qint64 value) { SetParam(name, QVariant::fromValue(value)); }
    void SetFloat(const QString& name, double value) { SetParam(name, value); }
    void SetCurrency(const QString& name, Currency value) { SetParam(name, QVariant::fromValue(value)); }
    void SetString(const QString& name, const QString& value) { SetParam(name, value); }
    void SetBoolean(const QString& name, bool value) { SetParam(name, value); }
    void SetDate(const QString& name, const QDate& value) { SetParam(name, value); }
    void SetTime(const QString& name, const QTime& value) { SetParam(name, value); }
    void SetDateTime(const QString& name, const QDateTime& value) { SetParam(name, value); }
    void SetBlob(const QString& name, const QByteArray& value) { SetParam(name, value); }
    const QVariant& Param(int index) const { return FParams.at(index); }
    void ClearParams(); // all NULL

    // Run in this transaction instead of the connection's current one (nullopt: current).
    void SetTransaction(std::optional<quint32> transactionID) { FTransactionID = transactionID; }

    // Runs the prepared statement with the current parameters. A query (or a procedure with
    // output values) then has an open cursor positioned before its first row.
    void Execute();
    // Prepare + Execute.
    void Execute(const QString& sql)
    {
        Prepare(sql);
        Execute();
    }
    // Moves to the next row; false (and the cursor closed) after the last.
    bool Next();
    void CloseCursor();
    bool Active() const { return FCursorOpen; }
    // Rows inserted, updated or deleted by the last execution.
    qint64 RowsAffected() const;

    // Result columns (known after Prepare).
    int ColumnCount() const { return int(FColumns.size()); }
    const TSQLColumn& Column(int index) const { return FColumns.at(index); }
    const std::vector<TSQLColumn>& Columns() const { return FColumns; }
    int ColumnIndex(const QString& name) const; // by result name, ignoring case; -1 if none
    // A number of its own for each description of the columns (each prepare); 0 when unprepared.
    quint64 Description() const { return FDescription; }

    // The current row (after a Next that returned true).
    bool IsNull(int index) const;
    QVariant Value(int index) const;
    QVariant Value(const QString& name) const; // unknown names raise EDatabaseError
    // NUMERIC/DECIMAL and integer columns exactly: the stored integer and Firebird's scale.
    void ScaledValue(int index, qint64& value, int& scale) const;
    Currency AsCurrency(int index) const; // any numeric column, exact for scales down to -4
    // DATE, TIME and TIMESTAMP columns as the stored wall clock, with no local-time conversion;
    // NULL gives 0. Other columns raise EDatabaseError.
    TDateTime DateTimeValue(int index) const;

private:
    friend class TSQLConnection;
    struct InSlot;
    void ConnectionClosing();
    void TransactionEnding(Firebird::ITransaction* tra);
    void EnsurePrepared();
    void BuildInput();
    void FillInput(Firebird::ITransaction* tra);
    void FinishImplicit(bool commit);
    const unsigned char* Slot(int index, bool& isNull) const;
    QVariant ReadBlob(const unsigned char* id) const;

    TSQLConnection* FConnection;
    std::unique_ptr<fbc::Status> FStatus; // reused by every call: a status costs an allocation
    bool FParamCheck = true;
    QString FSQL;
    QByteArray FServerText; // the text the server prepared: the key of the connection's cache
    TParsedSQL FParsed;
    std::vector<QVariant> FParams;
    std::optional<quint32> FTransactionID;

    Firebird::IStatement* FStatement = nullptr;
    Firebird::IMessageMetadata* FInDescribed = nullptr; // as the server describes the parameters
    Firebird::IMessageMetadata* FInMeta = nullptr; // as this execution sends them
    Firebird::IMessageMetadata* FOutMeta = nullptr;
    std::vector<InSlot> FInSlots; // the layout of FInMeta
    std::vector<InSlot> FInDescribedSlots; // the layout the server describes
    std::vector<InSlot> FInWanted; // scratch of BuildInput
    std::vector<QByteArray> FInBytes; // texts and bytes of this execution, encoded once
    std::vector<unsigned char> FInBuffer;
    std::vector<unsigned> FOutOffsets, FOutNullOffsets;
    std::vector<unsigned char> FOutBuffer;
    std::vector<TSQLColumn> FColumns;
    TSQLStatementKind FKind = TSQLStatementKind::Unknown;
    quint64 FDescription = 0;

    Firebird::IResultSet* FCursor = nullptr;
    Firebird::ITransaction* FCursorTra = nullptr; // transaction the open cursor reads in
    Firebird::ITransaction* FImplicit = nullptr; // auto-commit transaction of this execution
    bool FCursorOpen = false;
    bool FHasRow = false;
    bool FSingletonPending = false; // EXECUTE PROCEDURE outputs waiting for the first Next
    mutable qint64 FRowsAffected = 0;
    mutable bool FRowsPending = false;
    Firebird::ITransaction* FRowsTra = nullptr; // where the pending count was made
};
