// The commit path: its own transaction per save, nested saves, failures that leave the dataset
// as it was, and rows changed or deleted by another connection.
#include "platform/db/Commit.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"
#include "test_dataset_db.h"

namespace {

using CommitPath = DataSetDb;

TEST_F(CommitPath, ConstraintViolationRollsBackAndKeepsTheDataSetAsItWas)
{
    Cds.Open();
    // One change already in the log, and a row being edited with a value the table rejects.
    ASSERT_TRUE(Cds.Locate("ID", 1));
    Cds.Edit();
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Banana prata"));
    Cds.Post();
    ASSERT_TRUE(Cds.Locate("ID", 4));
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(-1);
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EDatabaseError);

    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Cds.FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(Cds.FieldByName("PRECO")->AsFloat(), -1.0);
    EXPECT_TRUE(Cds.Modified());
    EXPECT_EQ(Cds.ChangeCount(), 1);
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 1"), QVariant(QStringLiteral("Banana")));

    // Cancel still brings back the value the row had before the edit.
    Cds.Cancel();
    EXPECT_EQ(Cds.FieldByName("PRECO")->AsFloat(), 9.0);
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(-2);
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EDatabaseError);
    // Corrected, the same dataset saves.
    Cds.FieldByName("PRECO")->SetAsFloat(8.5);
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds.ChangeCount(), 0);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 4"), QVariant(8.5));
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 1"), QVariant(QStringLiteral("Banana prata")));
}

TEST_F(CommitPath, FailedInsertIsStillBeingInserted)
{
    Cds.Open();
    Cds.Locate("ID", 3);
    Cds.Insert();
    Cds.FieldByName("ID")->SetAsInteger(1); // the key is taken
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Repetido"));
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EDatabaseError);
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Cds.RecordCount(), 5);
    EXPECT_EQ(Cds.ChangeCount(), 0);
    EXPECT_EQ(Cds.FieldByName("DESCRICAO")->AsString(), QStringLiteral("Repetido"));
    Cds.FieldByName("ID")->SetAsInteger(10);
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 10"), QVariant(QStringLiteral("Repetido")));
    Cds.Cancel(); // nothing pending: no effect
    EXPECT_EQ(Cds.RecordCount(), 6);
}

TEST_F(CommitPath, AbortInBeforePostStoresNothing)
{
    Cds.BeforePost = [](TDataSet*) { Abort(); };
    Cds.Open();
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(1);
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EAbort);
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 1"), QVariant(3.5));
}

TEST_F(CommitPath, AfterApplyUpdatesRunsInsideTheSave)
{
    Cds.Open();
    bool fail = true;
    int runs = 0;
    Cds.AfterApplyUpdates = [&](TDataSet* ds) {
        ++runs;
        // The rows are written but not yet committed: another connection cannot see them.
        EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 1"), QVariant(3.5));
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
        if (fail)
            throw EDatabaseError(QStringLiteral("Falha depois de gravar"));
    };
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(1.25);
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EDatabaseError);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 1"), QVariant(3.5));
    EXPECT_EQ(Cds.State(), TDataSetState::dsEdit);
    fail = false;
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 1"), QVariant(1.25));
}

TEST_F(CommitPath, ClosedOrUnchangedDataSetStartsNothing)
{
    const TConnectionCounters antes = Conn->Counters();
    CommitDataSet(Conn.get(), &Cds);
    Cds.Open();
    const qint64 leitura = Conn->Counters().TransactionsStarted - antes.TransactionsStarted; // the read-only one
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Conn->Counters().TransactionsStarted - antes.TransactionsStarted, leitura);
    EXPECT_EQ(Conn->Counters().TransactionsCommitted, antes.TransactionsCommitted);
}

