// Client datasets over a real embedded Firebird table: open, search, edit, insert, delete,
// save and read back; field categories of every column type; queries read forward.
#include "platform/db/Commit.h"
#include "platform/sys/Exceptions.h"
#include "test_dataset_db.h"

namespace {

// Walks the dataset from the first row and returns the IDs in the order the cursor meets them, so
// an active filter and index show in the result. The cursor ends past the last row, so a test that
// needs a certain row must locate it again afterwards. An empty dataset gives an empty list.
QList<int> Ids(TClientDataSet& cds)
{
    QList<int> ids;
    for (cds.First(); !cds.Eof(); cds.Next())
        ids << cds.FieldByName("ID")->AsInteger();
    return ids;
}

TEST_F(DataSetDb, OpenLocateEditSaveAndReadBack)
{
    Cds.Open();
    EXPECT_EQ(Cds.RecordCount(), 5);
    EXPECT_EQ(Cds.FieldCount(), 7);
    // With both options, "água" matches the start of "Água de coco" in spite of the capital.
    // Without partial key the whole text would have to match, and without the case option the
    // first letter would fail.
    ASSERT_TRUE(Cds.Locate("DESCRICAO", "água", TLocateOption::loCaseInsensitive | TLocateOption::loPartialKey));
    EXPECT_EQ(Cds.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(Cds.FieldByName("CADASTRO")->AsString(), QStringLiteral("30/11/2026"));
    EXPECT_EQ(Cds.FieldByName("ESTOQUE")->AsFloat(), 0.0);
    Cds.Edit();
    // Text set on a float or date field is read in the Brazilian form: "6,75" becomes 6.75, and
    // "10/12/2026" below is 10 December, not 12 October.
    Cds.FieldByName("PRECO")->SetAsString(QStringLiteral("6,75"));
    Cds.FieldByName("OBS")->SetAsString(QStringLiteral("Gelada, 300 ml"));
    Cds.FieldByName("CADASTRO")->SetAsString(QStringLiteral("10/12/2026"));
    // The record is still being edited here, with no Post before it. CommitDataSet has to post it,
    // write the log and end the transaction, and the three checks below cover each of those
    // results.
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Cds.ChangeCount(), 0);
    EXPECT_FALSE(Conn->InTransaction());

    // Scalar reads through SQL, not through Cds, so these checks see what reached the table rather
    // than what the client rows still hold in memory.
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 3"), QVariant(6.75));
    EXPECT_EQ(Scalar("select OBS from PRODUTO where ID = 3"), QVariant(QStringLiteral("Gelada, 300 ml")));
    EXPECT_EQ(Scalar("select CADASTRO from PRODUTO where ID = 3"), QVariant(QDate(2026, 12, 10)));
    // Only the changed columns were written: the others are as they were.
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 3"), QVariant(QStringLiteral("Água de coco")));

    // Closing drops the client's rows, so the values checked after the reopening come from the
    // table.
    Cds.Close();
    Cds.Open();
    ASSERT_TRUE(Cds.Locate("ID", 3));
    EXPECT_EQ(Cds.FieldByName("PRECO")->AsFloat(), 6.75);
    EXPECT_EQ(Cds.FieldByName("OBS")->AsString(), QStringLiteral("Gelada, 300 ml"));
}

TEST_F(DataSetDb, InsertWithGeneratorKeyAndDelete)
{
    // The key is drawn from the generator as soon as a row is appended, not when it is saved, so
    // rows that are still unsaved already have their IDs. The two rows below get 6 and 7,
    // following the five already there.
    Cds.OnNewRecord = [this](TDataSet* ds) {
        ds->FieldByName("ID")->SetAsLargeInt(Conn->GenId(QStringLiteral("PRODUTO_ID")));
        ds->FieldByName("PRECO")->SetAsFloat(0);
    };
    Cds.Open();
    Cds.Append();
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Caqui"));
    Cds.Post();
    Cds.Append();
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Figo"));
    ASSERT_TRUE(Cds.Locate("ID", 2)); // the scroll posts the second row
    Cds.Delete();
    // Two inserted rows and one deleted row make three changes; none of them has reached the table
    // before the commit.
    EXPECT_EQ(Cds.ChangeCount(), 3);
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Cds.ChangeCount(), 0);

    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 6"), QVariant(QStringLiteral("Caqui")));
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 7"), QVariant(QStringLiteral("Figo")));
    // A column the insert left out takes its default.
    EXPECT_EQ(Scalar("select ATIVO from PRODUTO where ID = 7"), QVariant(QStringLiteral("S")));
    // The deleted row is really gone from the table, not just hidden in the client dataset.
    EXPECT_EQ(Scalar("select count(*) from PRODUTO where ID = 2"), QVariant(0));
    Cds.Close();
    Cds.Open();
    EXPECT_EQ(Ids(Cds), QList<int>({ 1, 3, 4, 5, 6, 7 }));
}

