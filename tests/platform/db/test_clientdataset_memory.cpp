// The client dataset in memory: states, events, navigation, change log, filter, order, search,
// calculated and lookup fields, and the notifications views listen to.
#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// One row for Products, plain enough to be written as a brace list. The name is read as UTF-8, so
// it may carry accents, and the active flag as Latin-1.
struct Product {
    int id;
    const char* name;
    double price;
    const char* active;
};

// ID, DESCRICAO, PRECO, ATIVO; rows in the order given.
std::unique_ptr<TClientDataSet> Products(std::initializer_list<Product> rows)
{
    auto cds = std::make_unique<TClientDataSet>();
    // Error messages begin with the object name, and the required field test compares the whole
    // text, so this name is part of what is checked.
    cds->setObjectName(QStringLiteral("CdsProdutos"));
    // The last argument makes ID required, so a row posted without it is refused. The other three
    // columns may stay empty.
    cds->FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    cds->FieldDefs().Add(QStringLiteral("DESCRICAO"), TFieldType::ftString, 30);
    cds->FieldDefs().Add(QStringLiteral("PRECO"), TFieldType::ftFloat);
    cds->FieldDefs().Add(QStringLiteral("ATIVO"), TFieldType::ftString, 1);
    cds->CreateDataSet();
    for (const Product& p : rows) {
        cds->Append();
        cds->FieldByName("ID")->SetAsInteger(p.id);
        cds->FieldByName("DESCRICAO")->SetAsString(QString::fromUtf8(p.name));
        cds->FieldByName("PRECO")->SetAsFloat(p.price);
        cds->FieldByName("ATIVO")->SetAsString(QString::fromLatin1(p.active));
        cds->Post();
    }
    // The rows were appended, so each of them counts as an inserted row in the change log. Merging
    // makes them the unmodified starting state; without it ChangeCount would begin at 5 for the
    // fruit and CancelUpdates would remove them.
    cds->MergeChangeLog();
    // Appending leaves the cursor on the last row. The tests count on starting at the first.
    cds->First();
    return cds;
}

// Five rows whose ID equals their position. The names mix capitals, small letters and accents, two
// of them begin with the same word, and the ATIVO values repeat, so order, filter and search each
// have close cases to tell apart.
std::unique_ptr<TClientDataSet> Fruit()
{
    return Products({ { 1, "Banana", 3.5, "S" }, { 2, "abacaxi", 7.0, "S" }, { 3, "Água de coco", 5.25, "N" },
        { 4, "Caju", 9.0, "S" }, { 5, "banana nanica", 2.0, "N" } });
}

// Lists the IDs in the order the cursor visits them, which takes in the filter and the index. It
// starts from First and ends past the last row, so the current row is lost for the caller.
QList<int> IdsMemoria(TClientDataSet& cds)
{
    QList<int> ids;
    for (cds.First(); !cds.Eof(); cds.Next())
        ids << cds.FieldByName("ID")->AsInteger();
    return ids;
}

// Records every dataset event by name.
struct EventLog {
    QStringList events;
    // Puts a recording handler on the dataset's events, replacing handlers set before. The
    // handlers hold this object's address, so the log must stay where it is for as long as the
    // dataset fires events.
    explicit EventLog(TClientDataSet& cds)
    {
        // Builds a handler that remembers the name it was made for. It keeps just the pointer,
        // which is fine for the string literals passed below.
        auto rec = [this](const char* name) { return [this, name](TDataSet*) { events << QLatin1String(name); }; };
        cds.BeforeInsert = rec("BeforeInsert");
        cds.OnNewRecord = rec("OnNewRecord");
        cds.AfterInsert = rec("AfterInsert");
        cds.BeforeEdit = rec("BeforeEdit");
        cds.BeforePost = rec("BeforePost");
        cds.AfterPost = rec("AfterPost");
        cds.BeforeDelete = rec("BeforeDelete");
        cds.AfterDelete = rec("AfterDelete");
        cds.AfterScroll = rec("AfterScroll");
    }
};