// One save is one transaction and one commit, whatever it writes; inside a caller's transaction
// it commits nothing and its rows are the caller's to keep or lose.
TEST_F(CommitPath, OneSaveOneCommitAndNoneInsideACallersTransaction)
{
    Cds.Open();
    for (int id : { 8, 9, 10 }) {
        Cds.Append();
        Cds.FieldByName("ID")->SetAsInteger(id);
        Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("P%1").arg(id));
        Cds.Post();
    }
    Cds.Edit();
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("editado"));
    TConnectionCounters antes = Conn->Counters();
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Conn->Counters().TransactionsStarted - antes.TransactionsStarted, 1);
    EXPECT_EQ(Conn->Counters().TransactionsCommitted - antes.TransactionsCommitted, 1);
    EXPECT_EQ(Scalar("select count(*) from PRODUTO where ID between 8 and 10"), QVariant(3));

    for (bool confirma : { false, true }) {
        SCOPED_TRACE(confirma ? "the caller commits" : "the caller rolls back");
        // The change log was merged with the save: after an action rolled back, its datasets are
        // read again.
        Cds.Close();
        Cds.Open();
        Cds.Locate(QStringLiteral("ID"), 8);
        Cds.Edit();
        Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("acao"));
        antes = Conn->Counters();
        {
            TScopedTransaction acao(*Conn);
            CommitDataSet(Conn.get(), &Cds);
            EXPECT_TRUE(acao.Active());
            EXPECT_EQ(Conn->Counters().TransactionsCommitted, antes.TransactionsCommitted);
            if (confirma)
                acao.Commit();
        }
        EXPECT_EQ(Conn->Counters().TransactionsStarted - antes.TransactionsStarted, 1);
        EXPECT_EQ(Conn->Counters().TransactionsCommitted - antes.TransactionsCommitted, confirma ? 1 : 0);
        EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 8"),
            QVariant(confirma ? QStringLiteral("acao") : QStringLiteral("P8")));
    }
}

// An item dataset saved from the product's before-post handler, as the system's nested saves do.
class NestedSave : public DataSetDb {
protected:
    void SetUp() override
    {
        DataSetDb::SetUp();
        QryItem.SetSQLConnection(Conn.get());
        QryItem.SQL().Add(QStringLiteral("select * from item"));
        DspItem.SetDataSet(&QryItem);
        CdsItem.SetProvider(&DspItem);
        CdsItem.Open();
        Cds.BeforePost = [this](TDataSet* ds) {
            CdsItem.Append();
            CdsItem.FieldByName("ID")->SetAsInteger(ds->FieldByName("ID")->AsInteger() * 10);
            CdsItem.FieldByName("PRODUTO")->SetAsInteger(ds->FieldByName("ID")->AsInteger());
            CdsItem.FieldByName("QUANT")->SetAsFloat(ItemQuantity);
            try {
                CommitDataSet(Conn.get(), &CdsItem);
                ++InnerSaves;
            } catch (const Exception& e) {
                InnerError = e.Message(); // the helper shows it and goes on
            }
        };
        Cds.Open();
    }
    void TearDown() override
    {
        CdsItem.Close();
        DataSetDb::TearDown();
    }

    TSQLQuery QryItem;
    TDataSetProvider DspItem;
    TClientDataSet CdsItem;
    double ItemQuantity = 2;
    int InnerSaves = 0;
    QString InnerError;
};

TEST_F(NestedSave, StoresBothRows)
{
    Cds.Append();
    Cds.FieldByName("ID")->SetAsInteger(8);
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Kiwi"));
    CdsItem.BeforePost = [this](TDataSet*) {
        // The outer save holds the tag it was given, and the inner one joins it.
        EXPECT_TRUE(Conn->InTransaction(777));
        EXPECT_EQ(Conn->CurrentTransactionID(), 777u);
    };
    const TConnectionCounters antes = Conn->Counters();
    CommitDataSet(Conn.get(), &Cds, 777);
    EXPECT_EQ(InnerSaves, 1);
    EXPECT_EQ(Conn->Counters().TransactionsStarted - antes.TransactionsStarted, 1);
    EXPECT_EQ(Conn->Counters().TransactionsCommitted - antes.TransactionsCommitted, 1);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 8"), QVariant(QStringLiteral("Kiwi")));
    EXPECT_EQ(Scalar("select PRODUTO from ITEM where ID = 80"), QVariant(8));
    EXPECT_EQ(CdsItem.ChangeCount(), 0);
}

