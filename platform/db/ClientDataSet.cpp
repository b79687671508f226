/*
 * Keeps a table's rows in memory, shows them through a filter and an index, and logs changes until
 * they are sent to the provider. FRows owns the rows in natural order, while FView holds pointers
 * to those that pass the filter, in display order, and FCursor is a position in FView. A row being
 * inserted lives in FPending and in the view until Post moves it to storage; deleted rows move to
 * FDeleted. Field values are written straight into the current row, with FEditBackup as the way
 * back. ApplyUpdates hands the log to the provider and then clears the entries that did not fail.
 */
#include "platform/db/ClientDataSet.h"

#include "platform/db/ClientDataSetFilter.h"
#include "platform/db/DataSetCompare.h"
#include "platform/db/Provider.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/ScopedTransaction.h"
#include "platform/sys/Exceptions.h"

#include <algorithm>

// Rows are held by unique_ptr, so their addresses survive growth and reordering of FRows. The
// view, the change list and the set of failed rows all rely on such pointers.
struct TClientDataSet::TRow {
    std::vector<QVariant> Values;
    std::vector<QVariant> Original; // before the first change (modified and deleted rows)
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    quint64 Seq = 0; // order of the first change, for applying in order
    int DeletedAt = -1; // natural position when it was deleted
};

namespace {
// Compares just the fields given, so a caller can leave calculated ones out. Both vectors must be
// long enough for the fields' indexes.
bool SameValues(const std::vector<QVariant>& a, const std::vector<QVariant>& b, const std::vector<TField*>& dataFields)
{
    for (TField* f : dataFields)
        if (a[size_t(f->Index())] != b[size_t(f->Index())])
            return false;
    return true;
}
} // namespace

TClientDataSet::TClientDataSet(TComponent* AOwner)
    : TDataSet(AOwner)
{
}

TClientDataSet::~TClientDataSet() = default;

// ---------------------------------------------------------------- open, close, create

TParams& TClientDataSet::Params()
{
    // The provider is asked when no parameters are held yet, so values set earlier are not
    // overwritten by reading this.
    if (FParams.IsEmpty() && FProvider)
        FParams = FProvider->FetchParams();
    return FParams;
}

void TClientDataSet::FetchParams()
{
    if (!FProvider)
        Error(QStringLiteral("Missing data provider"));
    // The new definitions are fetched into a separate object and given the present values before
    // they replace FParams; replacing it at once would lose those values.
    TParams fresh = FProvider->FetchParams();
    fresh.AssignValues(FParams);
    FParams = fresh;
}

void TClientDataSet::CreateDataSet()
{
    // Closing must come before FCreated is set, because InternalClose resets that flag.
    if (Active())
        Close();
    bool hasData = false;
    for (int i = 0; i < FieldCount(); ++i)
        hasData = hasData || Fields(i)->FieldKind() == TFieldKind::fkData;
    if (!hasData && FieldDefs().Count() == 0)
        Error(QStringLiteral("Field definitions are needed to create a dataset"));
    // Tells InternalOpen to build an empty set without the provider. It is taken back when opening
    // fails, otherwise a later Open would also skip the provider.
    FCreated = true;
    try {
        Open();
    } catch (...) {
        FCreated = false;
        throw;
    }
}

void TClientDataSet::InternalOpen()
{
    FRows.clear();
    FDeleted.clear();
    FView.clear();
    FPending.reset();
    FCursor = -1;
    if (FCreated) {
        // Fields of kind fkData that already exist take precedence; the definitions are bound when
        // there are none.
        if (FieldCount() == 0 || FieldDefs().Count() > 0) {
            bool persistent = false;
            for (int i = 0; i < FieldCount(); ++i)
                persistent = persistent || Fields(i)->FieldKind() == TFieldKind::fkData;
            if (!persistent)
                BindFields(FieldDefs());
        }
    } else if (FProvider) {
        // Prepares the column map that the row callback below depends on, so the provider has to
        // deliver the column description before the first row.
        auto columns = [this](const TFieldDefs& defs) {
            // The fields bound to this very description at the last open: that binding holds.
            if (defs.Source() != 0 && defs.Source() == FieldDefs().Source() && FieldCount() > 0
                && FColumnMap.size() == size_t(FieldCount()))
                return;
            FieldDefs() = defs;
            // Should BindFields fail, the zero source keeps the next open from taking the shortcut
            // above with a half-built map.
            FieldDefs().SetSource(0); // until the fields are bound to it
            FColumnMap = BindFields(defs);
            FColumnConvert.assign(FColumnMap.size(), false);
            for (size_t i = 0; i < FColumnMap.size(); ++i) {
                // A negative entry marks a field without a column in the result, such as one that
                // is calculated here.
                if (FColumnMap[i] < 0)
                    continue;
                TField* f = Fields(int(i));
                const TFieldDef& def = defs[FColumnMap[i]];
                if (f->DataType() == TFieldType::ftString && def.Size > 0)
                    f->SetSize(def.Size);
                // Dates arrive as Qt dates; other types as their canonical form.
                FColumnConvert[i] = def.DataType != f->DataType() || def.DataType == TFieldType::ftDate
                    || def.DataType == TFieldType::ftTime || def.DataType == TFieldType::ftDateTime
                    || def.DataType == TFieldType::ftTimeStamp;
            }
            FieldDefs().SetSource(defs.Source());
        };
        auto row = [this](std::vector<QVariant>& values) { LoadRow(std::move(values), FColumnMap, FColumnConvert); };
        // Rows come in packets when a packet size is set and the provider agrees to open that way;
        // otherwise everything is loaded at once and FMoreRecords stays as it was.
        if (FPacketRecords > 0 && FProvider->OpenRecords(FParams, columns))
            FMoreRecords = FProvider->FetchRecords(FPacketRecords, row);
        else
            FProvider->GetRecords(FParams, columns, row);
    } else {
        Error(QStringLiteral("Missing data provider or data packet"));
    }
    // Index names and filter text may have been set while the set was closed. They can be resolved
    // now that the fields are bound, and must be before the view is built.
    FIndexFields = FieldsByNames(FIndexFieldNames);
    if (FFiltered && !FFilterText.trimmed().isEmpty())
        FFilter = TFilterExpression::Parse(FFilterText, this);
    RebuildView(nullptr);
    FCursor = FView.empty() ? -1 : 0;
    // An empty set is at its beginning and its end at the same time, so a loop that runs until Eof
    // does not start.
    SetBof(true);
    SetEof(FView.empty());
}

