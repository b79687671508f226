// What a connection spends on the server: reads in its one read-only transaction, writes without
// a transaction in one of their own, generator values on the open transaction, and statements
// prepared once per text in a bounded cache.
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "test_dataset_db.h"

namespace {

using ConnectionCost = DataSetDb;

struct Gasto {
    qint64 Iniciadas, Confirmadas, Preparadas;
};

Gasto Desde(const TSQLConnection& c, const TConnectionCounters& antes)
{
    const TConnectionCounters& d = c.Counters();
    return { d.TransactionsStarted - antes.TransactionsStarted, d.TransactionsCommitted - antes.TransactionsCommitted,
        d.Prepares - antes.Prepares };
}

QVariant Le(TSQLConnection& c, const QString& sql)
{
    TSQLStatement st(&c);
    st.Execute(sql);
    QVariant v = st.Next() ? st.Value(0) : QVariant();
    st.CloseCursor();
    return v;
}

TEST_F(ConnectionCost, ReadsShareOneReadOnlyTransactionThatSeesEveryCommit)
{
    auto c = Connect();
    const TConnectionCounters antes = c->Counters();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Le(*c, QStringLiteral("select count(*) from PRODUTO")), QVariant(qint64(5)));
    // A dataset opened with no transaction reads there too.
    TSQLQuery q;
    q.SetSQLConnection(c.get());
    q.SQL().Add(QStringLiteral("select * from PRODUTO"));
    q.Open();
    q.Close();
    Gasto g = Desde(*c, antes);
    EXPECT_EQ(g.Iniciadas, 1);
    EXPECT_EQ(g.Confirmadas, 0);

    // Read committed: a row another connection commits is seen by the next read, without a new
    // transaction.
    Conn->ExecuteDirect(QStringLiteral("insert into PRODUTO (ID, DESCRICAO) values (9, 'P9')"));
    EXPECT_EQ(Le(*c, QStringLiteral("select count(*) from PRODUTO")), QVariant(qint64(6)));
    EXPECT_EQ(Desde(*c, antes).Iniciadas, 1);

    // The read-only transaction refuses writes: a write with no transaction gets one of its own.
    c->ExecuteDirect(QStringLiteral("update PRODUTO set PRECO = 2 where ID = 9"));
    g = Desde(*c, antes);
    EXPECT_EQ(g.Iniciadas, 2);
    EXPECT_EQ(g.Confirmadas, 1);
    EXPECT_EQ(Le(*Conn, QStringLiteral("select PRECO from PRODUTO where ID = 9")), QVariant(2.0));
}

TEST_F(ConnectionCost, AReadInsideATransactionSeesItsOwnWrites)
{
    auto c = Connect();
    Le(*c, QStringLiteral("select count(*) from PRODUTO")); // the read-only one is open
    TScopedTransaction acao(*c);
    c->ExecuteDirect(QStringLiteral("insert into PRODUTO (ID, DESCRICAO) values (9, 'P9')"));
    EXPECT_EQ(Le(*c, QStringLiteral("select count(*) from PRODUTO")), QVariant(qint64(6)));
    acao.Rollback();
    EXPECT_EQ(Le(*c, QStringLiteral("select count(*) from PRODUTO")), QVariant(qint64(5)));
}

TEST_F(ConnectionCost, GeneratorValuesAreDrawnInTheOpenTransaction)
{
    auto c = Connect();
    const qint64 primeiro = c->GenId(QStringLiteral("PRODUTO_ID"));
    TConnectionCounters antes = c->Counters();
    EXPECT_EQ(c->GenId(QStringLiteral("PRODUTO_ID")), primeiro + 1);
    EXPECT_EQ(Desde(*c, antes).Iniciadas, 0);
    {
        TScopedTransaction acao(*c);
        antes = c->Counters();
        EXPECT_EQ(c->GenId(QStringLiteral("PRODUTO_ID")), primeiro + 2);
        EXPECT_EQ(Desde(*c, antes).Iniciadas, 0);
        // Generators stand outside transactions: the value is used up even when the action is not.
    }
    EXPECT_EQ(c->GenId(QStringLiteral("PRODUTO_ID")), primeiro + 3);
}

TEST_F(ConnectionCost, AStatementTextIsPreparedOnceWhileTheCacheKeepsIt)
{
    auto c = Connect();
    const QString a = QStringLiteral("select DESCRICAO from PRODUTO where ID = :pID");
    const QString b = QStringLiteral("select PRECO from PRODUTO where ID = :pID");
    const QString d = QStringLiteral("select ATIVO from PRODUTO where ID = :pID");
    auto roda = [&](const QString& sql, int id) {
        TSQLStatement st(c.get());
        st.Prepare(sql);
        st.SetParam(QStringLiteral("pID"), id);
        st.Execute();
        QVariant v = st.Next() ? st.Value(0) : QVariant();
        st.CloseCursor();
        return v;
    };
    TConnectionCounters antes = c->Counters();
    EXPECT_EQ(roda(a, 1), roda(a, 1));
    EXPECT_EQ(roda(a, 1), QVariant(QStringLiteral("Banana")));
    EXPECT_EQ(Desde(*c, antes).Preparadas, 1);
    EXPECT_EQ(c->CachedStatements(), 1);

    // Two objects on one text at once: the second needs a handle of its own; one is kept after.
    {
        TSQLStatement s1(c.get()), s2(c.get());
        s1.Prepare(a);
        s2.Prepare(a);
    }
    EXPECT_EQ(Desde(*c, antes).Preparadas, 2);
    EXPECT_EQ(c->CachedStatements(), 1);

    // Bounded, least recently used first out: with room for two, a, b, a, d drops b.
    c->SetStatementCacheSize(2);
    roda(b, 1);
    roda(a, 1);
    roda(d, 1);
    EXPECT_EQ(c->CachedStatements(), 2);
    antes = c->Counters();
    roda(a, 1);
    roda(d, 1);
    EXPECT_EQ(Desde(*c, antes).Preparadas, 0);
    EXPECT_EQ(roda(b, 1), QVariant(3.5));
    EXPECT_EQ(Desde(*c, antes).Preparadas, 1);

    // A change of the schema is not held up by the kept statements, and nothing stale is reused.
    c->ExecuteDirect(QStringLiteral("create table CACHE_TESTE (ID integer)"));
    EXPECT_LE(c->CachedStatements(), 1); // the DDL statement itself
    c->ExecuteDirect(QStringLiteral("insert into CACHE_TESTE values (1)"));
    EXPECT_EQ(Le(*c, QStringLiteral("select count(*) from CACHE_TESTE")), QVariant(qint64(1)));
    c->ExecuteDirect(QStringLiteral("drop table CACHE_TESTE"));
    EXPECT_THROW(Le(*c, QStringLiteral("select count(*) from CACHE_TESTE")), EDatabaseError);

    // Closing frees them all; the statements work again after a reconnection.
    c->Close();
    EXPECT_EQ(c->CachedStatements(), 0);
    c->Open();
    EXPECT_EQ(roda(a, 1), QVariant(QStringLiteral("Banana")));
}

} // namespace