TEST_F(DataSetDb, CancelUpdatesWritesNothing)
{
    Cds.Open();
    Cds.Edit();
    // The cursor is on the first row after Open, so this renames ID 1. Together with the deletion
    // of the last row, ID 5, it leaves one change of each kind for CancelUpdates to undo.
    Cds.FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Banana prata"));
    Cds.Post();
    Cds.Last();
    Cds.Delete();
    Cds.CancelUpdates();
    EXPECT_EQ(Cds.ChangeCount(), 0);
    // Committing an empty log must be accepted and change nothing: the table keeps the old name
    // and its five rows.
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Scalar("select DESCRICAO from PRODUTO where ID = 1"), QVariant(QStringLiteral("Banana")));
    EXPECT_EQ(Scalar("select count(*) from PRODUTO"), QVariant(5));
    EXPECT_EQ(Ids(Cds), QList<int>({ 1, 2, 3, 4, 5 }));
}

TEST_F(DataSetDb, FilterOrderAndParameters)
{
    Qry.SQL().Clear();
    Qry.SQL().Add(QStringLiteral("select * from produto"));
    Qry.SQL().Add(QStringLiteral("where produto.preco >= :pMin"));
    // Builds the client's parameter list from the text of the query behind the provider. It has to
    // run after the SQL is set, and values are assigned after it. The text says pMin and the
    // lookup PMIN, so names are matched without regard to case.
    Cds.FetchParams();
    ASSERT_EQ(Cds.Params().Count(), 1);
    Cds.Params().ParamByName("PMIN")->SetAsFloat(3.5);
    Cds.SetIndexFieldNames(QStringLiteral("DESCRICAO"));
    Cds.Open();
    // The parameter 3.5 lets in IDs 1, 2, 3 and 4 and leaves out 5, which costs 2. Ordered by
    // description they are abacaxi, Água de coco, Banana, Caju.
    EXPECT_EQ(Ids(Cds), QList<int>({ 2, 3, 1, 4 }));
    // The filter works on the rows already fetched, with dates written day first. Água de coco
    // fails on both conditions, and Caju drops out because its date is null, which leaves 2 and 1
    // in index order.
    Cds.SetFilter(QStringLiteral("ATIVO = 'S' and CADASTRO >= '01/12/2026'"));
    Cds.SetFiltered(true);
    EXPECT_EQ(Ids(Cds), QList<int>({ 2, 1 }));
    Cds.SetFiltered(false);
    Cds.SetIndexFieldNames(QStringLiteral("PRECO"));
    EXPECT_EQ(Ids(Cds), QList<int>({ 1, 3, 2, 4 }));

    Cds.Close();
    // A new parameter value takes effect at the next Open, which runs the query again. No price
    // reaches 100, so the dataset opens empty, without an error.
    Cds.Params().ParamByName("pMin")->SetAsFloat(100);
    Cds.Open();
    EXPECT_TRUE(Cds.IsEmpty());
}

TEST_F(DataSetDb, ParametersComeFromTheQueryWhenNoneWereFetched)
{
    Qry.SQL().SetText(QStringLiteral("select * from produto where id = :pID"));
    // The parameter is asked for by name with no FetchParams before it, so the list must be filled
    // from the query's text on this first use.
    Cds.Params().ParamByName("pID")->SetAsInteger(4);
    Cds.Open();
    EXPECT_EQ(Ids(Cds), QList<int>({ 4 }));
}