// Takes values in column order and stores them in field order: map[i] is the column for field i.
// The incoming values are moved from, so the caller must not use them afterwards.
void TClientDataSet::LoadRow(
    std::vector<QVariant>&& columns, const std::vector<int>& map, const std::vector<bool>& convert)
{
    auto row = std::make_unique<TRow>();
    row->Values.resize(map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        const int col = map[i];
        // The field's value stays an invalid QVariant, which counts as null, until a calculation
        // fills it.
        if (col < 0)
            continue;
        if (convert[i])
            row->Values[i] = Fields(int(i))->Convert(columns[size_t(col)]);
        else
            row->Values[i] = std::move(columns[size_t(col)]);
    }
    // Runs after the loop because calculated fields may depend on any of the row's data values.
    if (HasCalcFields())
        CalculateFields(row->Values.data());
    FRows.push_back(std::move(row));
}

void TClientDataSet::InternalClose()
{
    // Cancel still needs the view, the pending row and the backup, so it must run before they are
    // cleared.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Cancel();
    // FMoreRecords means the provider still has an unfinished fetch; once it has run out there is
    // nothing to close here.
    if (FMoreRecords && FProvider)
        FProvider->CloseRecords();
    FMoreRecords = false;
    FRows.clear();
    FDeleted.clear();
    FView.clear();
    FPending.reset();
    FEditBackup.clear();
    FCursor = -1;
    // The next Open goes to the provider again unless CreateDataSet sets this anew.
    FCreated = false;
    FIndexFields.clear();
    FFilter.reset();
}

// Loads up to FPacketRecords more rows and returns how many arrived, or 0 when closed, finished or
// without a provider. With 100 rows held and a packet of 50, rows 100 to 149 are new and the
// result is 50.
int TClientDataSet::GetNextPacket()
{
    if (!Active() || !FMoreRecords || !FProvider)
        return 0;
    CheckBrowseMode();
    // Remembered as a pointer because a rebuilt view can put the same row at another position.
    const TRow* atual = FCursor >= 0 && FCursor < int(FView.size()) ? FView[size_t(FCursor)] : nullptr;
    const size_t antes = FRows.size();
    try {
        FMoreRecords = FProvider->FetchRecords(FPacketRecords,
            [this](std::vector<QVariant>& values) { LoadRow(std::move(values), FColumnMap, FColumnConvert); });
    } catch (...) {
        // A failed fetch ends the paging, so later calls return 0 instead of trying again on the
        // broken fetch.
        FMoreRecords = false;
        throw;
    }
    const int novas = int(FRows.size() - antes);
    if (novas == 0)
        return 0;
    if (FIndexFields.empty() && !FFilter) {
        // Unordered and unfiltered: the new rows go to the end, and a grid only grows.
        for (size_t i = antes; i < FRows.size(); ++i) {
            FView.push_back(FRows[i].get());
            NotifyRowInserted(int(FView.size()) - 1);
        }
    } else {
        // New rows may belong anywhere in the order or fail the filter, so the view is built again
        // with the cursor kept on its row.
        RebuildView(atual);
        NotifyDataSetChanged();
    }
    if (FCursor < 0 && !FView.empty())
        FCursor = 0;
    // The cursor may have been at the end of the rows fetched so far; with new ones in the view
    // that is no longer the end.
    SetEof(FView.empty());
    return novas;
}

// Drops the rows and the change log together, so nothing of this reaches the provider as a
// deletion. The set stays open.
void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    if (FMoreRecords && FProvider)
        FProvider->CloseRecords();
    FMoreRecords = false;
    // The pending row has to leave the view through Cancel before the containers are emptied.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Cancel();
    FRows.clear();
    FDeleted.clear();
    FView.clear();
    FCursor = -1;
    SetBof(true);
    SetEof(true);
    NotifyDataSetChanged();
}

// ---------------------------------------------------------------- view

