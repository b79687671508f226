// The scoped transaction: what a commit keeps, every way of leaving the scope without one, and
// scopes nested on one connection as the commit path nests its saves.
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

// As a save nested in a handler of another save: each scope is a transaction of its own, and the
// inner one ends without touching the outer one.
TEST_F(ScopedTransaction, NestedScopesAreTransactionsOfTheirOwn)
{
    struct Caso {
        const char* Nome;
        bool CommitInterno, CommitExterno;
        const char* Esperado;
    };
    const Caso casos[] = {
        { "both commit", true, true, "1,2,3,4,5,10,11" },
        { "the inner one stands when the outer one fails", true, false, "1,2,3,4,5,11" },
        { "the outer one stands when the inner one fails", false, true, "1,2,3,4,5,10" },
        { "neither", false, false, "1,2,3,4,5" },
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.Nome);
        ResetData();
        {
            TScopedTransaction externa(*Conn);
            Insere(*Conn, 10);
            {
                TScopedTransaction interna(*Conn);
                EXPECT_NE(interna.ID(), externa.ID());
                EXPECT_TRUE(Conn->InTransaction(externa.ID()));
                EXPECT_TRUE(Conn->InTransaction(interna.ID()));
                Insere(*Conn, 11); // in the inner one, the latest started
                if (c.CommitInterno)
                    interna.Commit();
            }
            EXPECT_TRUE(externa.Active());
            if (c.CommitExterno)
                externa.Commit();
        }
        EXPECT_FALSE(Conn->InTransaction());
        EXPECT_EQ(Produtos(), QString::fromLatin1(c.Esperado));
    }

    // A statement named to the outer scope runs there, whatever started after it.
    ResetData();
    {
        TScopedTransaction externa(*Conn);
        TScopedTransaction interna(*Conn);
        TSQLStatement ins(Conn.get());
        ins.SetTransaction(externa.ID());
        ins.Execute(QStringLiteral("insert into PRODUTO (ID, DESCRICAO) values (12, 'P12')"));
        interna.Commit();
    }
    EXPECT_EQ(Produtos(), QStringLiteral("1,2,3,4,5"));
}

TEST_F(ScopedTransaction, PreferredTagWhenFreeElseAnother)
{
    TScopedTransaction a(*Conn, 777);
    EXPECT_EQ(a.ID(), 777u);
    TScopedTransaction b(*Conn, 777);
    EXPECT_NE(b.ID(), 777u);
    EXPECT_TRUE(Conn->InTransaction(b.ID()));
    // A tag the caller took by hand is not handed out either.
    Conn->StartTransaction(TTransactionDesc { b.ID() + 1 });
    TScopedTransaction c(*Conn);
    EXPECT_NE(c.ID(), b.ID() + 1);
    EXPECT_NE(c.ID(), 0u);
    Conn->Rollback(TTransactionDesc { b.ID() + 1 });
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