// Each case runs one action on a fresh dataset standing on its first row and compares the complete
// list of events, so an extra event fails as surely as a missing one.
TEST(ClientDataSetEvents, FireInTheClassicOrder)
{
    struct Case {
        const char* action;
        std::function<void(TClientDataSet&)> run;
        QStringList expected;
    };
    const Case cases[] = {
        { "insert", [](TClientDataSet& c) { c.Insert(); },
            { "BeforeInsert", "OnNewRecord", "AfterInsert", "AfterScroll" } },
        { "append", [](TClientDataSet& c) { c.Append(); },
            { "BeforeInsert", "OnNewRecord", "AfterInsert", "AfterScroll" } },
        { "edit and post",
            [](TClientDataSet& c) {
                c.Edit();
                c.FieldByName("PRECO")->SetAsFloat(1);
                c.Post();
            },
            { "BeforeEdit", "BeforePost", "AfterPost" } },
        { "edit twice",
            [](TClientDataSet& c) {
                c.Edit();
                c.Edit();
            },
            { "BeforeEdit" } },
        { "delete", [](TClientDataSet& c) { c.Delete(); }, { "BeforeDelete", "AfterDelete", "AfterScroll" } },
        { "next", [](TClientDataSet& c) { c.Next(); }, { "AfterScroll" } },
        { "next past the end",
            [](TClientDataSet& c) {
                // Last moves from row 1 to row 5 and fires the one AfterScroll. Next then has
                // nowhere to go and fires nothing.
                c.Last();
                c.Next();
            },
            { "AfterScroll" } },
        { "scroll posts a modified edit",
            [](TClientDataSet& c) {
                c.Edit();
                // The changed value is what makes the scroll post the record. In the next case
                // nothing was changed, so the scroll cancels the edit and no post events appear.
                c.FieldByName("PRECO")->SetAsFloat(1);
                c.Next();
            },
            { "BeforeEdit", "BeforePost", "AfterPost", "AfterScroll" } },
        { "scroll cancels an untouched edit",
            [](TClientDataSet& c) {
                c.Edit();
                c.Next();
            },
            { "BeforeEdit", "AfterScroll" } },
        { "locate found", [](TClientDataSet& c) { c.Locate("ID", 3); }, { "AfterScroll" } },
        { "locate not found", [](TClientDataSet& c) { c.Locate("ID", 99); }, {} },
    };
    for (const Case& c : cases) {
        auto cds = Fruit();
        // Attached after Fruit has built the rows, so the events of the setup are not in the log.
        EventLog log(*cds);
        c.run(*cds);
        EXPECT_EQ(log.events, c.expected) << c.action;
    }
}

TEST(ClientDataSetEvents, OpenFiresAfterOpenThenAfterScroll)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    QStringList events;
    cds.BeforeOpen = [&](TDataSet*) { events << "BeforeOpen"; };
    cds.AfterOpen = [&](TDataSet*) { events << "AfterOpen"; };
    cds.AfterScroll = [&](TDataSet*) { events << "AfterScroll"; };
    // CreateDataSet opens the dataset as well, so the open events fire here, and AfterScroll comes
    // last even though there are no rows yet.
    cds.CreateDataSet();
    EXPECT_EQ(events, QStringList({ "BeforeOpen", "AfterOpen", "AfterScroll" }));
}