bool TClientDataSet::PassesFilter(const TRow* row) const
{
    // A filter that is switched on but has no expression lets the row through.
    return !FFiltered || !FFilter || FFilter->Matches(row->Values.data());
}

int TClientDataSet::CompareRows(const TRow* a, const TRow* b) const
{
    // The first field that differs decides; without index fields the rows count as equal.
    for (TField* f : FIndexFields) {
        const int c = CompareFieldValues(f->DataType(), a->Values[size_t(f->Index())], b->Values[size_t(f->Index())]);
        if (c != 0)
            return c;
    }
    return 0;
}

// The pending row is not in FRows, so rebuilding during an insert would drop it from the view.
// Callers on an open set settle the edit first with CheckBrowseMode or Cancel.
void TClientDataSet::RebuildView(const TRow* keep)
{
    FView.clear();
    FView.reserve(FRows.size());
    for (const auto& r : FRows)
        if (PassesFilter(r.get()))
            FView.push_back(r.get());
    // The sort is stable, so rows with equal keys keep their natural order.
    if (!FIndexFields.empty())
        std::stable_sort(
            FView.begin(), FView.end(), [this](const TRow* a, const TRow* b) { return CompareRows(a, b) < 0; });
    FCursor = FView.empty() ? -1 : 0;
    // If the row to keep no longer passes the filter, the cursor stays on the first row set above.
    if (keep) {
        auto it = std::find(FView.begin(), FView.end(), keep);
        if (it != FView.end())
            FCursor = int(it - FView.begin());
    }
}