TEST_F(DataSetDb, PersistentFieldsKeepTheirPropertiesAndMustExist)
{
    // Fields added before Open are persistent: the dataset keeps to these three and makes none for
    // the other columns of the select. The returned pointers stay usable across Close and Open.
    TField* id = Cds.AddField<TIntegerField>("ID");
    TField* descricao = Cds.AddField<TStringField>("DESCRICAO");
    descricao->SetDisplayLabel(QStringLiteral("Descrição"));
    descricao->SetRequired(true);
    TField* preco = Cds.AddField<TFloatField>("PRECO");
    preco->SetDisplayFormat(QStringLiteral("###,##0.00"));
    preco->SetVisible(false);
    Cds.Open();
    EXPECT_EQ(Cds.FieldCount(), 3);
    EXPECT_EQ(descricao->Size(), 50); // the column's size
    ASSERT_TRUE(Cds.Locate("ID", 4));
    EXPECT_EQ(preco->DisplayText(), QStringLiteral("9,00"));
    // The origin is the table and column the field was read from, found at Open although the field
    // was created by hand.
    EXPECT_EQ(id->Origin(), QStringLiteral("PRODUTO.ID"));
    Cds.Edit();
    descricao->Clear();
    try {
        Cds.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The message carries the dataset's name and the field's display label, not its column
        // name.
        EXPECT_EQ(e.Message(), QStringLiteral("CdsProdutos: Field 'Descrição' must have a value"));
    }
    Cds.Cancel();
    Cds.Close();
    EXPECT_EQ(Cds.FieldCount(), 3); // persistent fields stay

    // A persistent field with no column of its name in the result makes Open fail, and the dataset
    // must be left inactive rather than half open.
    TClientDataSet other;
    other.SetProvider(&Dsp);
    other.AddField<TIntegerField>("CODIGO");
    EXPECT_THROW(other.Open(), EDatabaseError);
    EXPECT_FALSE(other.Active());
}

// Reopening keeps the binding made for the same statement and binds again for another text,
// and a missing column keeps failing however often the dataset is opened.
TEST_F(DataSetDb, ReopeningBindsFieldsToTheColumnsOfTheTextRun)
{
    Qry.SQL().SetText(QStringLiteral("select ID, DESCRICAO, PRECO from produto where id = :pID"));
    // The fields are declared in an order that differs from each select below, so a binding by
    // position instead of by name would put values in the wrong fields.
    TField* preco = Cds.AddField<TFloatField>("PRECO");
    TField* id = Cds.AddField<TIntegerField>("ID");
    TField* descricao = Cds.AddField<TStringField>("DESCRICAO");
    struct Case {
        const char* sql;
        int id;
        const char* descricao;
        double preco;
    };
    // The cases come in pairs: a repeated text with another ID reuses the binding, and a changed
    // text must make a new one. The last case returns to the first text, so a binding left over
    // from the second would show there.
    const Case cases[] = {
        { "select ID, DESCRICAO, PRECO from produto where id = :pID", 2, "abacaxi", 7 },
        { "select ID, DESCRICAO, PRECO from produto where id = :pID", 3, "Água de coco", 5.25 },
        // The same columns in another order, and a column more: the fields follow their names.
        { "select PRECO, ATIVO, DESCRICAO, ID from produto where id = :pID", 1, "Banana", 3.5 },
        { "select PRECO, ATIVO, DESCRICAO, ID from produto where id = :pID", 4, "Caju", 9 },
        { "select ID, DESCRICAO, PRECO from produto where id = :pID", 5, "banana nanica", 2 },
    };
    for (const Case& c : cases) {
        Cds.Close();
        Qry.SQL().SetText(QString::fromUtf8(c.sql));
        // The parameters are read again from the new text before the value is set. The other order
        // could leave the value on a list that is about to be replaced.
        Cds.FetchParams();
        Cds.Params().ParamByName("pID")->SetAsInteger(c.id);
        Cds.Open();
        ASSERT_EQ(Cds.RecordCount(), 1) << c.sql;
        EXPECT_EQ(id->AsInteger(), c.id) << c.sql;
        EXPECT_EQ(descricao->AsString(), QString::fromUtf8(c.descricao)) << c.sql;
        EXPECT_EQ(preco->AsFloat(), c.preco) << c.sql;
        EXPECT_EQ(Cds.FieldCount(), 3);
    }
    Cds.Close();

    // Fields made from the columns go at close and come back at the next open.
    TClientDataSet dinamico;
    // This dataset shares the provider, and so the last text set on Qry, but has no fields of its
    // own. Its three fields come from the select's three columns.
    dinamico.SetProvider(&Dsp);
    dinamico.Params().ParamByName("pID")->SetAsInteger(4);
    for (int vez = 0; vez < 2; ++vez) {
        dinamico.Open();
        EXPECT_EQ(dinamico.FieldCount(), 3);
        EXPECT_EQ(dinamico.FieldByName("DESCRICAO")->AsString(), QStringLiteral("Caju"));
        dinamico.Close();
        EXPECT_EQ(dinamico.FieldCount(), 0);
    }

    TClientDataSet falta;
    falta.SetProvider(&Dsp);
    falta.AddField<TIntegerField>("ID");
    falta.AddField<TIntegerField>("CODIGO");
    falta.Params().ParamByName("pID")->SetAsInteger(4);
    // The second round checks that a failed binding is not remembered as a good one: the same text
    // fails again, and the dataset stays closed both times.
    for (int vez = 0; vez < 2; ++vez) {
        EXPECT_THROW(falta.Open(), EDatabaseError) << vez;
        EXPECT_FALSE(falta.Active());
    }
}