TEST(ClientDataSetEvents, AbortInBeforePostLeavesTheRecordAsItWas)
{
    struct Case {
        const char* name;
        bool insert;
    };
    for (const Case c : { Case { "edit", false }, Case { "insert", true } }) {
        auto cds = Fruit();
        cds->Locate("ID", 2);
        bool reject = true;
        // The handler holds the flag by reference, so the test can let the second attempt through
        // without setting a new handler.
        cds->BeforePost = [&](TDataSet*) {
            if (reject)
                Abort();
        };
        if (c.insert) {
            cds->Insert();
            cds->FieldByName("ID")->SetAsInteger(10);
        } else {
            cds->Edit();
        }
        cds->FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Abacaxi pérola"));
        EXPECT_THROW(cds->Post(), EAbort) << c.name;
        // A refused post leaves the dataset in the state it was in, with the typed text still
        // there and nothing logged, so the user can correct the record and post again.
        EXPECT_EQ(cds->State(), c.insert ? TDataSetState::dsInsert : TDataSetState::dsEdit) << c.name;
        EXPECT_EQ(cds->FieldByName("DESCRICAO")->AsString(), QStringLiteral("Abacaxi pérola")) << c.name;
        EXPECT_EQ(cds->ChangeCount(), 0) << c.name;
        EXPECT_TRUE(cds->Modified()) << c.name;
        // The handler accepts the next attempt.
        reject = false;
        cds->Post();
        EXPECT_EQ(cds->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(cds->ChangeCount(), 1) << c.name;
        // An accepted insert makes six rows; an edit leaves the five.
        EXPECT_EQ(cds->RecordCount(), c.insert ? 6 : 5) << c.name;
    }
}

TEST(ClientDataSetEvents, FailingNewRecordHandlerTakesTheRowBack)
{
    auto cds = Fruit();
    cds->Locate("ID", 4);
    cds->OnNewRecord = [](TDataSet*) { Abort(); };
    // The row has already been opened when the handler aborts, so Insert must remove it, go back
    // to browsing and return to the row with ID 4 before the exception reaches the caller.
    EXPECT_THROW(cds->Insert(), EAbort);
    EXPECT_EQ(cds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds->RecordCount(), 5);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
}

TEST(ClientDataSetEditing, NewRecordDefaultsAreNotModificationsAndCancelRestores)
{
    auto cds = Fruit();
    cds->OnNewRecord = [](TDataSet* ds) { ds->FieldByName("ATIVO")->SetAsString("S"); };
    cds->Append();
    EXPECT_EQ(cds->FieldByName("ATIVO")->AsString(), QStringLiteral("S"));
    // Values set in OnNewRecord are defaults and do not mark the record as modified. This matters
    // because an unmodified record is dropped when the cursor moves on instead of being posted.
    EXPECT_FALSE(cds->Modified());
    cds->Cancel();
    EXPECT_EQ(cds->RecordCount(), 5);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 1); // back where it was

    cds->Locate("ID", 3);
    cds->Edit();
    cds->FieldByName("PRECO")->SetAsFloat(99);
    cds->FieldByName("DESCRICAO")->Clear();
    // Cancel brings back both the overwritten price and the cleared text, and the row does not
    // enter the change log.
    cds->Cancel();
    EXPECT_EQ(cds->FieldByName("PRECO")->AsFloat(), 5.25);
    EXPECT_EQ(cds->FieldByName("DESCRICAO")->AsString(), QStringLiteral("Água de coco"));
    EXPECT_EQ(cds->ChangeCount(), 0);
}

TEST(ClientDataSetEditing, RequiredFieldLeftEmptyRaisesWithItsLabel)
{
    auto cds = Fruit();
    // The label is given so that the message can be seen to use it in place of the column name.
    cds->FieldByName("ID")->SetDisplayLabel(QStringLiteral("Código"));
    cds->Append();
    cds->FieldByName("DESCRICAO")->SetAsString(QStringLiteral("Sem código"));
    try {
        cds->Post();
        FAIL() << "posted without the required field";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("CdsProdutos: Field 'Código' must have a value"));
    }
    // The failed post keeps the row open for insertion, so filling in the missing ID and posting
    // again completes the same row.
    EXPECT_EQ(cds->State(), TDataSetState::dsInsert);
    cds->FieldByName("ID")->SetAsInteger(6);
    cds->Post();
    EXPECT_EQ(cds->RecordCount(), 6);
}

TEST(ClientDataSetEditing, WritesNeedEditOrInsertAndWritableFields)
{
    auto cds = Fruit();
    // The dataset is browsing, and a field can be written only while a record is being edited or
    // inserted. The read-only field below is refused even during an edit.
    EXPECT_THROW(cds->FieldByName("PRECO")->SetAsFloat(1), EDatabaseError);
    cds->FieldByName("ID")->SetReadOnly(true);
    cds->Edit();
    EXPECT_THROW(cds->FieldByName("ID")->SetAsInteger(1), EDatabaseError);
    cds->Cancel();
    TClientDataSet closed;
    closed.FieldDefs().Add(QStringLiteral("X"), TFieldType::ftInteger);
    EXPECT_THROW(closed.Edit(), EDatabaseError);
    EXPECT_THROW(closed.Open(), EDatabaseError); // no provider, no data
}

TEST(ClientDataSetEditing, EditOnAnEmptyDataSetInserts)
{
    auto cds = Products({});
    EXPECT_TRUE(cds->IsEmpty());
    // There is no row to edit, so Edit starts an insertion. The row being typed already counts for
    // IsEmpty, though it has not been posted.
    cds->Edit();
    EXPECT_EQ(cds->State(), TDataSetState::dsInsert);
    EXPECT_FALSE(cds->IsEmpty());
}

