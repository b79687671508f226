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
// to that server. A query run while no transaction is active reads in the connection's one
// long-lived read-only read-committed transaction (started at the first such read, ended by
// Close): reading costs no transaction of its own and holds back no garbage collection. Any other
// statement run while no transaction is active runs in a transaction of its own that commits when
// it ends, as the classic driver's auto-commit did. Errors are EDatabaseError (EFirebirdError)
// carrying Firebird's own message text.
//
// Prepared statements are kept per connection and reused by SQL text: a statement object that
// lets go of its text hands the prepared handle back to a bounded cache, least recently used
// first out, so a text run again is not prepared again and a program that runs for weeks keeps a
// bounded set. Executing DDL empties the cache and ends the read-only transaction first (both
// hold the tables they used).
//
// Not thread-safe: one connection belongs to one thread at a time.

#include "platform/db/DatabaseError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtGlobal>
#include <list>
#include <vector>

namespace Firebird {
class IAttachment;
class IStatement;
class ITransaction;
} // namespace Firebird

class TSQLStatement;

// Isolation levels as the classic descriptor named them. Firebird offers no dirty read:
// xilREPEATABLEREAD starts a read-only snapshot (a report's consistent read); the other levels are
// read committed + record version + wait.
enum TTransIsolationLevel { xilREADCOMMITTED, xilREPEATABLEREAD, xilDIRTYREAD, xilCUSTOM };

// What a connection did since it was opened, for tests and benchmarks: cheap counters.
struct TConnectionCounters {
    qint64 TransactionsStarted = 0; // every transaction, the read-only one and auto-commits included
    qint64 TransactionsCommitted = 0;
    qint64 Prepares = 0; // statements prepared by the server (cache misses)
};

struct TTransactionDesc {
    quint32 TransactionID = 0; // the caller's tag; one active transaction per tag
    int IsolationLevel = xilREADCOMMITTED;
    // Seconds a statement waits for a row another transaction holds before it fails with
    // isc_lock_timeout; 0 waits as long as the holder lives.
    int LockTimeout = 0;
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
    // rollback of a tag that is not. Several may be active at once: statements run in the most
    // recently started one unless given another.
    void StartTransaction(const TTransactionDesc& desc);
    // Committing a transaction marked rollback-only rolls it back and raises EAbort: the failure
    // that marked it was reported already.
    void Commit(const TTransactionDesc& desc);
    void Rollback(const TTransactionDesc& desc);
    bool InTransaction() const { return !FTransactions.empty(); }
    bool InTransaction(quint32 transactionID) const;
    quint32 CurrentTransactionID() const; // 0 when none
    // Dooms an active transaction: it can only be rolled back (see Commit).
    void SetRollbackOnly(quint32 transactionID);
    bool RollbackOnly(quint32 transactionID) const;

    // Savepoints in an active transaction, named by nesting depth: a scope nested in a transaction
    // is a savepoint of it. Returns the savepoint's name.
    QString StartSavepoint(quint32 transactionID);
    void ReleaseSavepoint(quint32 transactionID, const QString& name);
    void RollbackToSavepoint(quint32 transactionID, const QString& name);

    const TConnectionCounters& Counters() const { return FCounters; }

    // The prepared-statement cache: at most this many idle statements are kept.
    int StatementCacheSize() const { return FCacheSize; }
    void SetStatementCacheSize(int size);
    int CachedStatements() const { return int(FCache.size()); }
    void FlushStatementCache();
    // Before DDL: the kept statements and the read-only transaction let go of the tables they
    // used (the next read starts a new read-only transaction).
    void PrepareForSchemaChange();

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
    Firebird::ITransaction* ReadTransaction(); // the long-lived read-only one, for reads and prepares
    Firebird::ITransaction* StartImplicit(); // auto-commit transaction
    void NoteCommit() { ++FCounters.TransactionsCommitted; }
    void CheckConnected() const;
    // The cache's side: a prepared handle for this server text (nullptr when none is kept), and
    // a handle given back (freed when the text is kept already or the cache is full).
    Firebird::IStatement* TakeStatement(const QByteArray& text);
    void GiveStatement(const QByteArray& text, Firebird::IStatement* statement);

private:
    friend class TSQLStatement;
    void Register(TSQLStatement* s);
    void Unregister(TSQLStatement* s);
    void EndTransaction(quint32 id, bool commit);

    struct Active {
        quint32 id;
        Firebird::ITransaction* tra;
        bool rollbackOnly = false;
    };
    struct Cached {
        QByteArray text;
        Firebird::IStatement* statement;
    };
    Active* Find(quint32 id);
    void FreeStatement(Firebird::IStatement* statement);
    void RunInTransaction(quint32 transactionID, const QString& sql);

    Firebird::IAttachment* FAttachment = nullptr;
    Firebird::ITransaction* FReadTra = nullptr;
    std::vector<Active> FTransactions; // in the order they were started
    std::vector<TSQLStatement*> FStatements;
    TConnectionCounters FCounters;
    std::list<Cached> FCache; // most recently used first
    QHash<QByteArray, std::list<Cached>::iterator> FCacheIndex;
    int FCacheSize = 256;
    int FSavepointDepth = 0;
};