// The view position a row takes by the index: after the rows that sort equal to it.
int TClientDataSet::SortedPosition(const TRow* row) const
{
    // Needs a sorted view that does not contain the row. With keys 1, 2, 2, 3 and a new 2 it
    // returns 3: the test for equal or less moves past both existing 2s.
    int lo = 0, hi = int(FView.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (CompareRows(FView[size_t(mid)], row) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// After a post: the row takes its place by the index and leaves the view when it fails the filter.
void TClientDataSet::PlaceAfterPost(TRow* row)
{
    const int old = FCursor;
    // Comparing with the two neighbours is enough, since the rest of the view is still in order.
    // Without an index the row stays where it is.
    const bool keepPlace = FIndexFields.empty()
        || ((old == 0 || CompareRows(FView[size_t(old - 1)], row) <= 0)
            && (old + 1 >= int(FView.size()) || CompareRows(row, FView[size_t(old + 1)]) <= 0));
    if (PassesFilter(row) && keepPlace) {
        NotifyRowChanged(old);
        return;
    }
    // The row must be taken out before SortedPosition runs, because its changed key would break
    // the order the bisection relies on.
    FView.erase(FView.begin() + old);
    NotifyRowRemoved(old);
    if (!PassesFilter(row)) {
        // The cursor goes to the row that moved up, or to the last one. In a view of five with the
        // row at position 4, four remain and the cursor becomes 3.
        FCursor = FView.empty() ? -1 : std::min(old, int(FView.size()) - 1);
        SetBof(FView.empty());
        SetEof(FView.empty());
        NotifyScrolled(FCursor);
        return;
    }
    const int pos = SortedPosition(row);
    FView.insert(FView.begin() + pos, row);
    FCursor = pos;
    NotifyRowInserted(pos);
    NotifyScrolled(pos);
}

void TClientDataSet::SetFilter(const QString& filter)
{
    if (filter == FFilterText)
        return;
    // Parsed into a local first, so that an expression that fails to parse leaves the previous
    // text and filter in force.
    std::unique_ptr<TFilterExpression> parsed;
    if (!filter.trimmed().isEmpty() && FFiltered && Active())
        parsed = TFilterExpression::Parse(filter, this);
    FFilterText = filter;
    // Becomes null when the set is closed or not filtered. The text is kept, and SetFiltered or
    // InternalOpen parses it when it is needed.
    FFilter = std::move(parsed);
    if (FFiltered && Active()) {
        CheckBrowseMode();
        RebuildView(nullptr);
        NotifyDataSetChanged();
        First();
    }
}

void TClientDataSet::SetFiltered(bool value)
{
    if (value == FFiltered)
        return;
    // Parsing comes before the flag changes, so a faulty filter text leaves the set unfiltered.
    if (value && Active() && !FFilterText.trimmed().isEmpty())
        FFilter = TFilterExpression::Parse(FFilterText, this);
    FFiltered = value;
    if (Active()) {
        CheckBrowseMode();
        RebuildView(nullptr);
        NotifyDataSetChanged();
        First();
    }
}

void TClientDataSet::SetIndexFieldNames(const QString& names)
{
    // Resolved before anything is stored, so a failure here leaves the present index alone. On a
    // closed set just the names are kept, and InternalOpen resolves them.
    std::vector<TField*> fields;
    if (Active())
        fields = FieldsByNames(names);
    FIndexFieldNames = names;
    FIndexFields = fields;
    if (Active()) {
        CheckBrowseMode();
        // An order over part of the rows would be wrong once the rest arrive: they come first.
        if (!fields.empty())
            while (FMoreRecords && GetNextPacket() > 0) { }
        // Taken after the remaining packets are in, as loading them rebuilds the view and can move
        // the cursor to another position.
        const TRow* current = FCursor >= 0 ? FView[size_t(FCursor)] : nullptr;
        RebuildView(current);
        NotifyDataSetChanged();
        NotifyScrolled(FCursor);
    }
}

// ---------------------------------------------------------------- navigation

const QVariant* TClientDataSet::CurrentValues() const
{
    // Null stands for no current row: closed, empty or a cursor outside the view.
    if (!Active() || FCursor < 0 || FCursor >= int(FView.size()))
        return nullptr;
    return FView[size_t(FCursor)]->Values.data();
}

void TClientDataSet::FieldAssigned(TField*)
{
    NotifyRowChanged(FCursor);
}

// Points into the row itself, not a copy, so an assignment shows at once and is undone from
// FEditBackup. Replacing the row's Values can make the pointer invalid.
QVariant* TClientDataSet::WritableValues()
{
    if (FCursor < 0 || FCursor >= int(FView.size()))
        return nullptr;
    return FView[size_t(FCursor)]->Values.data();
}

// Does no range check: the row must be a valid view position. Being on a row by a direct move
// clears both end flags.
void TClientDataSet::MoveTo(int row, bool fireScroll)
{
    FCursor = row;
    SetBof(false);
    SetEof(false);
    NotifyScrolled(row);
    if (fireScroll)
        Fire(AfterScroll);
}

void TClientDataSet::First()
{
    CheckBrowseMode();
    FCursor = FView.empty() ? -1 : 0;
    SetBof(true);
    SetEof(FView.empty());
    NotifyScrolled(FCursor);
    Fire(AfterScroll);
}

void TClientDataSet::Last()
{
    CheckBrowseMode();
    // The last row is not known until the remaining packets have been fetched, so this can load a
    // great deal.
    while (FMoreRecords)
        GetNextPacket();
    FCursor = int(FView.size()) - 1;
    SetBof(FView.empty());
    SetEof(true);
    NotifyScrolled(FCursor);
    Fire(AfterScroll);
}

void TClientDataSet::Next()
{
    CheckBrowseMode();
    if (Eof())
        return;
    // A further packet is tried at the last loaded row before the end is declared.
    if (FCursor + 1 >= int(FView.size()) && FMoreRecords)
        GetNextPacket();
    if (FCursor + 1 < int(FView.size())) {
        MoveTo(FCursor + 1, true);
    } else {
        // The cursor stays on the last row and just the flag changes. With three rows, the third
        // call from the first row sets Eof, so a loop testing Eof after each step handles the last
        // row too.
        SetBof(false);
        SetEof(true);
    }
}

void TClientDataSet::Prior()
{
    CheckBrowseMode();
    if (Bof())
        return;
    if (FCursor > 0) {
        MoveTo(FCursor - 1, true);
    } else {
        // Mirror of Next: the first row stays current, and Bof tells that there was nothing before
        // it.
        SetEof(false);
        SetBof(true);
    }
}

int TClientDataSet::RecNo() const
{
    if (!Active())
        return -1;
    // Counts from 1; an empty view has the cursor at -1 and so gives 0.
    return FCursor + 1;
}

void TClientDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (FView.empty())
        return;
    // Numbers out of range go to the nearest end: 99 in a view of ten rows moves to the tenth.
    // Rows not fetched yet do not count.
    MoveTo(std::clamp(recNo, 1, int(FView.size())) - 1, true);
}

int TClientDataSet::RecordCount() const
{
    if (!Active())
        return 0;
    // Counts the rows fetched so far that pass the filter. The row being inserted is in the view
    // but is not a record until it is posted.
    return int(FView.size()) - (FPending ? 1 : 0);
}

// Returns the view position of the first match, or -1. It searches the rows in the view, so
// filtered-out rows and packets not fetched yet are not found.
int TClientDataSet::Find(
    const std::vector<TField*>& fields, const QVariantList& rawValues, TLocateOptions options) const
{
    if (int(rawValues.size()) != int(fields.size()))
        Error(QStringLiteral("%1 key values given for %2 key fields").arg(rawValues.size()).arg(fields.size()));
    // Keys are brought to the fields' types once, before the search, so that a number given as
    // text can match a numeric field. Text keys are just turned into strings, and an invalid one
    // stays null.
    QVariantList values;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool text = fields[i]->DataType() == TFieldType::ftString || fields[i]->DataType() == TFieldType::ftMemo;
        values << (text ? (rawValues[int(i)].isValid() ? QVariant(rawValues[int(i)].toString()) : QVariant())
                        : fields[i]->Convert(rawValues[int(i)]));
    }
    const bool caseless = options.testFlag(TLocateOption::loCaseInsensitive);
    const bool partial = options.testFlag(TLocateOption::loPartialKey);
    auto matches = [&](const TRow* row) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const QVariant& v = row->Values[size_t(fields[i]->Index())];
            const QVariant& k = values[int(i)];
            // Null matches null and nothing else; such a pair must not reach the comparisons
            // below.
            if (!k.isValid() || !v.isValid()) {
                if (k.isValid() != v.isValid())
                    return false;
                continue;
            }
            const TFieldType t = fields[i]->DataType();
            if (t == TFieldType::ftString || t == TFieldType::ftMemo) {
                const Qt::CaseSensitivity cs = caseless ? Qt::CaseInsensitive : Qt::CaseSensitive;
                const QString s = v.toString(), ks = k.toString();
                // A partial key is a prefix. It applies to text fields; other types are compared
                // whole even with that option.
                if (partial ? !s.startsWith(ks, cs) : s.compare(ks, cs) != 0)
                    return false;
            } else if (CompareFieldValues(t, v, k) != 0) {
                return false;
            }
        }
        return true;
    };

    // The index answers exact searches on its leading fields by bisection.
    bool indexed = !caseless && !partial && State() == TDataSetState::dsBrowse && fields.size() <= FIndexFields.size();
    // The search fields must be the leading index fields in the same order, because the view is
    // sorted in just that way. Outside browse mode the row being edited may be out of place, so
    // the linear search is used.
    for (size_t i = 0; indexed && i < fields.size(); ++i)
        indexed = fields[i] == FIndexFields[i];
    if (indexed) {
        auto cmp = [&](const TRow* row) {
            for (size_t i = 0; i < fields.size(); ++i) {
                const int c = CompareFieldValues(
                    fields[i]->DataType(), row->Values[size_t(fields[i]->Index())], values[int(i)]);
                if (c != 0)
                    return c;
            }
            return 0;
        };
        // Finds the first row whose key is not less than the one sought, which gives the same
        // first match as the linear search.
        int lo = 0, hi = int(FView.size());
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (cmp(FView[size_t(mid)]) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Goes through the run of rows with an equal key. The exact test still decides, as the
        // ordering may treat values as equal that the exact comparison tells apart.
        for (int i = lo; i < int(FView.size()) && cmp(FView[size_t(i)]) == 0; ++i)
            if (matches(FView[size_t(i)]))
                return i;
        return -1;
    }
    for (size_t i = 0; i < FView.size(); ++i)
        if (matches(FView[i]))
            return int(i);
    return -1;
}

