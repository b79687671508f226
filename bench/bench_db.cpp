// The data layer against the bare Firebird object API on the same embedded database, both with
// statements prepared once: a one-row select by primary key and a one-row insert, inside an
// explicit transaction and in auto-commit mode (a transaction per statement).
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DbTestSupport.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <firebird/Interface.h>
#include <ibase.h>

using namespace Firebird;

namespace {

// The select benchmarks go round these keys with key % kRows + 1: 0 gives 1, 9999 gives 10000 and
// 10000 gives 1 again, so a row is found however many passes the library asks for.
const int kRows = 10000;
// A read-write transaction that sees committed record versions and waits on a lock conflict. Only
// the bare benchmarks pass it; the layer's transactions are started from a TTransactionDesc.
const unsigned char kTpb[]
    = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };

void Fill(TSQLConnection& c)
{
    RunSQLScript(c,
        QStringLiteral(
            "CREATE TABLE B (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), PRECO DOUBLE PRECISION);\n"
            "CREATE TABLE BI (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), PRECO DOUBLE PRECISION);\n"));
    // One transaction around all the inserts, so that filling does not cost a commit per row. The
    // number in the descriptor must be the same in StartTransaction and Commit.
    c.StartTransaction(TTransactionDesc { 1 });
    TSQLStatement ins(&c);
    ins.Prepare(QStringLiteral("INSERT INTO B VALUES (:ID, :NOME, :PRECO)"));
    for (int i = 1; i <= kRows; ++i) {
        ins.SetInteger(QStringLiteral("ID"), i);
        ins.SetString(QStringLiteral("NOME"), QStringLiteral("Produto número %1").arg(i));
        ins.SetFloat(QStringLiteral("PRECO"), i * 1.25);
        ins.Execute();
    }
    c.Commit(TTransactionDesc { 1 });
}

TSQLConnection& Conn()
{
    // Made after the test folder, so it closes before the folder goes at exit.
    static const QString path = NewTestDatabase(QStringLiteral("BENCH.FDB"), false);
    static TSQLConnection conn;
    // Only the first call opens and fills; the benchmarks after it share the connection and table
    // B.
    if (!conn.Connected()) {
        conn.Params.Database = path;
        conn.Open();
        Fill(conn);
    }
    return conn;
}

// Each insert run starts on an empty table without the garbage of the runs before it.
void FreshInsertTable(TSQLConnection& c)
{
    c.ExecuteDirect(QStringLiteral(
        "RECREATE TABLE BI (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), PRECO DOUBLE PRECISION)"));
}

IMaster* Master()
{
    return fb_get_master_interface();
}

// --- this layer ---

void Layer_SelectByKey(benchmark::State& state)
{
    TSQLConnection& c = Conn();
    const bool explicitTra = state.range(0) != 0;
    if (explicitTra)
        c.StartTransaction(TTransactionDesc { 2 });
    TSQLStatement st(&c);
    // Prepared once, outside the loop, so the passes measure binding, execution and reading.
    st.Prepare(QStringLiteral("SELECT ID, NOME, PRECO FROM B WHERE ID = :ID"));
    int key = 0;
    for (auto _ : state) {
        st.SetInteger(QStringLiteral("ID"), key % kRows + 1);
        ++key;
        st.Execute();
        if (!st.Next())
            state.SkipWithError("no row");
        int id = st.Value(0).toInt();
        QString nome = st.Value(1).toString();
        double preco = st.Value(2).toDouble();
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(nome);
        benchmark::DoNotOptimize(preco);
        // Each pass ends its own cursor before the statement is executed again.
        st.CloseCursor();
    }
    if (explicitTra)
        c.Commit(TTransactionDesc { 2 });
}

void Layer_Insert(benchmark::State& state)
{
    TSQLConnection& c = Conn();
    const bool explicitTra = state.range(0) != 0;
    // Has to come before the transaction and the Prepare, since it replaces the table that the
    // statement refers to. It must also run each time, because the keys start at 1 again and would
    // break the primary key on a table already filled.
    FreshInsertTable(c);
    if (explicitTra)
        c.StartTransaction(TTransactionDesc { 2 });
    TSQLStatement st(&c);
    st.Prepare(QStringLiteral("INSERT INTO BI (ID, NOME, PRECO) VALUES (:ID, :NOME, :PRECO)"));
    int key = 0;
    for (auto _ : state) {
        ++key;
        st.SetInteger(QStringLiteral("ID"), key);
        st.SetString(QStringLiteral("NOME"), QStringLiteral("Produto"));
        st.SetFloat(QStringLiteral("PRECO"), key * 0.5);
        st.Execute();
    }
    if (explicitTra)
        c.Commit(TTransactionDesc { 2 });
}

// --- the bare object API, on the same attachment ---

struct Bare {
    // Errors reported through this status are thrown as exceptions. The destructor disposes of it
    // when the benchmark function ends, after the last call that uses it.
    ThrowStatusWrapper st { Master()->getStatus() };
    ~Bare() { st.dispose(); }
};

