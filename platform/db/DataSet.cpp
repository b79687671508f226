/*
 * Holds what a dataset does regardless of where its rows are stored: the field list, the open and
 * close sequence, calculated fields, assignment to fields and change notices. Rows come from
 * InternalOpen, CurrentValues and WritableValues, while most cursor and edit operations here just
 * raise an error until a descendant overrides them. A field's index is its place in a row's array
 * of values, so the order of the field list must match that array. FState decides which array is
 * read and written, and whether a write is allowed at all.
 */
#include "platform/db/DataSet.h"

#include "platform/sys/Exceptions.h"

// Blanks around names and empty parts are dropped, so "ID; NAME;;" gives ID and NAME.
QStringList SplitFieldNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(QLatin1Char(';'))) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TDataSet::~TDataSet() = default;

// Takes ownership and returns a plain pointer for the caller's use. The field is marked
// persistent, which keeps it across closing, and its index is its position in the list; that is
// why an open dataset, whose rows are already laid out, refuses it.
TField* TDataSet::AddField(std::unique_ptr<TField> field)
{
    if (Active())
        Error(QStringLiteral("Cannot add field '%1' to an open dataset").arg(field->FieldName()));
    if (FindField(field->FieldName()))
        Error(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    field->FDataSet = this;
    field->FIndex = int(FFields.size());
    FFields.push_back(std::move(field));
    FFields.back()->FPersistent = true;
    return FFields.back().get();
}

TField* TDataSet::FindField(const QString& name) const
{
    // Names of another length never match: most fields are passed over without comparing text.
    for (const auto& f : FFields)
        if (f->FieldName().size() == name.size() && f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        Error(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

std::vector<TField*> TDataSet::FieldsByNames(const QString& names) const
{
    std::vector<TField*> out;
    for (const QString& n : SplitFieldNames(names))
        out.push_back(FieldByName(n));
    return out;
}

// Opening reaches dsBrowse only after InternalOpen has succeeded, so listeners are told when the
// rows are there. Closing destroys the fields that BindFields created, so pointers to them must
// not be kept beyond it.
void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        Fire(BeforeOpen);
        FHasCalcFields = false;
        for (const auto& f : FFields)
            FHasCalcFields = FHasCalcFields || f->FieldKind() != TFieldKind::fkData;
        try {
            InternalOpen();
        } catch (...) {
            // InternalClose also runs after an open that failed halfway, so it has to cope with a
            // partly opened state. FState is set directly, so no StateChanged is sent for an open
            // that did not happen.
            InternalClose();
            DropDynamicFields();
            FState = TDataSetState::dsInactive;
            throw;
        }
        FModified = false;
        SetState(TDataSetState::dsBrowse);
        NotifyDataSetChanged();
        Fire(AfterOpen);
        Fire(AfterScroll);
    } else {
        InternalClose();
        DropDynamicFields();
        FModified = false;
        FBof = FEof = true;
        SetState(TDataSetState::dsInactive);
        NotifyDataSetChanged();
    }
}

// Returns, for each field in order, its column in the source, or -1 for a field that is not a data
// field. Fields ID, TOTAL (calculated) and NAME over the columns NAME, ID give 1, -1, 0. Without
// fields, one is created per column; otherwise columns without a field are ignored, and a data
// field without a column raises an error.
std::vector<int> TDataSet::BindFields(const TFieldDefs& columns)
{
    std::vector<int> map;
    const bool persistent = !FFields.empty();
    if (!persistent) {
        for (const TFieldDef& def : columns) {
            auto f = std::make_unique<TField>(def.DataType, def.Name);
            f->SetSize(def.Size);
            if (def.Precision > 0)
                f->SetPrecision(def.Precision);
            f->SetRequired(def.Required);
            f->FDataSet = this;
            f->FIndex = int(FFields.size());
            FFields.push_back(std::move(f));
        }
    }
    for (const auto& f : FFields) {
        if (f->FieldKind() != TFieldKind::fkData) {
            map.push_back(-1);
            continue;
        }
        const int col = columns.IndexOf(f->FieldName());
        if (col < 0)
            Error(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
        // An origin that was set beforehand is kept.
        if (f->Origin().isEmpty())
            f->SetOrigin(columns[col].Origin);
        map.push_back(col);
    }
    return map;
}

void TDataSet::DropDynamicFields()
{
    // BindFields creates dynamic fields only in an empty list, so removing them leaves no gap in
    // the indexes of the persistent ones.
    std::erase_if(FFields, [](const std::unique_ptr<TField>& f) { return !f->FPersistent; });
}

// Fills the lookup and calculated fields of one row. While it runs, dsCalcFields redirects
// FieldValues and SetFieldValue to the given array, so OnCalcFields works on this row through the
// ordinary fields. State and array are saved and restored, also on an exception, which allows a
// nested call.
void TDataSet::CalculateFields(QVariant* values)
{
    if (!FHasCalcFields || !values)
        return;
    const TDataSetState saved = FState;
    const QVariant* savedValues = FCalcValues;
    FCalcValues = values;
    FState = TDataSetState::dsCalcFields;
    try {
        for (const auto& f : FFields) {
            if (f->FieldKind() == TFieldKind::fkData)
                continue;
            // Cleared first, so a field the handler does not set ends up null instead of keeping
            // its earlier result.
            values[f->Index()] = QVariant();
            if (f->FieldKind() == TFieldKind::fkLookup && f->LookupDataSet() && f->LookupDataSet()->Active()) {
                QVariantList keys;
                for (TField* k : FieldsByNames(f->KeyFields()))
                    keys << values[k->Index()];
                // A single key is passed as a plain value and several as a list. If one part is
                // null, no lookup is made and the field stays null.
                const QVariant key = keys.size() == 1 ? keys.first() : QVariant(keys);
                bool anyNull = false;
                for (const QVariant& k : keys)
                    anyNull = anyNull || !k.isValid();
                if (!anyNull)
                    values[f->Index()]
                        = f->Convert(f->LookupDataSet()->Lookup(f->LookupKeyFields(), key, f->LookupResultField()));
            }
        }
        // Fired after the lookup fields are filled, so the handler can use their results.
        Fire(OnCalcFields);
    } catch (...) {
        FState = saved;
        FCalcValues = savedValues;
        throw;
    }
    FState = saved;
    FCalcValues = savedValues;
}

const QVariant* TDataSet::FieldValues() const
{
    if (FState == TDataSetState::dsCalcFields)
        return FCalcValues;
    return CurrentValues();
}

void TDataSet::SetFieldValue(TField* field, const QVariant& value)
{
    if (!Active())
        Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (FState == TDataSetState::dsCalcFields) {
        if (field->FieldKind() == TFieldKind::fkData)
            Error(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
        // The array came to CalculateFields as writable, so casting const away is valid. The row
        // is not marked modified and no signal is sent, since a calculated value is not a user's
        // change.
        const_cast<QVariant*>(FCalcValues)[field->Index()] = field->Convert(value);
        return;
    }
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        Error(QStringLiteral("Dataset not in edit or insert mode"));
    if (field->ReadOnly())
        Error(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    // Converted before the row is touched, so a value the field rejects with an exception leaves
    // the row and FModified unchanged.
    QVariant converted = field->Convert(value);
    QVariant* values = WritableValues();
    if (!values)
        Error(QStringLiteral("Dataset not in edit or insert mode"));
    values[field->Index()] = std::move(converted);
    FModified = true;
    // Recalculation is limited to data fields; after an assignment to a calculated field it would
    // clear the value just stored.
    if (FHasCalcFields && field->FieldKind() == TFieldKind::fkData)
        CalculateFields(values);
    FieldAssigned(field);
    if (!ControlsDisabled())
        emit FieldChanged(field);
}

void TDataSet::FieldAssigned(TField*) { }

void TDataSet::SetState(TDataSetState state)
{
    if (state == FState)
        return;
    FState = state;
    if (!ControlsDisabled())
        emit StateChanged(state);
    else
        FChangedWhileDisabled = true;
}

// Puts the component's name, if it has one, before the message. It always throws, so FieldByName
// does not return null.
void TDataSet::Error(const QString& message) const
{
    const QString name = objectName();
    throw EDatabaseError(name.isEmpty() ? message : name + QStringLiteral(": ") + message);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckEditing() const
{
    if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert)
        Error(QStringLiteral("Dataset not in edit or insert mode"));
}

// The defaults from here on serve datasets that cannot move, search or edit; RecNo and RecordCount
// answer -1 for "not known" instead of raising.
void TDataSet::First()
{
    Error(QStringLiteral("Operation not supported"));
}
void TDataSet::Next()
{
    Error(QStringLiteral("Operation not supported"));
}
void TDataSet::Prior()
{
    Error(QStringLiteral("Operation not supported"));
}
void TDataSet::Last()
{
    Error(QStringLiteral("Operation not supported"));
}
int TDataSet::RecNo() const
{
    return -1;
}
void TDataSet::SetRecNo(int)
{
    Error(QStringLiteral("Operation not supported"));
}
int TDataSet::RecordCount() const
{
    return -1;
}

bool TDataSet::IsEmpty() const
{
    // Being at both ends is not sufficient for an open dataset; there must also be no current row.
    return !Active() || (Bof() && Eof() && !CurrentValues());
}

bool TDataSet::Locate(const QString&, const QVariant&, TLocateOptions)
{
    Error(QStringLiteral("Operation not supported"));
}

QVariant TDataSet::Lookup(const QString&, const QVariant&, const QString&)
{
    Error(QStringLiteral("Operation not supported"));
}

void TDataSet::Edit()
{
    Error(QStringLiteral("Operation not allowed on a read-only dataset"));
}
void TDataSet::Insert()
{
    Error(QStringLiteral("Operation not allowed on a read-only dataset"));
}
void TDataSet::Append()
{
    Error(QStringLiteral("Operation not allowed on a read-only dataset"));
}
// Checks the state but stores nothing; saving the row is up to the override.
void TDataSet::Post()
{
    CheckEditing();
}
void TDataSet::Cancel() { }
void TDataSet::Delete()
{
    Error(QStringLiteral("Operation not allowed on a read-only dataset"));
}

// Ends a pending edit before an operation that needs browse state: a changed row is posted, an
// untouched one cancelled.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) {
        // Sent before FModified is read, so a control that writes its pending input into a field
        // now makes the row count as changed.
        emit UpdatingRecord();
        if (FModified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::DisableControls()
{
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    // A surplus call is ignored, so the count cannot become negative and disable the controls by
    // accident.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0 && FChangedWhileDisabled) {
        // Calls nest, and just the last one reports. However many rows changed meanwhile,
        // listeners get one DataSetChanged and one StateChanged. The flag is cleared first, so a
        // handler that disables controls again starts afresh.
        FChangedWhileDisabled = false;
        emit DataSetChanged();
        emit StateChanged(FState);
    }
}

// While controls are disabled the signal and its row number are dropped and only the fact of a
// change is kept, for EnableControls to report.
#define TIVENCO_NOTIFY(signal, ...)                                                                                    \
    if (ControlsDisabled())                                                                                            \
        FChangedWhileDisabled = true;                                                                                  \
    else                                                                                                               \
        emit signal(__VA_ARGS__);

void TDataSet::NotifyDataSetChanged()
{
    TIVENCO_NOTIFY(DataSetChanged)
}
void TDataSet::NotifyRowChanged(int row)
{
    TIVENCO_NOTIFY(RowChanged, row)
}
void TDataSet::NotifyRowInserted(int row)
{
    TIVENCO_NOTIFY(RowInserted, row)
}
void TDataSet::NotifyRowRemoved(int row)
{
    TIVENCO_NOTIFY(RowRemoved, row)
}
void TDataSet::NotifyScrolled(int row)
{
    TIVENCO_NOTIFY(Scrolled, row)
}
#undef TIVENCO_NOTIFY
