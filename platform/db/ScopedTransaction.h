#pragma once
// A transaction on a connection that lives as long as its scope: it is started under a tag
// that no active transaction of the connection holds, and rolled back when the scope is left
// without Commit (a return, an exception), so no road leaves a transaction open.
//
//   TScopedTransaction transacao(*gConexao);
//   ... statements: they run in the most recently started transaction, this one ...
//   transacao.Commit();
//
// Scopes nest: one started while another is active is a transaction of its own with another tag,
// and ends without touching the outer one; the statements started inside it run in it. A caller
// that must address this transaction by name while another is more recent passes ID() (for
// example to the provider that writes a change log).
//
// The connection must outlive the scope. Closing the connection ends the transaction with it;
// the scope then has nothing left to roll back.

#include <QtGlobal>
#include <optional>

class TSQLConnection;

class TScopedTransaction {
public:
    // Starts the transaction; a preferred tag is used when it is free, else the next free one.
    // A failure to start raises EDatabaseError and leaves nothing open.
    explicit TScopedTransaction(TSQLConnection& connection, std::optional<quint32> preferredID = std::nullopt);
    // Rolls back unless committed or rolled back already; a failure of that rollback is swallowed
    // (the error that unwound the scope is the one the caller sees).
    ~TScopedTransaction();
    TScopedTransaction(const TScopedTransaction&) = delete;
    TScopedTransaction& operator=(const TScopedTransaction&) = delete;
    TScopedTransaction(TScopedTransaction&&) = delete;
    TScopedTransaction& operator=(TScopedTransaction&&) = delete;

    // Commits. A failed commit raises and leaves the transaction active, so the scope still rolls
    // it back; committing twice raises.
    void Commit();
    // Rolls back now, raising a failure to do so; the scope has nothing left to do afterwards.
    void Rollback();

    quint32 ID() const { return FID; }
    // Started and not yet ended (by Commit, Rollback or the connection closing).
    bool Active() const;
    TSQLConnection& Connection() const { return FConnection; }

private:
    TSQLConnection& FConnection;
    quint32 FID = 0;
    bool FEnded = false;
};