// For one field, a list with one element is taken as the key itself, and a longer list is wrapped
// as a single value. For several fields a value that is not a list gives one key, which Find
// refuses for the count.
static QVariantList KeyList(const QVariant& keyValues, int count)
{
    if (count > 1 && keyValues.typeId() == QMetaType::QVariantList)
        return keyValues.toList();
    if (count == 1 && keyValues.typeId() == QMetaType::QVariantList && keyValues.toList().size() == 1)
        return keyValues.toList();
    return QVariantList { keyValues };
}

bool TClientDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const std::vector<TField*> fields = FieldsByNames(keyFields);
    const int row = Find(fields, KeyList(keyValues, int(fields.size())), options);
    // When nothing is found the cursor stays where it was and AfterScroll does not fire.
    if (row < 0)
        return false;
    MoveTo(row, true);
    return true;
}

// Reads from the found row without moving the cursor or ending an edit. One result field gives its
// value, several give a list in the order named, and no match gives an invalid QVariant.
QVariant TClientDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    const std::vector<TField*> fields = FieldsByNames(keyFields);
    const std::vector<TField*> results = FieldsByNames(resultFields);
    const int row = Find(fields, KeyList(keyValues, int(fields.size())), {});
    if (row < 0)
        return QVariant();
    const TRow* r = FView[size_t(row)];
    if (results.size() == 1)
        return r->Values[size_t(results[0]->Index())];
    QVariantList out;
    for (TField* f : results)
        out << r->Values[size_t(f->Index())];
    return out;
}

// ---------------------------------------------------------------- editing

void TClientDataSet::CheckNotEmpty() const
{
    if (FCursor < 0 || FView.empty())
        Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
}

void TClientDataSet::Edit()
{
    CheckActive();
    // A second call must not take a new backup, or Cancel would return to half-edited values.
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        return;
    if (FView.empty()) {
        Insert();
        return;
    }
    Fire(BeforeEdit);
    // The whole row is copied because assignments go directly into it. BeforeEdit has run by now,
    // so a handler that raises leaves the set in browse mode.
    FEditBackup = FView[size_t(FCursor)]->Values;
    SetModified(false);
    SetState(TDataSetState::dsEdit);
}

void TClientDataSet::Insert()
{
    DoInsert(false);
}

void TClientDataSet::Append()
{
    DoInsert(true);
}

