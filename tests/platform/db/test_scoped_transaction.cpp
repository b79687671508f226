// The scoped transaction: what a commit keeps, every way of leaving the scope without one, and
// scopes nested on one connection (savepoints of one transaction) as a user action nests its saves.
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "test_dataset_db.h"

#include <functional>
#include <stdexcept>
#include <type_traits>

namespace {

static_assert(!std::is_copy_constructible_v<TScopedTransaction> && !std::is_copy_assignable_v<TScopedTransaction>);

// Inserts one product (a statement with no transaction named runs in the latest one started).
void Insere(TSQLConnection& conn, int id, double preco = 1)
{
    conn.ExecuteDirect(
        QStringLiteral("insert into PRODUTO (ID, DESCRICAO, PRECO) values (%1, 'P%1', %2)").arg(id).arg(preco));
}

class ScopedTransaction : public DataSetDb {
protected:
    // The products another connection sees: only what was committed.
    static QString Produtos()
    {
        return Scalar(QStringLiteral("select list(ID, ',') from (select ID from PRODUTO order by ID)")).toString();
    }
};

TEST_F(ScopedTransaction, CommitKeepsWhatRanInside)
{
    {
        TScopedTransaction t(*Conn);
        EXPECT_TRUE(t.Active());
        EXPECT_TRUE(Conn->InTransaction(t.ID()));
        Insere(*Conn, 6);
        Insere(*Conn, 7);
        // Not visible elsewhere before the commit.
        EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
        t.Commit();
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(Conn->InTransaction());
    }
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5,6,7"));
}

TEST_F(ScopedTransaction, LeavingWithoutCommitWritesNothing)
{
    struct Caso {
        const char* Nome;
        std::function<void(TSQLConnection&)> Acao; // runs inside a scope after its first write
    };
    const Caso casos[] = {
        { "end of the scope", [](TSQLConnection&) {} },
        { "the system's exception", [](TSQLConnection&) { throw EDatabaseError(QStringLiteral("falhou")); } },
        { "a foreign exception", [](TSQLConnection&) { throw std::runtime_error("falhou"); } },
        // A statement the table refuses, after one it took.
        { "a refused statement", [](TSQLConnection& c) { Insere(c, 9, -1); } },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        quint32 id = 0;
        try {
            TScopedTransaction t(*Conn);
            id = t.ID();
            Insere(*Conn, 8);
            c.Acao(*Conn);
        } catch (const std::exception&) {
            // Rolled back before the handler runs.
            EXPECT_FALSE(Conn->InTransaction(id));
        }
        EXPECT_FALSE(Conn->InTransaction());
        EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
    }
    // The connection goes on as before.
    TScopedTransaction t(*Conn);
    Insere(*Conn, 8);
    t.Commit();
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5,8"));
}

// As a save nested in a user action: the inner scope is a savepoint of the outer transaction, so
// nothing stands unless the outer one commits, and the inner one can undo only its own part.
TEST_F(ScopedTransaction, NestedScopesAreSavepointsOfTheOuterTransaction)
{
    struct Caso {
        const char* Nome;
        bool CommitInterno, CommitExterno;
        const char* Esperado;
    };
    const Caso casos[] = {
        { "both commit", true, true, "1,2,3,4,5,10,11" },
        { "the inner one falls with the outer one", true, false, "1,2,3,4,5" },
        { "the outer one stands when the inner one fails", false, true, "1,2,3,4,5,10" },
        { "neither", false, false, "1,2,3,4,5" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ResetData();
        const TConnectionCounters antes = Conn->Counters();
        {
            TScopedTransaction externa(*Conn);
            EXPECT_FALSE(externa.Nested());
            Insere(*Conn, 10);
            {
                TScopedTransaction interna(*Conn);
                EXPECT_TRUE(interna.Nested());
                EXPECT_EQ(interna.ID(), externa.ID());
                Insere(*Conn, 11);
                if (c.CommitInterno)
                    interna.Commit();
                // Not visible elsewhere while the outer one runs.
                EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
            }
            EXPECT_TRUE(externa.Active());
            if (c.CommitExterno)
                externa.Commit();
        }
        EXPECT_FALSE(Conn->InTransaction());
        EXPECT_EQ(Produtos(), QString::fromLatin1(c.Esperado));
        EXPECT_EQ(Conn->Counters().TransactionsStarted - antes.TransactionsStarted, 1);
        EXPECT_EQ(Conn->Counters().TransactionsCommitted - antes.TransactionsCommitted, c.CommitExterno ? 1 : 0);
    }

    // Three levels: the middle one undone takes the innermost with it, the outermost keeps its own.
    ResetData();
    {
        TScopedTransaction a(*Conn);
        Insere(*Conn, 10);
        {
            TScopedTransaction b(*Conn);
            Insere(*Conn, 11);
            {
                TScopedTransaction c(*Conn);
                Insere(*Conn, 12);
                c.Commit();
            }
            b.Rollback();
            EXPECT_THROW(b.Commit(), EDatabaseError);
        }
        {
            // A savepoint of the same depth again, after one ended.
            TScopedTransaction d(*Conn);
            Insere(*Conn, 13);
            d.Commit();
        }
        a.Commit();
    }
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5,10,13"));

    // A statement named to the outer transaction runs there, whatever started after it.
    ResetData();
    {
        TScopedTransaction externa(*Conn);
        TSQLStatement ins(Conn.get());
        ins.SetTransaction(externa.ID());
        ins.Execute(QStringLiteral("insert into PRODUTO (ID, DESCRICAO) values (12, 'P12')"));
        TScopedTransaction interna(*Conn);
        interna.Commit();
    }
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
}

// A failure reported inside an action dooms it: the action's commit rolls everything back and
// raises the silent abort, so the operator hears of the failure once.
TEST_F(ScopedTransaction, ADoomedTransactionRollsBackOnCommitWithTheSilentAbort)
{
    {
        TScopedTransaction acao(*Conn);
        Insere(*Conn, 10);
        {
            TScopedTransaction parte(*Conn);
            Insere(*Conn, 11);
            Conn->SetRollbackOnly(acao.ID());
            parte.Commit(); // a savepoint: nothing is committed yet
        }
        EXPECT_TRUE(Conn->RollbackOnly(acao.ID()));
        EXPECT_THROW(acao.Commit(), EAbort);
        EXPECT_FALSE(acao.Active());
    }
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
    // The next action is not doomed.
    TScopedTransaction t(*Conn);
    Insere(*Conn, 10);
    t.Commit();
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5,10"));
}

TEST_F(ScopedTransaction, PreferredTagForANewTransactionOrTheActiveOneItNames)
{
    TScopedTransaction a(*Conn, 777);
    EXPECT_EQ(a.ID(), 777u);
    // A scope opened inside joins the transaction it names when that is active, else the latest.
    TScopedTransaction b(*Conn, 777);
    EXPECT_EQ(b.ID(), 777u);
    EXPECT_TRUE(b.Nested());
    Conn->StartTransaction(TTransactionDesc { 900 });
    TScopedTransaction c(*Conn, 12345);
    EXPECT_EQ(c.ID(), 900u);
    TScopedTransaction d(*Conn, 777);
    EXPECT_EQ(d.ID(), 777u);
    d.Commit();
    c.Commit();
    Conn->Rollback(TTransactionDesc { 900 });
}

TEST_F(ScopedTransaction, EndingTwiceOrOnAClosedConnectionRaisesAndTheScopeStaysQuiet)
{
    {
        TScopedTransaction t(*Conn);
        Insere(*Conn, 6);
        t.Rollback();
        EXPECT_FALSE(t.Active());
        EXPECT_THROW(t.Commit(), EDatabaseError);
        EXPECT_THROW(t.Rollback(), EDatabaseError);
    }
    {
        TScopedTransaction t(*Conn);
        t.Commit();
        EXPECT_THROW(t.Commit(), EDatabaseError);
    }
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));

    // Closing the connection rolls the transaction back; the scope then has nothing to end.
    {
        TScopedTransaction t(*Conn);
        Insere(*Conn, 6);
        Conn->Close();
        EXPECT_FALSE(t.Active());
        EXPECT_THROW(t.Commit(), EDatabaseError);
    }
    Conn->Open();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
}

TEST_F(ScopedTransaction, AFailedStartLeavesNothingOpen)
{
    Conn->Close();
    EXPECT_THROW(TScopedTransaction t(*Conn), EDatabaseError);
    Conn->Open();
    EXPECT_FALSE(Conn->InTransaction());
}

} // namespace