void Bare_SelectByKey(benchmark::State& state)
{
    TSQLConnection& c = Conn();
    const bool explicitTra = state.range(0) != 0;
    Bare b;
    // Borrowed from the layer's connection, so it is neither detached nor released here.
    IAttachment* att = c.Attachment();
    ITransaction* tra = explicitTra ? att->startTransaction(&b.st, sizeof kTpb, kTpb) : nullptr;
    // Preparing needs a transaction even in auto-commit mode. A short one serves for that and is
    // committed at once; the statement stays prepared and is then run under a new transaction in
    // each pass.
    ITransaction* prep = tra ? tra : att->startTransaction(&b.st, sizeof kTpb, kTpb);
    IStatement* stmt = att->prepare(&b.st, prep, 0, "SELECT ID, NOME, PRECO FROM B WHERE ID = ?", SQL_DIALECT_V6,
        IStatement::PREPARE_PREFETCH_METADATA);
    if (!tra)
        prep->commit(&b.st);
    IMessageMetadata* in = stmt->getInputMetadata(&b.st);
    IMessageMetadata* out = stmt->getOutputMetadata(&b.st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&b.st)), outBuf(out->getMessageLength(&b.st));
    // Offsets are read once before the loop, so that a pass only copies bytes.
    const unsigned inOff = in->getOffset(&b.st, 0), inNull = in->getNullOffset(&b.st, 0);
    const unsigned o0 = out->getOffset(&b.st, 0), o1 = out->getOffset(&b.st, 1), o2 = out->getOffset(&b.st, 2);
    int key = 0;
    for (auto _ : state) {
        ITransaction* t = tra ? tra : att->startTransaction(&b.st, sizeof kTpb, kTpb);
        const qint32 id = key % kRows + 1;
        ++key;
        // The values are copied with memcpy, which needs no particular alignment of the bytes in
        // the buffer.
        std::memcpy(inBuf.data() + inOff, &id, 4);
        const short notNull = 0;
        std::memcpy(inBuf.data() + inNull, &notNull, 2);
        IResultSet* rs = stmt->openCursor(&b.st, t, in, inBuf.data(), out, 0);
        if (rs->fetchNext(&b.st, outBuf.data()) != IStatus::RESULT_OK)
            state.SkipWithError("no row");
        qint32 rid;
        std::memcpy(&rid, outBuf.data() + o0, 4);
        quint16 len;
        // The length in front of a VARCHAR counts bytes, not characters; the text starts 2 bytes
        // after the offset.
        std::memcpy(&len, outBuf.data() + o1, 2);
        QString nome = QString::fromUtf8(reinterpret_cast<const char*>(outBuf.data() + o1 + 2), len);
        double preco;
        std::memcpy(&preco, outBuf.data() + o2, 8);
        benchmark::DoNotOptimize(rid);
        benchmark::DoNotOptimize(nome);
        benchmark::DoNotOptimize(preco);
        // The cursor is closed first, because in auto-commit mode the commit that follows ends the
        // transaction it was opened in.
        rs->close(&b.st);
        if (!tra)
            t->commit(&b.st);
    }
    in->release();
    out->release();
    stmt->free(&b.st);
    if (tra)
        tra->commit(&b.st);
}

void Bare_Insert(benchmark::State& state)
{
    TSQLConnection& c = Conn();
    const bool explicitTra = state.range(0) != 0;
    FreshInsertTable(c);
    Bare b;
    IAttachment* att = c.Attachment();
    ITransaction* tra = explicitTra ? att->startTransaction(&b.st, sizeof kTpb, kTpb) : nullptr;
    ITransaction* prep = tra ? tra : att->startTransaction(&b.st, sizeof kTpb, kTpb);
    // The parameters are plain question marks and are filled by position, so off and nul follow
    // the order ID, NOME, PRECO.
    IStatement* stmt = att->prepare(&b.st, prep, 0, "INSERT INTO BI (ID, NOME, PRECO) VALUES (?, ?, ?)", SQL_DIALECT_V6,
        IStatement::PREPARE_PREFETCH_METADATA);
    if (!tra)
        prep->commit(&b.st);
    IMessageMetadata* in = stmt->getInputMetadata(&b.st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&b.st), 0);
    unsigned off[3], nul[3];
    for (unsigned i = 0; i < 3; ++i) {
        off[i] = in->getOffset(&b.st, i);
        nul[i] = in->getNullOffset(&b.st, i);
    }
    int key = 0;
    for (auto _ : state) {
        ITransaction* t = tra ? tra : att->startTransaction(&b.st, sizeof kTpb, kTpb);
        ++key;
        const qint32 id = key;
        std::memcpy(inBuf.data() + off[0], &id, 4);
        // Converted in every pass, so the bare time also includes turning a QString into UTF-8.
        const QByteArray nome = QStringLiteral("Produto").toUtf8();
        const quint16 len = quint16(nome.size());
        // Writes the VARCHAR as length and then bytes: 7, followed by the 7 bytes of "Produto".
        std::memcpy(inBuf.data() + off[1], &len, 2);
        std::memcpy(inBuf.data() + off[1] + 2, nome.constData(), len);
        const double preco = key * 0.5;
        std::memcpy(inBuf.data() + off[2], &preco, 8);
        // A zero indicator marks each of the three values as not null.
        for (unsigned n : nul)
            std::memset(inBuf.data() + n, 0, 2);
        // An insert returns no row, so there is no output metadata and no output buffer.
        stmt->execute(&b.st, t, in, inBuf.data(), nullptr, nullptr);
        if (!tra)
            t->commit(&b.st);
    }
    in->release();
    stmt->free(&b.st);
    if (tra)
        tra->commit(&b.st);
}

} // namespace

// Argument: 1 = inside one explicit transaction, 0 = auto-commit (a transaction per statement).
BENCHMARK(Bare_SelectByKey)->Arg(1)->Arg(0);
BENCHMARK(Layer_SelectByKey)->Arg(1)->Arg(0);
BENCHMARK(Bare_Insert)->Arg(1)->Arg(0);
BENCHMARK(Layer_Insert)->Arg(1)->Arg(0);

BENCHMARK_MAIN();