// Insert places the new row before the current one and Append after the last; an empty view gives
// position 0 either way.
void TClientDataSet::DoInsert(bool append)
{
    CheckBrowseMode();
    Fire(BeforeInsert);
    FCursorBeforeInsert = FCursor;
    auto row = std::make_unique<TRow>();
    row->Values.resize(size_t(FieldCount()));
    const int pos = (append || FCursor < 0) ? int(FView.size()) : FCursor;
    FView.insert(FView.begin() + pos, row.get());
    // The view already points at the row while FPending owns it. It is not in FRows, so it is no
    // part of the change log until Post.
    FPending = std::move(row);
    FCursor = pos;
    SetBof(false);
    SetEof(false);
    // The state changes before OnNewRecord fires, so that the handler can fill in the new row.
    SetState(TDataSetState::dsInsert);
    NotifyRowInserted(pos);
    NotifyScrolled(pos);
    try {
        if (HasCalcFields())
            CalculateFields(FPending->Values.data());
        Fire(OnNewRecord);
    } catch (...) {
        // A new-record handler that fails (or aborts) takes the new row back.
        FView.erase(FView.begin() + FCursor);
        NotifyRowRemoved(FCursor);
        FPending.reset();
        FCursor = FCursorBeforeInsert;
        SetBof(FView.empty());
        SetEof(FView.empty());
        SetModified(false);
        SetState(TDataSetState::dsBrowse);
        NotifyScrolled(FCursor);
        throw;
    }
    // Default values set by the handler do not count as a modification by the user.
    SetModified(false);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void TClientDataSet::Post()
{
    CheckActive();
    CheckEditing();
    emit UpdatingRecord();
    // The signal and this event come before the required check, so values that their handlers
    // assign are checked as well. An error up to this point leaves the edit open.
    Fire(BeforePost);
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = Fields(i);
        if (f->FieldKind() == TFieldKind::fkData && f->Required() && f->IsNull())
            Error(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
    }
    // Stays valid after the move below, because just the ownership passes from FPending to FRows.
    TRow* row = FView[size_t(FCursor)];
    if (State() == TDataSetState::dsInsert) {
        std::unique_ptr<TRow> owned = std::move(FPending);
        owned->Status = TUpdateStatus::usInserted;
        // A running number that lets Changes return the log in the order of the edits.
        owned->Seq = ++FSeq;
        // Natural order: before the row that follows it on screen, when there is no index.
        const TRow* before
            = (FIndexFields.empty() && FCursor + 1 < int(FView.size())) ? FView[size_t(FCursor + 1)] : nullptr;
        StorageInsert(std::move(owned), before);
    } else {
        // Calculated fields are left out, so a difference in them alone does not mark the row as
        // modified.
        std::vector<TField*> data;
        for (int i = 0; i < FieldCount(); ++i)
            if (Fields(i)->FieldKind() == TFieldKind::fkData)
                data.push_back(Fields(i));
        // Just the first real change of an unmodified row is recorded. Later edits keep the first
        // Original and Seq, and an inserted row stays inserted.
        if (row->Status == TUpdateStatus::usUnmodified && !SameValues(row->Values, FEditBackup, data)) {
            row->Status = TUpdateStatus::usModified;
            row->Original = FEditBackup;
            row->Seq = ++FSeq;
        }
    }
    FEditBackup.clear();
    // Must happen before the row is placed, since the index or the filter may use a calculated
    // field.
    if (HasCalcFields())
        CalculateFields(row->Values.data());
    SetModified(false);
    SetState(TDataSetState::dsBrowse);
    PlaceAfterPost(row);
    Fire(AfterPost);
}

void TClientDataSet::Cancel()
{
    if (State() == TDataSetState::dsInsert) {
        FView.erase(FView.begin() + FCursor);
        NotifyRowRemoved(FCursor);
        FPending.reset();
        // Returns to the row that was current before the insert; the bound gives -1 when the view
        // is empty.
        FCursor = std::min(FCursorBeforeInsert, int(FView.size()) - 1);
        SetBof(FView.empty());
        SetEof(FView.empty());
        SetModified(false);
        SetState(TDataSetState::dsBrowse);
        NotifyScrolled(FCursor);
    } else if (State() == TDataSetState::dsEdit) {
        // Puts back the values from before this edit, while changes from earlier posts remain in
        // the log.
        FView[size_t(FCursor)]->Values = FEditBackup;
        FEditBackup.clear();
        SetModified(false);
        SetState(TDataSetState::dsBrowse);
        NotifyRowChanged(FCursor);
    }
}

void TClientDataSet::Delete()
{
    CheckActive();
    // A row not yet posted is just discarded, with neither BeforeDelete nor AfterDelete.
    if (State() == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    CheckNotEmpty();
    Fire(BeforeDelete);
    if (State() == TDataSetState::dsEdit) {
        // Unposted values are dropped first, so the deletion works from the last posted state.
        FView[size_t(FCursor)]->Values = FEditBackup;
        FEditBackup.clear();
        SetModified(false);
        SetState(TDataSetState::dsBrowse);
    }
    TRow* row = FView[size_t(FCursor)];
    // The position has to be found while the row is still in FRows; CancelUpdates uses it to put
    // the row back.
    const int naturalAt = int(
        std::find_if(FRows.begin(), FRows.end(), [row](const auto& r) { return r.get() == row; }) - FRows.begin());
    std::unique_ptr<TRow> owned = StorageTake(row);
    FView.erase(FView.begin() + FCursor);
    // A row inserted here and not yet applied is unknown to the provider, so deleting it leaves no
    // trace in the log.
    if (owned->Status != TUpdateStatus::usInserted) {
        // The log keeps the values from before the first change, because those are what the
        // provider knows. For an unmodified row the present values serve.
        if (owned->Status == TUpdateStatus::usModified)
            owned->Values = owned->Original;
        else
            owned->Original = owned->Values;
        owned->Status = TUpdateStatus::usDeleted;
        owned->Seq = ++FSeq;
        owned->DeletedAt = naturalAt;
        FDeleted.push_back(std::move(owned));
    }
    NotifyRowRemoved(FCursor);
    // The cursor keeps its position and so lands on the following row; after the last row it steps
    // back, and on an empty view it becomes -1.
    if (FCursor >= int(FView.size()))
        FCursor = int(FView.size()) - 1;
    SetBof(FView.empty());
    SetEof(FView.empty());
    NotifyScrolled(FCursor);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void TClientDataSet::StorageInsert(std::unique_ptr<TRow> row, const TRow* before)
{
    // A null row to insert before means the end of the natural order.
    if (before) {
        auto it = std::find_if(FRows.begin(), FRows.end(), [before](const auto& r) { return r.get() == before; });
        FRows.insert(it, std::move(row));
    } else {
        FRows.push_back(std::move(row));
    }
}

std::unique_ptr<TClientDataSet::TRow> TClientDataSet::StorageTake(const TRow* row)
{
    // The row must be in FRows, as the result is used without a test. A pending row is not there.
    auto it = std::find_if(FRows.begin(), FRows.end(), [row](const auto& r) { return r.get() == row; });
    std::unique_ptr<TRow> owned = std::move(*it);
    FRows.erase(it);
    return owned;
}

// ---------------------------------------------------------------- change log

int TClientDataSet::ChangeCount() const
{
    if (!Active())
        return 0;
    int n = int(FDeleted.size());
    for (const auto& r : FRows)
        if (r->Status != TUpdateStatus::usUnmodified)
            ++n;
    return n;
}

// An inserted row has no old values and a deleted one no new values, so those pointers are null.
// The pointers lead into the rows and hold until the rows are changed or removed.
std::vector<TClientDataSet::TChange> TClientDataSet::Changes() const
{
    std::vector<TChange> out;
    for (const auto& r : FRows)
        if (r->Status != TUpdateStatus::usUnmodified)
            out.push_back({ r->Status, r.get(), r->Values.data(),
                r->Status == TUpdateStatus::usModified ? r->Original.data() : nullptr });
    for (const auto& r : FDeleted)
        out.push_back({ r->Status, r.get(), nullptr, r->Original.data() });
    // Sorted by the first change: a row changed as number 2 and again after number 5 still comes
    // second.
    std::sort(out.begin(), out.end(), [](const TChange& a, const TChange& b) { return a.Row->Seq < b.Row->Seq; });
    return out;
}

void TClientDataSet::MergeChangeLog()
{
    MergeChangeLogExcept({});
}

// Turns the present values into the new baseline. Rows in keep retain their status and old values,
// so they can be applied again.
void TClientDataSet::MergeChangeLogExcept(const std::set<const TRow*>& keep)
{
    for (auto& r : FRows) {
        if (keep.count(r.get()))
            continue;
        r->Status = TUpdateStatus::usUnmodified;
        r->Original.clear();
        // Clearing alone would keep the memory reserved for the old values.
        r->Original.shrink_to_fit();
    }
    // Deleted rows that are not kept are destroyed here and can no longer be restored.
    std::erase_if(FDeleted, [&keep](const std::unique_ptr<TRow>& r) { return !keep.count(r.get()); });
}

void TClientDataSet::CancelUpdates()
{
    CheckActive();
    if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert)
        Cancel();
    const TRow* current = FCursor >= 0 ? FView[size_t(FCursor)] : nullptr;
    std::erase_if(FRows, [&current](const std::unique_ptr<TRow>& r) {
        if (r->Status != TUpdateStatus::usInserted)
            return false;
        // The current row may be one of those removed; the pointer is dropped before the row is
        // destroyed, so that RebuildView does not search for it.
        if (r.get() == current)
            current = nullptr;
        return true;
    });
    for (auto& r : FRows) {
        if (r->Status == TUpdateStatus::usModified) {
            r->Values = r->Original;
            r->Original.clear();
            if (HasCalcFields())
                CalculateFields(r->Values.data());
        }
        r->Status = TUpdateStatus::usUnmodified;
    }
    // Deleted rows return to where they were, the last deleted first.
    std::sort(FDeleted.begin(), FDeleted.end(), [](const auto& a, const auto& b) { return a->Seq > b->Seq; });
    // Reversing the deletions makes the stored positions fit again. From A, B, C, deleting B at 1
    // and then A at 0 leaves C; A returns at 0 and then B at 1.
    for (auto& r : FDeleted) {
        // Removing inserted rows can make the list shorter than it was at the deletion, so the
        // position is limited to the end.
        const int at = std::clamp(r->DeletedAt, 0, int(FRows.size()));
        r->Status = TUpdateStatus::usUnmodified;
        r->Values = r->Original;
        r->Original.clear();
        r->DeletedAt = -1;
        if (HasCalcFields())
            CalculateFields(r->Values.data());
        FRows.insert(FRows.begin() + at, std::move(r));
    }
    FDeleted.clear();
    RebuildView(current);
    SetBof(FView.empty() || FCursor == 0);
    SetEof(FView.empty());
    NotifyDataSetChanged();
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    if (State() == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted;
    return FCursor >= 0 ? FView[size_t(FCursor)]->Status : TUpdateStatus::usUnmodified;
}

// For a modified row this is the value before its first logged change, not before the latest edit.
// An inserted row has no old value and gives an invalid QVariant.
QVariant TClientDataSet::OldValue(const TField* field) const
{
    if (FCursor < 0)
        return QVariant();
    const TRow* r = FView[size_t(FCursor)];
    if (r->Status == TUpdateStatus::usInserted || r == FPending.get())
        return QVariant();
    if (r->Status == TUpdateStatus::usModified)
        return r->Original[size_t(field->Index())];
    if (State() == TDataSetState::dsEdit)
        return FEditBackup[size_t(field->Index())];
    return r->Values[size_t(field->Index())];
}

int TClientDataSet::ApplyChangeLog(int maxErrors, std::optional<quint32> transactionID, std::set<const TRow*>& failed)
{
    if (!FProvider)
        Error(QStringLiteral("Missing data provider"));
    const int errors = FProvider->ApplyUpdates(this, maxErrors, transactionID, failed);
    Fire(AfterApplyUpdates);
    return errors;
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    CheckBrowseMode();
    if (!FProvider)
        Error(QStringLiteral("Missing data provider"));
    // Leaves before a transaction is opened for nothing.
    if (ChangeCount() == 0)
        return 0;
    std::set<const TRow*> failed;
    int errors = 0;
    TSQLConnection* connection = FProvider->Connection();
    if (connection && !connection->InTransaction()) {
        // No transaction under way: these changes get one of their own.
        TScopedTransaction transaction(*connection);
        errors = ApplyChangeLog(maxErrors, transaction.ID(), failed);
        // An exception from the provider skips both this commit and the merge below, so the change
        // log stays whole.
        transaction.Commit();
    } else {
        // The caller already has a transaction open, or there is no connection; no ID is passed,
        // and committing is left to the caller.
        errors = ApplyChangeLog(maxErrors, std::nullopt, failed);
    }
    // Done after the commit, so that changes leave the log when they have been applied; the failed
    // rows stay in it.
    MergeChangeLogExcept(failed);
    NotifyDataSetChanged();
    return errors;
}

// ---------------------------------------------------------------- rows for views

QVariant TClientDataSet::RowValue(int row, const TField* field) const
{
    // The field must belong to this set, because its index is used to address the row's values.
    if (row < 0 || row >= int(FView.size()) || !field || field->DataSet() != this)
        return QVariant();
    return FView[size_t(row)]->Values[size_t(field->Index())];
}

QString TClientDataSet::RowDisplayText(int row, const TField* field) const
{
    if (!field)
        return QString();
    return field->FormatValue(RowValue(row, field), true);
}

TUpdateStatus TClientDataSet::RowUpdateStatus(int row) const
{
    if (row < 0 || row >= int(FView.size()))
        return TUpdateStatus::usUnmodified;
    // The pending row's own Status still has its default of unmodified until Post, so it is
    // recognised by its pointer.
    if (FView[size_t(row)] == FPending.get())
        return TUpdateStatus::usInserted;
    return FView[size_t(row)]->Status;
}

// ---------------------------------------------------------------- post that can be taken back

std::unique_ptr<TClientDataSet::TPostUndo> TClientDataSet::PostUndoable()
{
    // Saves the edit's state and then posts. Outside an edit the result has Posted false, and
    // UndoPost ignores it.
    auto undo = std::make_unique<TPostUndo>();
    undo->State = State();
    if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
        return undo;
    TRow* row = FView[size_t(FCursor)];
    undo->Row = row;
    // Everything up to Post must be copied first, since Post overwrites the log data and clears
    // the backup. If Post raises, the edit is still open and no undo is returned.
    undo->Original = row->Original;
    undo->Status = row->Status;
    undo->Seq = row->Seq;
    undo->EditBackup = FEditBackup;
    undo->Cursor = FCursor;
    undo->CursorBeforeInsert = FCursorBeforeInsert;
    undo->Modified = Modified();
    Post();
    undo->Posted = true;
    return undo;
}

// Reopens the edit with the values the user had entered: the log data and the backup go back, but
// the row's Values are not touched. The posted row must still be in storage, as undo.Row is a
// plain pointer.
void TClientDataSet::UndoPost(TPostUndo& undo)
{
    if (!undo.Posted || !Active())
        return;
    TRow* row = undo.Row;
    // The post may have moved the row by the index or taken it out by the filter, so it is
    // searched for and may be absent.
    auto inView = std::find(FView.begin(), FView.end(), row);
    if (inView != FView.end())
        FView.erase(inView);
    if (undo.State == TDataSetState::dsInsert) {
        // Ownership returns from FRows to FPending, so a later Cancel or Post finds the insert as
        // it was before.
        FPending = StorageTake(row);
        FPending->Status = TUpdateStatus::usUnmodified;
        FPending->Seq = 0;
        FCursorBeforeInsert = undo.CursorBeforeInsert;
    } else {
        row->Status = undo.Status;
        row->Original = undo.Original;
        row->Seq = undo.Seq;
        FEditBackup = undo.EditBackup;
    }
    // The row goes back to its position from before the post, even if the index or the filter
    // would place it elsewhere, because it is being edited again.
    const int pos = std::clamp(undo.Cursor, 0, int(FView.size()));
    FView.insert(FView.begin() + pos, row);
    FCursor = pos;
    SetBof(false);
    SetEof(false);
    SetModified(undo.Modified);
    SetState(undo.State);
    // A second call with the same undo does nothing.
    undo.Posted = false;
    NotifyDataSetChanged();
    NotifyScrolled(FCursor);
}
