// Client datasets over a 100,000-row, 20-column table, against the bare Firebird object API
// reading the same rows in the same run.
//
//   BareApi_ReadAll          the object API: prepare, fetch, decode every value to a Qt type
//   ClientDataSet_OpenFetch  query + provider + client dataset: open (every row fetched)
//   ClientDataSet_Scroll     First..Eof over the open dataset, one field read per row
//   ClientDataSet_LocateIndexed / _LocateScan   one Locate by key with and without the index
//   ClientDataSet_Apply1000Inserts              1,000 appended rows saved by CommitDataSet
#include "platform/db/ClientDataSet.h"
#include "platform/db/Commit.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DbTestSupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <ibase.h>
#include <random>

namespace {

// The same number is written out as a literal in kFill and in the two delete statements of the
// insert benchmark, so a change here has to be made there too. Locate draws its keys from 1 to
// kRows, and the inserts number their rows from kRows + 1.
constexpr int kRows = 100000;

// The order of the columns matters, because kFill inserts by position without naming them.
const char* kCreate = "create table BENCH (ID integer not null primary key, CODIGO varchar(20), "
                      "DESCRICAO varchar(50), UNIDADE varchar(3), MARCA varchar(30), GRUPO varchar(30), "
                      "NCM varchar(10), ATIVO char(1), ESTOQUE double precision, PRECO_COMPRA double precision, "
                      "PRECO_VENDA double precision, MARGEM double precision, PESO double precision, "
                      "ID_GRUPO integer, ID_MARCA integer, ID_EMPRESA integer, TIPOPROD integer, CADASTRO date, "
                      "ALTERACAO timestamp, VALIDADE date)";

// One block that the server runs by itself, so the rows do not cross the API one at a time. The
// values follow from the key: row 1234 gets 'Marca 34', 'Grupo 14', a stock of 234 * 1.5 = 351 and
// the date 139 days after 2025-01-01, which is 2025-05-20. No column is left null.
const char* kFill = "execute block as declare i integer = 1; begin while (i <= 100000) do begin "
                    "insert into BENCH values (:i, 'COD' || :i, 'Produto de teste numero ' || :i, 'UN', "
                    "'Marca ' || mod(:i, 50), 'Grupo ' || mod(:i, 20), '22021000', 'S', mod(:i, 1000) * 1.5, "
                    "2.5, 4.99, 30, 0.5, mod(:i, 20), mod(:i, 50), 1, 0, "
                    "dateadd(mod(:i, 365) day to date '2025-01-01'), timestamp '2026-12-10 14:05:09', "
                    "date '2027-12-31'); i = i + 1; end end";

QString Database()
{
    // The lambda runs on the first call only: it creates the file, the table and the rows, and
    // later calls just return the path. Its connection is a local, gone before anyone else uses
    // the path.
    static const QString path = [] {
        const QString p = NewTestDatabase(QStringLiteral("BENCH.FDB"), false);
        TSQLConnection c;
        c.Params.Database = p;
        c.Open();
        c.ExecuteDirect(QString::fromLatin1(kCreate));
        TSQLStatement fill(&c);
        // The :i in kFill is a variable of the block, not a parameter to bind, so the statement
        // must not look for parameters in it.
        fill.SetParamCheck(false);
        fill.Execute(QString::fromLatin1(kFill));
        return p;
    }();
    return path;
}

TSQLConnection& Connection()
{
    // One connection shared by all the client dataset benchmarks, opened on first use. If opening
    // throws, the static stays unset and the next call tries again.
    static std::unique_ptr<TSQLConnection> conn = [] {
        auto c = std::make_unique<TSQLConnection>();
        c->Params.Database = Database();
        c->Open();
        return c;
    }();
    return *conn;
}

// The three dataset objects over the bench table.
struct Three {
    // The order of the members is a rule: each one holds a pointer to the one before it, and
    // destruction runs backwards, so the client dataset goes first and the query last. Those
    // pointers lead into the struct itself, so a Three must not be copied or moved.
    TSQLQuery Qry;
    TDataSetProvider Dsp;
    TClientDataSet Cds;
    explicit Three(const QString& sql)
    {
        Qry.SetSQLConnection(&Connection());
        Qry.SQL().Add(sql);
        Dsp.SetDataSet(&Qry);
        Cds.SetProvider(&Dsp);
    }
};

// The baseline. It makes its own attachment outside the timing, but each pass starts a
// transaction, prepares, reads all the rows and commits, so the preparation is part of the
// measured time.
void BareApi_ReadAll(benchmark::State& state)
{
    using namespace Firebird;
    IMaster* master = fb_get_master_interface();
    // This wrapper turns an error status into an exception, which is why none of the calls below
    // checks a result.
    ThrowStatusWrapper status(master->getStatus());
    IUtil* util = master->getUtilInterface();
    IProvider* prov = master->getDispatcher();
    IXpbBuilder* dpb = util->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    // Asks for text as UTF-8, which the fromUtf8 calls below rely on.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    const QByteArray path = Database().toUtf8();
    IAttachment* att
        = prov->attachDatabase(&status, path.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    qint64 rows = 0;
    for (auto _ : state) {
        ITransaction* tra = att->startTransaction(&status, 0, nullptr);
        // A length of 0 means the SQL text ends at its null character, and 3 is the SQL dialect.
        IStatement* st = att->prepare(&status, tra, 0, "select * from BENCH", 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata* meta = st->getOutputMetadata(&status);
        const unsigned n = meta->getCount(&status);
        std::vector<unsigned> type(n), off(n), nullOff(n), len(n);
        for (unsigned i = 0; i < n; ++i) {
            // The lowest bit of a Firebird type code only says that the column accepts nulls.
            // Clearing it lets one case serve both: a nullable integer comes as 497 and becomes
            // 496, SQL_LONG.
            type[i] = meta->getType(&status, i) & ~1u;
            off[i] = meta->getOffset(&status, i);
            nullOff[i] = meta->getNullOffset(&status, i);
            len[i] = meta->getLength(&status, i);
        }
        // One buffer for a whole row. Each fetch overwrites it, so a value has to be decoded
        // before the next fetch.
        std::vector<unsigned char> buffer(meta->getMessageLength(&status));
        IResultSet* rs = st->openCursor(&status, tra, nullptr, nullptr, meta, 0);
        // Reset in each pass, so the counter shows the rows of one read and not the sum of all
        // passes.
        rows = 0;
        while (rs->fetchNext(&status, buffer.data()) == IStatus::RESULT_OK) {
            ++rows;
            for (unsigned i = 0; i < n; ++i) {
                const unsigned char* p = buffer.data() + off[i];
                // The null indicator is a 16-bit value, and anything but zero means null; the
                // bytes of the value itself then have no meaning.
                if (*reinterpret_cast<const short*>(buffer.data() + nullOff[i]))
                    continue;
                switch (type[i]) {
                // A VARCHAR is a 2-byte length followed by its bytes: 'COD7' is the number 4 and
                // then four bytes, so the text starts at p + 2.
                case SQL_VARYING: {
                    const auto size = *reinterpret_cast<const unsigned short*>(p);
                    QString s = QString::fromUtf8(reinterpret_cast<const char*>(p + 2), size);
                    benchmark::DoNotOptimize(s);
                    break;
                }
                // A CHAR has no length in front. The full declared size is taken, padding blanks
                // included.
                case SQL_TEXT: {
                    QString s = QString::fromUtf8(reinterpret_cast<const char*>(p), len[i]);
                    benchmark::DoNotOptimize(s);
                    break;
                }
                case SQL_LONG:
                    benchmark::DoNotOptimize(*reinterpret_cast<const int*>(p));
                    break;
                case SQL_DOUBLE:
                    benchmark::DoNotOptimize(*reinterpret_cast<const double*>(p));
                    break;
                case SQL_TYPE_DATE: {
                    unsigned y, m, d;
                    util->decodeDate(*reinterpret_cast<const ISC_DATE*>(p), &y, &m, &d);
                    QDate date { int(y), int(m), int(d) };
                    benchmark::DoNotOptimize(date);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const auto* ts = reinterpret_cast<const ISC_TIMESTAMP*>(p);
                    unsigned y, m, d, h, mi, s, f;
                    util->decodeDate(ts->timestamp_date, &y, &m, &d);
                    util->decodeTime(ts->timestamp_time, &h, &mi, &s, &f);
                    // Firebird counts fractions in ten-thousandths of a second and QTime in
                    // milliseconds, hence the division: 5000 becomes 500.
                    QDateTime dt(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(f / 10)));
                    benchmark::DoNotOptimize(dt);
                    break;
                }
                default:
                    break;
                }
            }
        }
        // The cursor is closed before its transaction is committed. The free, commit and detach
        // calls also give up their interfaces, so no release follows them; the metadata has no
        // such call and is released by hand.
        rs->close(&status);
        meta->release();
        st->free(&status);
        tra->commit(&status);
    }
    att->detach(&status);
    status.dispose();
    state.counters["rows"] = double(rows);
}

void ClientDataSet_OpenFetch(benchmark::State& state)
{
    Three t(QStringLiteral("select * from BENCH"));
    for (auto _ : state) {
        // The close is timed as well, so from the second pass on the figure includes dropping the
        // rows of the pass before.
        t.Cds.Close();
        t.Cds.Open();
    }
    state.counters["rows"] = t.Cds.RecordCount();
    state.counters["fields"] = t.Cds.FieldCount();
}

void ClientDataSet_Scroll(benchmark::State& state)
{
    Three t(QStringLiteral("select * from BENCH"));
    t.Cds.Open();
    // The field is looked up once, outside the loop, so the timing covers moving through the rows
    // and reading the value, not the search by name.
    TField* price = t.Cds.FieldByName("PRECO_VENDA");
    for (auto _ : state) {
        double sum = 0;
        for (t.Cds.First(); !t.Cds.Eof(); t.Cds.Next())
            sum += price->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
}

void Locate(benchmark::State& state, bool indexed)
{
    // Both Locate benchmarks share this dataset, so the table is fetched only once. It is never
    // deleted, and so no destructor of it runs at exit, when the connection may already be gone.
    static Three* t = nullptr;
    if (!t) {
        t = new Three(QStringLiteral("select * from BENCH"));
        t->Cds.Open();
    }
    // Set on each call and not only at creation, because the dataset still carries whatever the
    // other benchmark chose.
    t->Cds.SetIndexFieldNames(indexed ? QStringLiteral("ID") : QString());
    // The fixed seed gives both benchmarks the same sequence of keys, and each key from 1 to kRows
    // exists in the table, so the time is that of a successful search.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> key(1, kRows);
    for (auto _ : state) {
        const bool found = t->Cds.Locate("ID", key(rng));
        benchmark::DoNotOptimize(found);
    }
}

void ClientDataSet_LocateIndexed(benchmark::State& state)
{
    Locate(state, true);
}

void ClientDataSet_LocateScan(benchmark::State& state)
{
    Locate(state, false);
}

void ClientDataSet_Apply1000Inserts(benchmark::State& state)
{
    Three t(QStringLiteral("select * from BENCH where ID > :pDe"));
    // Comes before ParamByName, which needs the dataset to have the query's pDe already.
    t.Cds.FetchParams();
    t.Cds.Params().ParamByName("pDe")->SetAsInteger(kRows);
    // Not reset between passes: the first one inserts 100001 to 101000, the second 101001 to
    // 102000.
    int next = kRows;
    for (auto _ : state) {
        // Clearing and reopening are left out of the time; the appends and the commit are counted.
        // The delete has to come before the open, so that the dataset starts empty instead of
        // holding the rows of the pass before.
        state.PauseTiming();
        Connection().ExecuteDirect(QStringLiteral("delete from BENCH where ID > 100000"));
        t.Cds.Close();
        t.Cds.Open();
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            t.Cds.Append();
            t.Cds.FieldByName("ID")->SetAsInteger(++next);
            t.Cds.FieldByName("CODIGO")->SetAsString(QStringLiteral("N%1").arg(next));
            t.Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Produto novo"));
            t.Cds.FieldByName("UNIDADE")->SetAsString(QStringLiteral("UN"));
            t.Cds.FieldByName("ATIVO")->SetAsString(QStringLiteral("S"));
            t.Cds.FieldByName("PRECO_VENDA")->SetAsFloat(9.99);
            t.Cds.FieldByName("ESTOQUE")->SetAsFloat(1);
            t.Cds.FieldByName("ID_EMPRESA")->SetAsInteger(1);
            t.Cds.FieldByName("CADASTRO")->SetAsDateTime(EncodeDate(2026, 12, 10));
            t.Cds.Post();
        }
        CommitDataSet(&Connection(), &t.Cds);
    }
    // Removes the rows of the last pass too, so that other benchmarks find the table with its
    // original 100,000 rows.
    Connection().ExecuteDirect(QStringLiteral("delete from BENCH where ID > 100000"));
}

} // namespace

BENCHMARK(BareApi_ReadAll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSet_OpenFetch)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSet_Scroll)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClientDataSet_LocateIndexed)->Unit(benchmark::kMicrosecond);
// A fixed count, while the indexed search above leaves the number of passes to the library.
BENCHMARK(ClientDataSet_LocateScan)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(ClientDataSet_Apply1000Inserts)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Database(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