TEST(ClientDataSetNavigation, CursorFlagsAndCounts)
{
    auto cds = Fruit();
    EXPECT_TRUE(cds->Bof());
    EXPECT_FALSE(cds->Eof());
    EXPECT_EQ(cds->RecNo(), 1);
    EXPECT_EQ(cds->RecordCount(), 5);
    // Moving back from the first row stays on it. RecNo counts from 1, unlike the row numbers that
    // the view signals carry, which count from 0.
    cds->Prior();
    EXPECT_TRUE(cds->Bof());
    EXPECT_EQ(cds->RecNo(), 1);
    cds->Last();
    // Last sets Eof at once, while a Next that arrives at the last row does not. The loop in
    // IdsMemoria depends on this difference; otherwise it would stop before reading ID 5.
    EXPECT_TRUE(cds->Eof());
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 5);
    cds->Next();
    EXPECT_TRUE(cds->Eof());
    EXPECT_EQ(cds->RecNo(), 5);
    cds->SetRecNo(3);
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_FALSE(cds->Bof() || cds->Eof());
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 2, 3, 4, 5 }));

    auto empty = Products({});
    // An empty dataset is at both ends at once, its fields read as null, and deleting raises an
    // error.
    EXPECT_TRUE(empty->Bof() && empty->Eof() && empty->IsEmpty());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->FieldByName("ID")->IsNull());
    EXPECT_THROW(empty->Delete(), EDatabaseError);
}

TEST(ClientDataSetNavigation, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd)
{
    auto cds = Fruit();
    cds->Locate("ID", 3);
    // Insert opens the new row in front of ID 3, so 30 lands between 2 and 3, while Append ignores
    // the current row and goes to the end.
    cds->Insert();
    cds->FieldByName("ID")->SetAsInteger(30);
    cds->Post();
    cds->Append();
    cds->FieldByName("ID")->SetAsInteger(60);
    cds->Post();
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 2, 30, 3, 4, 5, 60 }));
}

TEST(ClientDataSetNavigation, DeleteMovesToTheNextRow)
{
    auto cds = Fruit();
    cds->Locate("ID", 2);
    cds->Delete();
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 3);
    cds->Last();
    cds->Delete();
    // With no next row to move to, deleting the last one makes the row before it current.
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 3, 4 }));
}

TEST(ClientDataSetChangeLog, CountsChangedRowsAndCancelsThem)
{
    auto cds = Fruit();
    cds->Locate("ID", 2);
    cds->Edit();
    cds->FieldByName("PRECO")->SetAsFloat(8);
    cds->Post();
    cds->Edit(); // the same row again is still one change
    cds->FieldByName("PRECO")->SetAsFloat(9);
    cds->Post();
    EXPECT_EQ(cds->UpdateStatus(), TUpdateStatus::usModified);
    // The old value is the one from before the first change, 7, not the 8 posted in between.
    EXPECT_EQ(cds->OldValue(cds->FieldByName("PRECO")), QVariant(7.0));
    cds->Locate("ID", 4);
    cds->Delete();
    cds->Append();
    cds->FieldByName("ID")->SetAsInteger(6);
    cds->Post();
    cds->Append();
    cds->FieldByName("ID")->SetAsInteger(7);
    cds->Post();
    cds->Delete(); // an inserted row deleted again leaves no trace
    cds->Locate("ID", 1);
    cds->Edit(); // posted without a change: no change
    cds->Post();
    // Row 2 was modified, row 4 deleted and row 6 inserted. Row 7 came and went, and row 1 was
    // posted with nothing changed, so neither counts.
    EXPECT_EQ(cds->ChangeCount(), 3);

    std::vector<TUpdateStatus> order;
    for (const auto& ch : cds->Changes())
        order.push_back(ch.Status);
    EXPECT_EQ(order,
        (std::vector<TUpdateStatus> {
            TUpdateStatus::usModified, TUpdateStatus::usDeleted, TUpdateStatus::usInserted }));

    // Undoes the three kinds together: the old price returns, the deleted row comes back to its
    // old place, and the inserted one disappears.
    cds->CancelUpdates();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 2, 3, 4, 5 }));
    cds->Locate("ID", 2);
    EXPECT_EQ(cds->FieldByName("PRECO")->AsFloat(), 7.0);
}

TEST(ClientDataSetChangeLog, MergeKeepsValuesAndEmptyDataSetDropsEverything)
{
    auto cds = Fruit();
    cds->Edit();
    cds->FieldByName("PRECO")->SetAsFloat(4);
    cds->Post();
    cds->MergeChangeLog();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->UpdateStatus(), TUpdateStatus::usUnmodified);
    // After the merge there is nothing left to undo, so the price stays at 4 and does not fall
    // back to 3.5.
    cds->CancelUpdates();
    EXPECT_EQ(cds->FieldByName("PRECO")->AsFloat(), 4.0);
    cds->Delete();
    // The deletion just before this is in the log; emptying removes the rows and the log together
    // but leaves the dataset open.
    cds->EmptyDataSet();
    EXPECT_TRUE(cds->Active());
    EXPECT_EQ(cds->RecordCount(), 0);
    EXPECT_EQ(cds->ChangeCount(), 0);
    cds->Close();
    EXPECT_EQ(cds->FieldCount(), 0); // fields made from the definitions go with the data
}

