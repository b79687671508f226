// The data layer against the Firebird server on 127.0.0.1: authentication and several
// connections at once, which the embedded engine does not check or cannot show.
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLScript.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DbTestSupport.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <ibase.h>
#include <thread>

namespace {

class ServerDb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Database = new QString(NewServerDatabase(QStringLiteral("SERVER.FDB")));
        auto conn = OpenServerDatabase(*Database);
        RunSQLScript(*conn,
            QStringLiteral("CREATE TABLE SALDOS_TESTE (ID INTEGER NOT NULL PRIMARY KEY, SALDO DOUBLE PRECISION);\n"
                           "INSERT INTO SALDOS_TESTE VALUES (1, 100);\n"));
    }
    static void TearDownTestSuite()
    {
        delete Database;
        Database = nullptr;
    }
    static qint64 Count(TSQLConnection& c, const QString& where)
    {
        TSQLStatement st(&c);
        st.Execute(QStringLiteral("SELECT COUNT(*) FROM SALDOS_TESTE WHERE ") + where);
        EXPECT_TRUE(st.Next());
        return st.Value(0).toLongLong();
    }
    static QString* Database;
};

QString* ServerDb::Database = nullptr;

TEST_F(ServerDb, AWrongPasswordRaisesTheServersMessage)
{
    TSQLConnection conn;
    conn.Params.Database = *Database;
    conn.Params.User_Name = TestServerUser();
    conn.Params.Password = TestServerPassword() + QStringLiteral("x");
    try {
        conn.Open();
        FAIL() << "a wrong password was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Your user name and password are not defined")))
            << qPrintable(e.Message());
    }
    EXPECT_FALSE(conn.Connected());

    // The right one opens the same database.
    conn.Params.Password = TestServerPassword();
    conn.Open();
    EXPECT_TRUE(conn.Connected());
}

TEST_F(ServerDb, ReadCommittedSeesAnotherConnectionsRowRightAfterItsCommit)
{
    auto a = OpenServerDatabase(*Database);
    auto b = OpenServerDatabase(*Database);
    const TTransactionDesc ta { 7 };
    const TTransactionDesc tb { 7 }; // tags belong to each connection
    a->StartTransaction(ta);
    b->StartTransaction(tb);
    TSQLStatement ins(a.get());
    ins.Execute(QStringLiteral("INSERT INTO SALDOS_TESTE VALUES (2, 50)"));
    EXPECT_EQ(Count(*b, QStringLiteral("ID = 2")), 0);
    a->Commit(ta);
    // Still inside B's one transaction: read committed sees the new row at once.
    EXPECT_EQ(Count(*b, QStringLiteral("ID = 2")), 1);
    b->Commit(tb);
    a->ExecuteDirect(QStringLiteral("DELETE FROM SALDOS_TESTE WHERE ID = 2"));
}

// B updates the row that A has updated and not yet ended; the result is what B saw.
struct Blocked {
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };
    qint64 elapsedMs = 0;
    bool ok = false;
    QString error;
    long errorCode = 0;
    bool conflict = false;
};

void UpdateInOtherConnection(const QString& database, Blocked& r)
{
    try {
        auto b = OpenServerDatabase(database);
        const TTransactionDesc tb { 1 };
        b->StartTransaction(tb);
        TSQLStatement upd(b.get());
        upd.Prepare(QStringLiteral("UPDATE SALDOS_TESTE SET SALDO = SALDO + 1 WHERE ID = 1"));
        // The clock starts before A is told, so a thread descheduled here cannot shorten the wait.
        QElapsedTimer t;
        t.start();
        r.started = true;
        try {
            upd.Execute();
            r.elapsedMs = t.elapsed();
            b->Commit(tb);
            r.ok = true;
        } catch (const EFirebirdError& e) {
            r.elapsedMs = t.elapsed();
            r.error = e.Message();
            r.conflict = e.HasCode(isc_update_conflict);
            b->Rollback(tb);
        }
    } catch (const Exception& e) {
        r.error = e.Message();
    }
    r.done = true;
}

TEST_F(ServerDb, ALockWaitEndsWithTheHoldersRollbackOrCommit)
{
    for (const bool commit : { false, true }) {
        SCOPED_TRACE(commit ? "A commits" : "A rolls back");
        auto a = OpenServerDatabase(*Database);
        const TTransactionDesc ta { 1 };
        a->StartTransaction(ta);
        TSQLStatement upd(a.get());
        upd.Execute(QStringLiteral("UPDATE SALDOS_TESTE SET SALDO = SALDO + 10 WHERE ID = 1"));
        ASSERT_EQ(upd.RowsAffected(), 1);

        Blocked r;
        std::thread other(UpdateInOtherConnection, *Database, std::ref(r));
        // However slow B is to connect, A holds the row for 300 ms after B goes for it.
        for (int i = 0; i < 1000 && !r.started && !r.done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const bool finishedEarly = r.done;
        if (commit)
            a->Commit(ta);
        else
            a->Rollback(ta);
        other.join();

        EXPECT_FALSE(finishedEarly) << qPrintable(r.error);
        EXPECT_GE(r.elapsedMs, 200);
        if (commit) {
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.conflict);
            EXPECT_TRUE(r.error.contains(QStringLiteral("update conflicts with concurrent update")))
                << qPrintable(r.error);
        } else {
            EXPECT_TRUE(r.ok) << qPrintable(r.error);
        }
    }
    // 100 + 10 (A's commit) + 1 (B after A's rollback).
    auto c = OpenServerDatabase(*Database);
    TSQLStatement st(c.get());
    st.Execute(QStringLiteral("SELECT SALDO FROM SALDOS_TESTE WHERE ID = 1"));
    ASSERT_TRUE(st.Next());
    EXPECT_EQ(st.Value(0), QVariant(111.0));
}

} // namespace
