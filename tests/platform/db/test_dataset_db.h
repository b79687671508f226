/*
 * Gives a test a live connection plus a query, provider and client dataset already chained over a
 * table of five known rows. The database file and its tables are made once per test program, by
 * the first call that asks for the path, and the rows are deleted and inserted again before each
 * test. SetUp only wires the chain and opens no dataset, so a test can still change the SQL or the
 * settings before it opens the client dataset. Scalar reads through a fresh connection and so
 * shows what a test has really committed.
 */
#pragma once
// A database of this test program for the dataset tests: products and items, refilled before
// each test, with the query / provider / client dataset threes the system uses.

#include "platform/db/ClientDataSet.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/db/SQLStatement.h"
#include "tests/support/DbTestSupport.h"

#include <gtest/gtest.h>

class DataSetDb : public ::testing::Test {
protected:
    static QString Path()
    {
        // A function-local static is filled on the first call and kept for the rest of the run. If
        // a DDL statement throws, the static stays unset and the next call tries the whole build
        // again.
        static const QString path = [] {
            const QString p = NewTestDatabase(QStringLiteral("DATASETS.FDB"), false);
            TSQLConnection c;
            c.Params.Database = p;
            c.Open();
            for (const char* ddl : {
                     "create table PRODUTO (ID integer not null primary key, DESCRICAO varchar(50) not null, "
                     "PRECO double precision check (PRECO >= 0), ATIVO char(1) default 'S', CADASTRO date, "
                     "ESTOQUE numeric(15,3), OBS blob sub_type text)",
                     "create generator PRODUTO_ID",
                     "create table ITEM (ID integer not null primary key, PRODUTO integer not null, "
                     "QUANT double precision check (QUANT > 0))",
                     "create table TIPOS (C char(1), V varchar(10), I integer, S smallint, B bigint, F float, "
                     "D double precision, N numeric(15,2), DC decimal(9,4), DT date, TM time, TS timestamp, "
                     "MT blob sub_type text, BL blob sub_type 0, BO boolean)",
                 })
                c.ExecuteDirect(QString::fromLatin1(ddl));
            return p;
        }();
        return path;
    }

    // The caller owns the new connection. The first call also builds the database, through Path().
    static std::unique_ptr<TSQLConnection> Connect()
    {
        auto c = std::make_unique<TSQLConnection>();
        c->Params.Database = Path();
        c->Open();
        return c;
    }

    void SetUp() override
    {
        Conn = Connect();
        ResetData();
        Qry.setObjectName(QStringLiteral("QryProdutos"));
        Qry.SetSQLConnection(Conn.get());
        Qry.SQL().Add(QStringLiteral("select * from produto order by id"));
        Dsp.SetDataSet(&Qry);
        Cds.setObjectName(QStringLiteral("CdsProdutos"));
        Cds.SetProvider(&Dsp);
    }

    // The five products, committed.
    void ResetData()
    {
        // Rows 4 and 5 leave CADASTRO and ESTOQUE null, and the names mix case and an accent,
        // hence fromUtf8. With the generator at 5, the next value taken by one is 6.
        for (const char* sql : {
                 "delete from ITEM",
                 "delete from PRODUTO",
                 "insert into PRODUTO (ID, DESCRICAO, PRECO, ATIVO, CADASTRO, ESTOQUE) values "
                 "(1, 'Banana', 3.5, 'S', '2026-12-01', 10.5)",
                 "insert into PRODUTO (ID, DESCRICAO, PRECO, ATIVO, CADASTRO, ESTOQUE) values "
                 "(2, 'abacaxi', 7, 'S', '2026-12-02', 3)",
                 "insert into PRODUTO (ID, DESCRICAO, PRECO, ATIVO, CADASTRO, ESTOQUE) values "
                 "(3, 'Água de coco', 5.25, 'N', '2026-11-30', 0)",
                 "insert into PRODUTO (ID, DESCRICAO, PRECO, ATIVO) values (4, 'Caju', 9, 'S')",
                 "insert into PRODUTO (ID, DESCRICAO, PRECO, ATIVO) values (5, 'banana nanica', 2, 'N')",
                 "set generator PRODUTO_ID to 5",
             })
            Conn->ExecuteDirect(QString::fromUtf8(sql));
    }

    void TearDown() override
    {
        Cds.Close();
        Qry.Close();
    }

    // One value read on a connection of its own, so only committed data is seen.
    static QVariant Scalar(const QString& sql)
    {
        auto c = Connect();
        TSQLStatement st(c.get());
        st.Execute(sql);
        // No row and a null column both come back as an invalid QVariant, so a caller cannot tell
        // them apart.
        const QVariant v = st.Next() ? (st.IsNull(0) ? QVariant() : st.Value(0)) : QVariant();
        st.CloseCursor();
        return v;
    }

    // Declared first and so destroyed last: the query holds a raw pointer to this connection.
    std::unique_ptr<TSQLConnection> Conn;
    TSQLQuery Qry;
    TDataSetProvider Dsp;
    TClientDataSet Cds;
};
