#pragma once
// What the benchmarks of a user action compare against and count beside their time: the cost of
// one bare commit on the same database (C: a one-row insert and its commit through the plain
// Firebird client API, no dataset, statement prepared once), the database's page writes (each
// one synchronous, forced writes being on), and the connection's own counters.
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLStatement.h"

#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>
#include <vector>

namespace bancada {

// The median of n bare insert + commit on the connection's attachment, in milliseconds.
inline double CommitPuroMs(TSQLConnection& c, int n = 99)
{
    using namespace Firebird;
    static const unsigned char tpb[]
        = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
    ThrowStatusWrapper st(fb_get_master_interface()->getStatus());
    IAttachment* att = c.Attachment();
    // Through the client API: the connection drops its prepared statements before a schema change
    // of its own, and the next repetition would count prepares that are only this table's doing.
    ITransaction* ddl = att->startTransaction(&st, sizeof tpb, tpb);
    att->execute(&st, ddl, 0, "recreate table BANCADA_COMMIT (ID integer not null primary key, V integer)",
        SQL_DIALECT_V6, nullptr, nullptr, nullptr, nullptr);
    ddl->commit(&st);
    ITransaction* prep = att->startTransaction(&st, sizeof tpb, tpb);
    IStatement* stmt = att->prepare(&st, prep, 0, "insert into BANCADA_COMMIT (ID, V) values (?, 1)", SQL_DIALECT_V6,
        IStatement::PREPARE_PREFETCH_METADATA);
    prep->commit(&st);
    IMessageMetadata* in = stmt->getInputMetadata(&st);
    std::vector<unsigned char> buf(in->getMessageLength(&st), 0);
    const unsigned off = in->getOffset(&st, 0);
    std::vector<double> ms;
    for (qint32 id = 1; id <= n; ++id) {
        QElapsedTimer t;
        t.start();
        ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
        std::memcpy(buf.data() + off, &id, 4);
        stmt->execute(&st, tra, in, buf.data(), nullptr, nullptr);
        tra->commit(&st);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    in->release();
    stmt->free(&st);
    st.dispose();
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// Pages the engine has written to the database file since it was opened (forced writes: each
// write synchronous). Read in a transaction of its own: the monitoring tables are a snapshot per
// transaction.
inline qint64 PaginasGravadas(TSQLConnection& c)
{
    TTransactionDesc td;
    td.TransactionID = 0x7fff0001;
    c.StartTransaction(td);
    TSQLStatement st(&c);
    st.SetTransaction(td.TransactionID);
    st.Execute(QStringLiteral("select sum(i.MON$PAGE_WRITES) from MON$IO_STATS i where i.MON$STAT_GROUP = 0"));
    const qint64 n = st.Next() ? st.Value(0).toLongLong() : 0;
    st.CloseCursor();
    c.Commit(td);
    return n;
}

// The connection's transactions, commits and prepares, and the page writes, around some work.
struct Custo {
    TConnectionCounters Antes;
    qint64 PaginasAntes = 0;
    qint64 Iniciadas = 0, Confirmadas = 0, Preparadas = 0, Paginas = 0;

    void Comeca(TSQLConnection& c, bool paginas)
    {
        PaginasAntes = paginas ? PaginasGravadas(c) : 0;
        Antes = c.Counters();
    }
    void Termina(TSQLConnection& c, bool paginas)
    {
        const TConnectionCounters d = c.Counters();
        Iniciadas += d.TransactionsStarted - Antes.TransactionsStarted;
        Confirmadas += d.TransactionsCommitted - Antes.TransactionsCommitted;
        Preparadas += d.Prepares - Antes.Prepares;
        if (paginas)
            Paginas += PaginasGravadas(c) - PaginasAntes;
    }
    void Publica(benchmark::State& state, bool paginas) const
    {
        state.counters["transacoes_por_op"] = benchmark::Counter(double(Iniciadas), benchmark::Counter::kAvgIterations);
        state.counters["commits_por_op"] = benchmark::Counter(double(Confirmadas), benchmark::Counter::kAvgIterations);
        state.counters["prepares_por_op"] = benchmark::Counter(double(Preparadas), benchmark::Counter::kAvgIterations);
        if (paginas)
            state.counters["escritas_sinc_por_op"]
                = benchmark::Counter(double(Paginas), benchmark::Counter::kAvgIterations);
    }
};

} // namespace bancada
