#pragma once
// A transaction on a connection that lives as long as its scope, rolled back when the scope is
// left without Commit (a return, an exception), so no road leaves a transaction open.
//
//   TScopedTransaction transacao(*gConexao);
//   ... statements: they run in the most recently started transaction, this one ...
//   transacao.Commit();
//
// One user action is one transaction: a scope opened while the connection has a transaction
// active starts none of its own but a savepoint in it (in the preferred one when that is active,
// else the most recent). Its Commit releases the savepoint and commits nothing: what it wrote
// stands or falls with the enclosing transaction; leaving it without Commit undoes only what ran
// since it began. Only the outermost scope commits.
//
// The connection must outlive the scope. Closing the connection ends the transaction with it;
// the scope then has nothing left to roll back.

#include <QString>
#include <QtGlobal>
#include <optional>

class TSQLConnection;

class TScopedTransaction {
public:
    // Starts the transaction (or the savepoint); a new transaction takes the preferred tag when it
    // is free, else the next free one. A failure to start raises EDatabaseError and leaves
    // nothing open. A new transaction waits at most lockTimeout seconds for a row another holds
    // (0: as long as the holder lives); a savepoint keeps its transaction's wait.
    explicit TScopedTransaction(
        TSQLConnection& connection, std::optional<quint32> preferredID = std::nullopt, int lockTimeout = 0);
    // Rolls back unless committed or rolled back already; a failure of that rollback is swallowed
    // (the error that unwound the scope is the one the caller sees).
    ~TScopedTransaction();
    TScopedTransaction(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(const TScopedTransaction&) = delete;
    TScopedTransaction(TScopedTransaction&&) = delete;
    TScopedTransaction& operator=(TScopedTransaction&&) = delete;

    // Commits (a nested scope: keeps its work in the enclosing transaction). A failed commit
    // raises and leaves the transaction active, so the scope still rolls it back; committing
    // twice raises.
    void Commit();
    // Rolls back now (a nested scope: to where it began), raising a failure to do so; the scope
    // has nothing left to do afterwards.
    void Rollback();

    // The tag of the transaction the scope's statements run in.
    quint32 ID() const { return FID; }
    // Started and not yet ended (by Commit, Rollback or the connection closing).
    bool Active() const;
    // A savepoint in an enclosing transaction rather than a transaction of its own.
    bool Nested() const { return !FSavepoint.isEmpty(); }
    TSQLConnection& Connection() const { return FConnection; }

private:
    TSQLConnection& FConnection;
    quint32 FID = 0;
    QString FSavepoint;
    bool FEnded = false;
};