TEST_F(DataSetDb, ColumnsOfOtherTablesAndExpressionsAreNotWritten)
{
    Qry.SQL().SetText(QStringLiteral("select p.*, upper(p.descricao) as MAIUSCULA, i.QUANT\n"
                                     "from produto p left join item i on i.produto = p.id"));
    // With a join the table to write to is not obvious, so the handler names it. Columns that do
    // not belong to PRODUTO are then left out of the update.
    Dsp.OnGetTableName = [](TDataSetProvider*, TDataSet*, QString& table) { table = QStringLiteral("PRODUTO"); };
    Cds.Open();
    ASSERT_TRUE(Cds.Locate("ID", 4));
    Cds.Edit();
    // The computed column and the column of ITEM can be edited in the client, but just PRECO ends
    // up in the update. ITEM still has no rows afterwards, so no insert was tried for the missing
    // side of the join.
    Cds.FieldByName("MAIUSCULA")->SetAsString(QStringLiteral("XX"));
    Cds.FieldByName("QUANT")->SetAsFloat(3);
    Cds.FieldByName("PRECO")->SetAsFloat(9.5);
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 4"), QVariant(9.5));
    EXPECT_EQ(Scalar("select count(*) from ITEM"), QVariant(0));
}

TEST_F(DataSetDb, ExplicitKeyFieldsReplaceThePrimaryKey)
{
    Cds.Open();
    // Marking DESCRICAO as a key column makes the update look for the row by its old description.
    // ID is then an ordinary column, and its change from 4 to 40 can be written.
    Cds.FieldByName("DESCRICAO")->SetProviderFlags(TProviderFlag::pfInKey | TProviderFlag::pfInUpdate);
    ASSERT_TRUE(Cds.Locate("ID", 4));
    Cds.Edit();
    Cds.FieldByName("ID")->SetAsInteger(40); // found by its description, so the key may change
    CommitDataSet(Conn.get(), &Cds);
    EXPECT_EQ(Scalar("select ID from PRODUTO where DESCRICAO = 'Caju'"), QVariant(40));
}

TEST_F(DataSetDb, ApplyUpdatesWithErrorsTolerated)
{
    Cds.Open();
    // Three edited rows, of which the database refuses the second for its price of -1. It sits in
    // the middle so that the run has to carry on past a failure.
    for (const auto& [id, price] : { std::pair { 1, 1.0 }, std::pair { 2, -1.0 }, std::pair { 3, 3.0 } }) {
        ASSERT_TRUE(Cds.Locate("ID", id));
        Cds.Edit();
        Cds.FieldByName("PRECO")->SetAsFloat(price);
        Cds.Post();
    }
    // A limit of -1 accepts any number of failures, and the result is how many there were. Rows 1
    // and 3 are saved and leave the log.
    EXPECT_EQ(Cds.ApplyUpdates(-1), 1);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Cds.ChangeCount(), 1); // the failed row stays in the log
    ASSERT_TRUE(Cds.Locate("ID", 2));
    EXPECT_EQ(Cds.UpdateStatus(), TUpdateStatus::usModified);
    // Row 2 still has its old price in the table: 1 + 7 + 3 = 11.
    EXPECT_EQ(Scalar("select sum(PRECO) from PRODUTO where ID in (1, 2, 3)"), QVariant(11.0));

    // With none tolerated the error is raised and nothing of the log is lost.
    ASSERT_TRUE(Cds.Locate("ID", 4));
    Cds.Edit();
    Cds.FieldByName("PRECO")->SetAsFloat(4);
    Cds.Post();
    EXPECT_THROW(Cds.ApplyUpdates(0), EDatabaseError);
    // The log holds the row 2 left from before and the new change to row 4. After the failure both
    // are still there to be corrected and applied again, and row 4 keeps its 9.0 in the table.
    EXPECT_EQ(Cds.ChangeCount(), 2);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 4"), QVariant(9.0));
}