TEST(ClientDataSetFilter, SelectsRows)
{
    struct Case {
        const char* filter;
        QList<int> ids;
    };
    // Field names ignore case, but text comparison does not: a star at the end matches a
    // beginning, so 'Ba*' finds Banana and misses "banana nanica", while UPPER on the field finds
    // both. The price 3.5 of Banana falls on the border between > and >=. An empty filter lets all
    // rows through.
    const Case cases[] = {
        { "ATIVO = 'S'", { 1, 2, 4 } },
        { "ativo <> 'S'", { 3, 5 } },
        { "PRECO > 3.5", { 2, 3, 4 } },
        { "PRECO >= 3.5 and ATIVO = 'S'", { 1, 2, 4 } },
        { "PRECO < 3 or ID = 4", { 4, 5 } },
        { "not (ATIVO = 'S')", { 3, 5 } },
        { "DESCRICAO = 'Ba*'", { 1 } },
        { "UPPER(DESCRICAO) = 'BANANA*'", { 1, 5 } },
        { "DESCRICAO LIKE '%co%'", { 3 } },
        { "ID IN (2, 5)", { 2, 5 } },
        { "ID NOT IN (2, 5)", { 1, 3, 4 } },
        { "[DESCRICAO] = 'Caju'", { 4 } },
        { "DESCRICAO IS NULL", {} },
        { "DESCRICAO IS NOT NULL", { 1, 2, 3, 4, 5 } },
        { "", { 1, 2, 3, 4, 5 } },
    };
    for (const Case& c : cases) {
        auto cds = Fruit();
        cds->SetFilter(QString::fromUtf8(c.filter));
        cds->SetFiltered(true);
        EXPECT_EQ(IdsMemoria(*cds), c.ids) << c.filter;
        // RecordCount counts the rows that pass the filter, and switching it off brings back all
        // five without loading them again.
        EXPECT_EQ(cds->RecordCount(), c.ids.size()) << c.filter;
        cds->SetFiltered(false);
        EXPECT_EQ(cds->RecordCount(), 5);
    }
}

TEST(ClientDataSetFilter, BadFiltersRaiseAndPostedRowsFollowTheFilter)
{
    auto cds = Fruit();
    cds->SetFilter(QStringLiteral("ATIVO = "));
    // The filter text is checked when filtering is switched on, not when it is set. On a failure
    // Filtered stays false, so the rows remain visible as before.
    EXPECT_THROW(cds->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(cds->Filtered());
    cds->SetFilter(QStringLiteral("NOPE = 1"));
    EXPECT_THROW(cds->SetFiltered(true), EDatabaseError);

    cds->SetFilter(QStringLiteral("ATIVO = 'S'"));
    cds->SetFiltered(true);
    cds->Locate("ID", 2);
    cds->Edit();
    cds->FieldByName("ATIVO")->SetAsString("N");
    // The posted row no longer meets the condition and leaves the visible rows at once. The
    // appended row 8 meets it and stays.
    cds->Post();
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 4 }));
    cds->Append();
    cds->FieldByName("ID")->SetAsInteger(8);
    cds->FieldByName("ATIVO")->SetAsString("S");
    cds->Post();
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 4, 8 }));
}

