// A client dataset read in packets: the first rows at open, the rest as the cursor, Last or a
// grid reach them, with the source's cursor open in between.
#include "platform/db/Commit.h"
#include "platform/ui/DataGrid.h"
#include "test_dataset_db.h"

namespace {

TEST_F(DataSetDb, PacketsReadOnDemand)
{
    Cds.SetPacketRecords(2);
    Cds.Open();
    EXPECT_EQ(Cds.RecordCount(), 2);
    EXPECT_TRUE(Cds.HasMoreRecords());
    QList<int> ids;
    for (Cds.First(); !Cds.Eof(); Cds.Next())
        ids << Cds.FieldByName("ID")->AsInteger();
    EXPECT_EQ(ids, QList<int>({ 1, 2, 3, 4, 5 }));
    EXPECT_EQ(Cds.RecordCount(), 5);
    EXPECT_FALSE(Cds.HasMoreRecords());

    struct Caso {
        int pacote;
        QList<int> trazidas; // GetNextPacket's answers after the open
    };
    const Caso casos[] = { { 2, { 2, 1, 0 } }, { 5, { 0 } }, { 1, { 1, 1, 1, 1, 0 } }, { 6, { 0 } } };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pacote);
        Cds.Close();
        Cds.SetPacketRecords(c.pacote);
        Cds.Open();
        EXPECT_EQ(Cds.RecordCount(), qMin(c.pacote, 5));
        QList<int> trazidas;
        for (int i = 0; i < int(c.trazidas.size()); ++i)
            trazidas << Cds.GetNextPacket();
        EXPECT_EQ(trazidas, c.trazidas);
        EXPECT_EQ(Cds.RecordCount(), 5);
        EXPECT_FALSE(Cds.HasMoreRecords());
    }

    // Last reads everything; a save between packets leaves the rest to come.
    Cds.Close();
    Cds.SetPacketRecords(2);
    Cds.Open();
    Cds.Edit();
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Abacate"));
    CommitDataSet(Conn.get(), &Cds);
    Cds.Last();
    EXPECT_EQ(Cds.FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(Cds.RecordCount(), 5);
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 1"), QVariant(QStringLiteral("Abacate")));

    // Closed halfway, opened again: from the start.
    Cds.Close();
    Cds.Open();
    EXPECT_EQ(Cds.RecordCount(), 2);
    EXPECT_EQ(Cds.FieldByName("ID")->AsInteger(), 1);
    Cds.Close();
    Cds.SetPacketRecords(-1);
    Cds.Open();
    EXPECT_EQ(Cds.RecordCount(), 5);
    EXPECT_FALSE(Cds.HasMoreRecords());
}

TEST_F(DataSetDb, GridAsksForTheNextPacket)
{
    Cds.SetPacketRecords(2);
    Cds.Open();
    TDataSetTableModel modelo;
    modelo.SetDataSet(&Cds);
    EXPECT_EQ(modelo.rowCount(), 2);
    ASSERT_TRUE(modelo.canFetchMore({}));
    modelo.fetchMore({});
    EXPECT_EQ(modelo.rowCount(), 4);
    modelo.fetchMore({});
    EXPECT_EQ(modelo.rowCount(), 5);
    EXPECT_FALSE(modelo.canFetchMore({}));
    EXPECT_EQ(Cds.FieldByName("ID")->AsInteger(), 1); // reading on does not move the cursor
}

} // namespace