TEST_F(DataSetDb, FieldCategoriesOfEveryColumnType)
{
    TSQLQuery q;
    q.SetSQLConnection(Conn.get());
    q.SQL().Add(QStringLiteral("select * from TIPOS"));
    q.Open();
    struct Case {
        const char* column;
        TFieldType type;
        const char* name;
    };
    // One entry for each column of TIPOS, in the table's order, since the loop pairs them by
    // index. Different column types can share a category: C and V are both strings, F and D both
    // floats, N and DC both FMTBcd.
    const Case cases[] = {
        { "C", TFieldType::ftString, "String" },
        { "V", TFieldType::ftString, "String" },
        { "I", TFieldType::ftInteger, "Integer" },
        { "S", TFieldType::ftSmallint, "SmallInt" },
        { "B", TFieldType::ftLargeint, "LargeInt" },
        { "F", TFieldType::ftFloat, "Float" },
        { "D", TFieldType::ftFloat, "Float" },
        { "N", TFieldType::ftFMTBcd, "FMTBcdField" },
        { "DC", TFieldType::ftFMTBcd, "FMTBcdField" },
        { "DT", TFieldType::ftDate, "Date" },
        { "TM", TFieldType::ftTime, "Time" },
        { "TS", TFieldType::ftTimeStamp, "SQLTimeStamp" },
        { "MT", TFieldType::ftMemo, "Memo" },
        { "BL", TFieldType::ftBlob, "Blob" },
        { "BO", TFieldType::ftBoolean, "Boolean" },
    };
    // An assertion, not an expectation: with a different count the loop would read past the end of
    // the cases.
    ASSERT_EQ(q.FieldCount(), int(std::size(cases)));
    for (int i = 0; i < q.FieldCount(); ++i) {
        EXPECT_EQ(q.Fields(i)->FieldName(), QLatin1String(cases[i].column));
        EXPECT_EQ(q.Fields(i)->DataType(), cases[i].type) << cases[i].column;
        EXPECT_EQ(q.Fields(i)->TypeName(), QLatin1String(cases[i].name)) << cases[i].column;
    }
    EXPECT_EQ(q.FieldByName("C")->Size(), 1);
    EXPECT_EQ(q.FieldByName("V")->Size(), 10);
    // For a string the size is its length in characters; for an exact numeric it is the number of
    // decimals.
    EXPECT_EQ(q.FieldByName("N")->Size(), 2);
}