TEST(ClientDataSetIndex, OrdersByTheNamedFields)
{
    auto cds = Fruit();
    cds->Locate("ID", 4);
    // Sorting moves the rows but not the cursor, which follows its record to the new place.
    cds->SetIndexFieldNames(QStringLiteral("DESCRICAO"));
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4); // the current row stays current
    // Portuguese order: accents and case after the letters themselves.
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 2, 3, 1, 5, 4 }));
    cds->SetIndexFieldNames(QStringLiteral("ATIVO;PRECO"));
    // The first field decides and the second breaks ties: N with 2 and 5.25 gives 5 and 3, then S
    // with 3.5, 7 and 9 gives 1, 2 and 4.
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 5, 3, 1, 2, 4 }));

    // A posted row takes its place by the index.
    cds->Locate("ID", 5);
    cds->Edit();
    cds->FieldByName("ATIVO")->SetAsString("S");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 5);
    // With S and a price of 2, row 5 is now the first of the S rows, after row 3, the one N row
    // left.
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 3, 5, 1, 2, 4 }));
    cds->Insert();
    cds->FieldByName("ID")->SetAsInteger(9);
    cds->FieldByName("ATIVO")->SetAsString("N");
    cds->FieldByName("PRECO")->SetAsFloat(6);
    cds->Post();
    // The place where Insert opened the row does not count under an index: N with 6 comes right
    // after row 3, which has N with 5.25.
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 3, 9, 5, 1, 2, 4 }));

    cds->SetIndexFieldNames(QString());
    // Without an index the rows return to their stored order, in which the new row 9 comes last.
    EXPECT_EQ(IdsMemoria(*cds), QList<int>({ 1, 2, 3, 4, 5, 9 }));
    EXPECT_THROW(cds->SetIndexFieldNames(QStringLiteral("NOPE")), EDatabaseError);
}

TEST(ClientDataSetSearch, LocateAndLookup)
{
    struct Case {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        int id; // 0: not found
    };
    // A text "3" finds the integer 3. Without options the whole text must match, capitals
    // included. "Ban" and "ban" lead to different rows. With two fields both must match in the
    // same row: S exists and 2.0 exists, but not together.
    const Case cases[] = {
        { "ID", 3, {}, 3 },
        { "ID", "3", {}, 3 },
        { "ID", 42, {}, 0 },
        { "DESCRICAO", "banana nanica", {}, 5 },
        { "DESCRICAO", "BANANA NANICA", {}, 0 },
        { "DESCRICAO", "BANANA NANICA", TLocateOption::loCaseInsensitive, 5 },
        { "DESCRICAO", "Ban", TLocateOption::loPartialKey, 1 },
        { "DESCRICAO", "ban", TLocateOption::loPartialKey, 5 },
        { "DESCRICAO", "ÁGUA", TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive, 3 },
        { "ATIVO;PRECO", QVariantList({ "N", 2.0 }), {}, 5 },
        { "ATIVO;PRECO", QVariantList({ "S", 2.0 }), {}, 0 },
    };
    // Runs all cases with and without an index on the searched fields, since the result must not
    // depend on it. The description order puts "Banana" and "banana nanica" side by side, so an
    // indexed search still has to tell the capital from the small letter.
    for (const bool indexed : { false, true }) {
        for (const Case& c : cases) {
            auto cds = Fruit();
            if (indexed)
                cds->SetIndexFieldNames(QString::fromLatin1(c.fields));
            // Row 4 is not the answer to any case, so a search that finds nothing can be seen to
            // leave the cursor in place.
            cds->Locate("ID", 4);
            const bool found = cds->Locate(QString::fromLatin1(c.fields), c.values, c.options);
            EXPECT_EQ(found, c.id != 0) << c.fields << " " << c.values.toString().toStdString();
            EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), c.id ? c.id : 4) << c.fields;
            // Lookup takes no options, so it is compared only for the cases that have none. A miss
            // gives an invalid QVariant.
            if (c.options == TLocateOptions()) {
                cds->Locate("ID", 4);
                EXPECT_EQ(
                    cds->Lookup(QString::fromLatin1(c.fields), c.values, "ID"), c.id ? QVariant(c.id) : QVariant());
                EXPECT_EQ(cds->FieldByName("ID")->AsInteger(), 4); // lookup leaves the cursor alone
            }
        }
    }
    auto cds = Fruit();
    // One result field gives a plain value; several, separated by semicolons, give a list in the
    // order asked.
    EXPECT_EQ(cds->Lookup("ID", 2, "DESCRICAO;PRECO"), QVariant(QVariantList({ QStringLiteral("abacaxi"), 7.0 })));
    EXPECT_THROW(cds->Locate("NOPE", 1), EDatabaseError);
}

TEST(ClientDataSetSearch, IndexedLocateFindsEveryKeyAmongManyRows)
{
    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    cds.CreateDataSet();
    for (int i = 0; i < 1000; ++i) {
        cds.Append();
        // 7919 shares no factor with 1000, so the remainders run through 0 to 999 once each in
        // mixed order. For i = 1 the remainder is 919 and the key 1838. Doubling leaves a gap at
        // each odd number.
        cds.FieldByName("ID")->SetAsInteger((i * 7919) % 1000 * 2); // even keys, shuffled
        cds.Post();
    }
    cds.SetIndexFieldNames(QStringLiteral("ID"));
    // Covers the 1000 keys, the gaps between them, and one value beyond each end, where a search
    // by halves most easily goes wrong.
    for (int k = -1; k <= 2000; ++k) {
        const bool present = k >= 0 && k < 2000 && k % 2 == 0;
        ASSERT_EQ(cds.Locate("ID", k), present) << k;
        if (present) {
            ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), k);
        }
    }
}

