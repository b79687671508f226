#pragma once
// The connection to a Firebird database, in the shape of the classic dbExpress connection:
// Params (Database, User_Name, Password), Open/Close, and transactions named by a descriptor.
//
//   TSQLConnection conn;
//   conn.Params.Database = ProgramFile("Dados/DADOS.GDB");   // or "host:/path", "host/3050:/path"
//   conn.Params.User_Name = "SYSDBA";
//   conn.Params.Password = "...";
//   conn.Open();
//   TTransactionDesc td{.TransactionID = 17};
//   conn.StartTransaction(td);
//   ... statements (TSQLStatement) run in the most recently started transaction ...
//   conn.Commit(td);
//
// The program's code does not tag transactions by hand: TScopedTransaction (ScopedTransaction.h)
// picks a free tag, and rolls back unless committed.
//
// Connection parameters are fixed: SQL dialect 3, character set UTF8, and every transaction read
// committed + record version + wait on locks, without commit retaining. A plain path opens the
// file with the embedded engine (one process at a time per file); a path that names a host goes
// to that server. A statement run while no transaction is active runs in a transaction of its
// own that commits when the statement ends (for a query: when its cursor is closed or reaches
// the end), as the classic driver's auto-commit did. Errors are EDatabaseError (EFirebirdError)
// carrying Firebird's own message text.
//
// Not thread-safe: one connection belongs to one thread at a time.

#include "platform/db/DatabaseError.h"

#include <QString>
#include <QtGlobal>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

class TSQLStatement;

// Isolation levels as the classic descriptor named them. Firebird offers no dirty read, and the
// system's transactions are all read committed: every level maps to read committed + record
// version + wait.
enum TTransIsolationLevel { xilREADCOMMITTED, xilREPEATABLEREAD, xilDIRTYREAD, xilCUSTOM };

struct TTransactionDesc {
    quint32 TransactionID = 0; // the caller's tag; one active transaction per tag
    int IsolationLevel = xilREADCOMMITTED;
};

// Connection parameters by the classic names; Value/SetValue reach them by name, ignoring case.
struct TSQLConnectionParams {
    QString Database;
    QString User_Name = QStringLiteral("SYSDBA");
    QString Password;
    QString RoleName;

    QString Value(const QString& name) const;
    void SetValue(const QString& name, const QString& value); // unknown names raise EDatabaseError
};

class TSQLConnection {
public:
    TSQLConnection();
    ~TSQLConnection(); // closes (rolling back what is still active)
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    TSQLConnectionParams Params;

    void Open();
    // Rolls back active transactions, releases the statements' server resources (they stay
    // usable: they prepare again on their next execution) and detaches. Closing twice is fine.
    void Close();
    bool Connected() const { return FAttachment != nullptr; }
    void SetConnected(bool value) { value ? Open() : Close(); }

    // Transactions. Starting a tag that is active raises EDatabaseError; so do commit and
    // rollback of a tag that is not. Several may be active at once (nested saves): statements
    // run in the most recently started one unless given another.
    void StartTransaction(const TTransactionDesc& desc);
    void Commit(const TTransactionDesc& desc);
    void Rollback(const TTransactionDesc& desc);
    bool InTransaction() const { return !FTransactions.empty(); }
    bool InTransaction(quint32 transactionID) const;

    // One statement without parameters; returns the rows it touched.
    qint64 ExecuteDirect(const QString& sql);
    // GEN_ID(generator, increment): the generator's new value (checked name, never spliced raw).
    qint64 GenId(const QString& generator, qint64 increment = 1);

    // Whole databases (dialect 3, default character set UTF8). The database string follows the
    // same rules as Params.Database; the embedded engine ignores the password.
    static void CreateDatabase(const QString& database, const QString& user, const QString& password);
    // Drops a database; it must not be open elsewhere.
    static void DropDatabase(const QString& database, const QString& user, const QString& password);
    // A path that names a server ("host:path", "host/port:path") rather than a local file.
    static bool IsServerPath(const QString& database);

    // For the statement layer.
    Firebird::IAttachment* Attachment() const { return FAttachment; }
    Firebird::ITransaction* Transaction(quint32 transactionID) const; // nullptr when not active
    Firebird::ITransaction* CurrentTransaction() const; // nullptr when none
    Firebird::ITransaction* PrepareTransaction(); // read-only, for prepares
    Firebird::ITransaction* StartImplicit(); // auto-commit transaction
    void CheckConnected() const;

private:
    friend class TSQLStatement;
    void Register(TSQLStatement* s);
    void Unregister(TSQLStatement* s);
    void EndTransaction(quint32 id, bool commit);

    struct Active {
        quint32 id;
        Firebird::ITransaction* tra;
    };
    Firebird::IAttachment* FAttachment = nullptr;
    Firebird::ITransaction* FPrepareTra = nullptr;
    std::vector<Active> FTransactions; // in the order they were started
    std::vector<TSQLStatement*> FStatements;
};