// A query reads each column straight into its field, in the field's own form (a null and an
// empty text alike are no value); the provider's rows agree value for value.
TEST_F(DataSetDb, QueryHoldsEachColumnInItsFieldsForm)
{
    Conn->ExecuteDirect(QStringLiteral("delete from TIPOS"));
    Conn->ExecuteDirect(QStringLiteral(
        "insert into TIPOS (C, V, I, S, B, F, D, N, DC, DT, TM, TS, BO) values ('x', 'abc', -7, 3, 9000000000, 0.5, "
        "2.25, 12.34, 1.2345, '2026-12-10', '14:05:09', '2026-12-10 14:05:09', true)"));
    Conn->ExecuteDirect(QStringLiteral("insert into TIPOS (V) values ('')"));
    const QString sql
        = QStringLiteral("select C, V, I, S, B, F, D, N, DC, DT, TM, TS, BO from TIPOS order by I nulls last");
    // Dates and times are held as doubles, with the day as the whole part and the time as the
    // fraction, so the timestamp is simply the sum of the two.
    const double dia = EncodeDate(2026, 12, 10), hora = EncodeTime(14, 5, 9, 0);
    const struct {
        const char* coluna;
        QVariant valor;
    } esperado[] = {
        { "C", QStringLiteral("x") },
        { "V", QStringLiteral("abc") },
        { "I", -7 },
        { "S", 3 },
        { "B", QVariant::fromValue<qlonglong>(9000000000LL) },
        { "F", 0.5 },
        { "D", 2.25 },
        { "N", 12.34 },
        { "DC", 1.2345 },
        { "DT", dia },
        { "TM", hora },
        { "TS", dia + hora },
        { "BO", true },
    };
    TSQLQuery q;
    q.SetSQLConnection(Conn.get());
    q.SQL().Add(sql);
    q.Open();
    Qry.SQL().Clear();
    Qry.SQL().Add(sql);
    Cds.Open();
    for (const auto& e : esperado) {
        const QVariant lido = q.FieldByName(QLatin1String(e.coluna))->Value();
        EXPECT_EQ(lido.metaType(), e.valor.metaType()) << e.coluna;
        EXPECT_EQ(lido, e.valor) << e.coluna;
        const QVariant doCds = Cds.FieldByName(QLatin1String(e.coluna))->Value();
        EXPECT_EQ(doCds.metaType(), e.valor.metaType()) << e.coluna;
        EXPECT_EQ(doCds, e.valor) << e.coluna;
    }
    q.Next();
    // Without a second row the loop below would check the first row's values, so the test stops
    // here.
    ASSERT_FALSE(q.Eof());
    for (const auto& e : esperado)
        EXPECT_FALSE(q.FieldByName(QLatin1String(e.coluna))->Value().isValid()) << e.coluna;
    q.Close();
    Cds.Close();
    Conn->ExecuteDirect(QStringLiteral("delete from TIPOS"));
}

TEST_F(DataSetDb, QueryReadsForwardAndRunsStatements)
{
    TSQLQuery q;
    q.SetSQLConnection(Conn.get());
    q.SQL().Add(QStringLiteral("select id, descricao, cadastro from produto"));
    q.SQL().Add(QStringLiteral("where ativo = :pAtivo order by id"));
    q.ParamByName("pAtivo")->SetAsString(QStringLiteral("S"));
    q.Open();
    QStringList seen;
    while (!q.Eof()) {
        seen << q.FieldByName("DESCRICAO")->AsString() + QLatin1Char('/') + q.FieldByName("CADASTRO")->AsString();
        q.Next();
    }
    // The inactive rows 3 and 5 are left out. Caju has no date, and a null reads as an empty text
    // after the slash.
    EXPECT_EQ(seen, QStringList({ "Banana/01/12/2026", "abacaxi/02/12/2026", "Caju/" }));
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 4); // past the end the last row stays
    q.First(); // runs again
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 1);
    q.Close();

    q.SQL().Clear();
    q.SQL().Add(QStringLiteral("update produto set preco = preco * 2 where ativo = :pAtivo"));
    EXPECT_EQ(q.ParamByName("pAtivo")->AsString(), QStringLiteral("S")); // kept across the new text
    q.ExecSQL();
    // Rows 1, 2 and 4 are active, so three prices double; Caju goes from 9 to 18.
    EXPECT_EQ(q.RowsAffected(), 3);
    EXPECT_EQ(Scalar("select PRECO from PRODUTO where ID = 4"), QVariant(18.0));

    q.SQL().SetText(QStringLiteral("select id from produto where preco > :pPreco order by id"));
    q.ParamByName("pPreco")->SetAsFloat(3);
    q.Open();
    // After the doubling the prices are 7, 14, 5.25, 18 and 2, so four are above 3.
    EXPECT_EQ(q.RecordCount(), 4);
    EXPECT_EQ(q.FieldByName("ID")->AsInteger(), 1); // counting leaves the cursor where it was
    q.Close();

    q.SQL().SetText(QStringLiteral("select id from produto where id = :pID"));
    // A parameter never given a value is an error at Open; it is not sent as null, which would
    // quietly return no rows.
    EXPECT_THROW(q.Open(), EDatabaseError); // pID has no value
    q.ParamByName("pID")->SetAsInteger(99);
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
}

} // namespace