TEST(ClientDataSetFields, CalculatedAndLookupFields)
{
    auto groups = Products({ { 10, "Frutas", 0, "S" }, { 20, "Bebidas", 0, "S" } });
    TClientDataSet items;
    items.AddField<TIntegerField>("ID");
    items.AddField<TIntegerField>("GRUPO");
    TField* qty = items.AddField<TFloatField>("QUANT");
    TField* price = items.AddField<TFloatField>("PRECO");
    TField* total = items.AddField<TFloatField>("TOTAL");
    total->SetFieldKind(TFieldKind::fkCalculated);
    total->SetDisplayFormat(QStringLiteral("#,##0.00"));
    TField* groupName = items.AddField<TStringField>("NOME_GRUPO");
    groupName->SetFieldKind(TFieldKind::fkLookup);
    // The lookup field reads from the other dataset whenever it is worked out, so groups must stay
    // alive while items uses it. It is declared first and therefore destroyed last.
    groupName->SetLookupDataSet(groups.get());
    // The value of GRUPO in the item is searched in ID of the groups, and the DESCRICAO of the row
    // found becomes this field's value. Group 20 gives "Bebidas".
    groupName->SetKeyFields(QStringLiteral("GRUPO"));
    groupName->SetLookupKeyFields(QStringLiteral("ID"));
    groupName->SetLookupResultField(QStringLiteral("DESCRICAO"));
    int calcs = 0;
    // The calculated value is made from the current record: 3 times 1500.5 is 4501.5, shown as
    // "4.501,50" with Brazilian separators.
    items.OnCalcFields = [&](TDataSet* ds) {
        ++calcs;
        ds->FieldByName("TOTAL")->SetAsFloat(ds->FieldByName("QUANT")->AsFloat() * ds->FieldByName("PRECO")->AsFloat());
    };
    items.CreateDataSet();
    items.Append();
    items.FieldByName("ID")->SetAsInteger(1);
    items.FieldByName("GRUPO")->SetAsInteger(20);
    qty->SetAsFloat(3);
    price->SetAsFloat(1500.5);
    EXPECT_EQ(total->DisplayText(), QStringLiteral("4.501,50")); // recalculated while editing
    EXPECT_EQ(groupName->AsString(), QStringLiteral("Bebidas"));
    items.Post();
    items.Edit();
    items.FieldByName("GRUPO")->SetAsInteger(10);
    EXPECT_EQ(groupName->AsString(), QStringLiteral("Frutas"));
    // No group has ID 30, so the lookup field becomes null instead of keeping the last name found.
    // Cancel restores the key, and the name follows it.
    items.FieldByName("GRUPO")->SetAsInteger(30);
    EXPECT_TRUE(groupName->IsNull());
    items.Cancel();
    EXPECT_EQ(groupName->AsString(), QStringLiteral("Bebidas"));
    // How often the handler runs is left open; the test asks only that it ran.
    EXPECT_GT(calcs, 0);
    EXPECT_EQ(items.RowDisplayText(0, total), QStringLiteral("4.501,50"));
    // Calculated fields are written only while they are calculated.
    items.Edit();
    // ID is a stored field, so writing it from the calculation handler is refused. Changing the
    // quantity triggers the recalculation, and the error comes out of that assignment.
    items.OnCalcFields = [](TDataSet* ds) { ds->FieldByName("ID")->SetAsInteger(5); };
    EXPECT_THROW(qty->SetAsFloat(1), EDatabaseError);
}

// The rows each signal carried, in order.
struct Spy {
    QList<int> rows;
    int size() const { return int(rows.size()); }
    void clear() { rows.clear(); }
    // Takes out the oldest row number, so that the next check sees what came after it. The list
    // must not be empty, which means the expected signal has to have arrived.
    int takeFirst() { return rows.takeFirst(); }
};