TEST_F(NestedSave, FailedInnerSaveLeavesTheOuterOneToCommit)
{
    ItemQuantity = 0; // the item table rejects it
    Cds.Append();
    Cds.FieldByName("ID")->SetAsInteger(8);
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Kiwi"));
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_FALSE(InnerError.isEmpty());
    EXPECT_EQ(InnerSaves, 0);
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 8"), QVariant(QStringLiteral("Kiwi")));
    EXPECT_EQ(Scalar("select count(*) from ITEM"), QVariant(0));
    // The item is still waiting in its own dataset, unsaved and in insert state.
    EXPECT_EQ(CdsItem.State(), TDataSetState::dsInsert);
    EXPECT_FALSE(Conn->InTransaction());
}

// The rows of one save stand or fall together: the inner save was part of the outer one.
TEST_F(NestedSave, FailedOuterSaveTakesTheInnerOneWithIt)
{
    Cds.Append();
    Cds.FieldByName("ID")->SetAsInteger(8);
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Kiwi"));
    Cds.FieldByName("PRECO")->SetAsFloat(-3); // the product table rejects it
    EXPECT_THROW(CommitDataSet(Conn.get(), &Cds), EDatabaseError);
    EXPECT_EQ(InnerSaves, 1);
    EXPECT_EQ(Scalar("select count(*) from PRODUTO where ID = 8"), QVariant(0));
    EXPECT_EQ(Scalar("select count(*) from ITEM where ID = 80"), QVariant(0));
    EXPECT_EQ(Cds.State(), TDataSetState::dsInsert);
    EXPECT_FALSE(Conn->InTransaction());
}

TEST_F(CommitPath, RowDeletedByAnotherConnectionFailsAndKeepsTheWholeLog)
{
    struct Case {
        const char* name;
        bool deleteRow;
    };
    for (const Case c : { Case { "update", false }, Case { "delete", true } }) {
        Cds.Close();
        ResetData();
        Cds.Open();
        ASSERT_TRUE(Cds.Locate("ID", 1));
        Cds.Edit();
        Cds.FieldByName("PRECO")->SetAsFloat(4);
        Cds.Post();
        ASSERT_TRUE(Cds.Locate("ID", 2));
        if (c.deleteRow) {
            Cds.Delete();
        } else {
            Cds.Edit();
            Cds.FieldByName("PRECO")->SetAsFloat(8);
            Cds.Post();
        }
        auto other = Connect();
        other->ExecuteDirect(QStringLiteral("delete from PRODUTO where ID = 2"));

        try {
            CommitDataSet(Conn.get(), &Cds);
            ADD_FAILURE() << c.name << " saved a row that is gone";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Record not found or changed by another user")) << c.name;
        }
        EXPECT_EQ(Cds.ChangeCount(), 2) << c.name;
        EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 1"), QVariant(3.5)) << c.name;
        EXPECT_FALSE(Conn->InTransaction());
    }
}

TEST_F(CommitPath, RowChangedByAnotherConnectionIsOverwrittenByKey)
{
    Cds.Open();
    ASSERT_TRUE(Cds.Locate("ID", 2));
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(8);
    Cds.Post();
    auto other = Connect();
    other->ExecuteDirect(QStringLiteral("update PRODUTO set PRECO = 100, DESCRICAO = 'Abacaxi' where ID = 2"));
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 2"), QVariant(8.0));
    // Columns this dataset did not change keep the other connection's value.
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 2"), QVariant(QStringLiteral("Abacaxi")));
}

} // namespace