TEST(ClientDataSetViews, NotificationsForViews)
{
    auto cds = Fruit();
    Spy changed, rowChanged, inserted, removed, scrolled, state, field, updating;
    auto rec = [](Spy& s) { return [&s](int row) { s.rows << row; }; };
    // Signals that carry no row are recorded as -1, so their number can still be counted.
    QObject::connect(cds.get(), &TDataSet::DataSetChanged, [&] { changed.rows << -1; });
    QObject::connect(cds.get(), &TDataSet::RowChanged, rec(rowChanged));
    QObject::connect(cds.get(), &TDataSet::RowInserted, rec(inserted));
    QObject::connect(cds.get(), &TDataSet::RowRemoved, rec(removed));
    QObject::connect(cds.get(), &TDataSet::Scrolled, rec(scrolled));
    QObject::connect(cds.get(), &TDataSet::StateChanged, [&](TDataSetState s) { state.rows << int(s); });
    QObject::connect(cds.get(), &TDataSet::FieldChanged, [&](TField* f) { field.rows << f->Index(); });
    QObject::connect(cds.get(), &TDataSet::UpdatingRecord, [&] { updating.rows << -1; });

    cds->Locate("ID", 3);
    // Row numbers in the signals start at 0, so ID 3 is row 2.
    EXPECT_EQ(scrolled.takeFirst(), 2);
    cds->Insert();
    EXPECT_EQ(inserted.takeFirst(), 2);
    // RowCount includes the row still being inserted, because a view has to draw it; RecordCount
    // leaves it out until it is posted.
    EXPECT_EQ(cds->RowCount(), 6);
    EXPECT_EQ(cds->RecordCount(), 5);
    EXPECT_EQ(cds->CurrentRow(), 2);
    EXPECT_EQ(cds->RowUpdateStatus(2), TUpdateStatus::usInserted);
    cds->FieldByName("ID")->SetAsInteger(7);
    EXPECT_EQ(field.size(), 1);
    EXPECT_EQ(rowChanged.takeFirst(), 2); // the row being inserted shows the new value
    EXPECT_EQ(cds->RowValue(2, cds->FieldByName("ID")), QVariant(7));
    cds->Post();
    EXPECT_EQ(updating.size(), 1);
    EXPECT_EQ(rowChanged.takeFirst(), 2);
    cds->Delete();
    EXPECT_EQ(removed.takeFirst(), 2);
    // Insert and Post each change the state once. Setting a field, deleting and locating do not.
    EXPECT_EQ(state.size(), 2); // insert, browse

    scrolled.clear();
    changed.clear();
    cds->DisableControls();
    // The calls nest, so two disables need two enables. The first EnableControls below must still
    // send nothing.
    cds->DisableControls();
    for (cds->First(); !cds->Eof(); cds->Next()) {
        cds->Edit();
        cds->FieldByName("PRECO")->SetAsFloat(1);
        cds->Post();
    }
    cds->EnableControls();
    EXPECT_EQ(changed.size(), 0);
    cds->EnableControls();
    // The whole loop of five edits reaches the views as one general refresh, with no signal for
    // single rows or scrolls.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(scrolled.size(), 0);
    EXPECT_EQ(rowChanged.size(), 0);
}

} // namespace

namespace {

// Changing the indexed field moves the row when it is posted. A view is told of it as a removal
// and an insertion, followed by a scroll to the new place, so it can keep its own rows in step
// without a full refresh.
TEST(ClientDataSetViews, PostedRowMovingByTheIndexIsRemovedThenInserted)
{
    auto cds = Fruit();
    cds->SetIndexFieldNames(QStringLiteral("ID"));
    QStringList seen;
    QObject::connect(cds.get(), &TDataSet::RowRemoved, [&](int r) { seen << QStringLiteral("removed %1").arg(r); });
    QObject::connect(cds.get(), &TDataSet::RowInserted, [&](int r) { seen << QStringLiteral("inserted %1").arg(r); });
    QObject::connect(cds.get(), &TDataSet::Scrolled, [&](int r) { seen << QStringLiteral("scrolled %1").arg(r); });
    cds->Locate("ID", 2);
    cds->Edit();
    cds->FieldByName("ID")->SetAsInteger(9);
    cds->Post();
    // ID 2 stood at row 1. As 9 it is the largest key, and with the row taken out four remain,
    // numbered 0 to 3, so it goes in at 4. The second number is therefore counted after the
    // removal, and the signals must be handled in this order.
    EXPECT_EQ(seen, QStringList({ "scrolled 1", "removed 1", "inserted 4", "scrolled 4" }));
    EXPECT_EQ(cds->CurrentRow(), 4);
    EXPECT_EQ(cds->RowValue(4, cds->FieldByName("ID")), QVariant(9));
}

} // namespace
