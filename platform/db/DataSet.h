#pragma once
// TDataSet: the common base of the query (TSQLQuery) and the client dataset (TClientDataSet):
// fields, state, events and the notifications that grids and edit binders listen to.
//
// Notifications for views (Qt signals of the dataset; rows are 0-based and count the row being
// inserted, see TClientDataSet::RowCount):
//   DataSetChanged()       everything may have changed (open, close, filter, order, cancel of
//                          the change log, EnableControls after changes): reload all.
//   RowChanged(row)        values of that row changed (a field assigned in edit, a post).
//   RowInserted(row)       a row appeared at that position (Insert/Append, a posted row that
//                          moved into its index place).
//   RowRemoved(row)        the row at that position went away (Delete, Cancel of an insert, a
//                          posted row that left the filter or moved to its index place).
//   Scrolled(row)          the cursor moved to that row.
//   StateChanged(state)    browse, edit, insert or inactive.
//   FieldChanged(field)    a field of the current record was assigned (binders refresh).
//   UpdatingRecord()       Post is starting: binders write their pending editor text into the
//                          fields now (connect directly; this one is sent even while controls
//                          are disabled).
// Between DisableControls and the matching EnableControls none of the view signals is sent;
// EnableControls sends one DataSetChanged when anything happened meanwhile. Dataset events
// (AfterScroll, ...) run as always.

#include "platform/comp/Component.h"
#include "platform/db/Field.h"
#include "platform/db/FieldDefs.h"

#include <QFlags>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet*)>;

// Field-name lists are separated by ';' (blanks around names are ignored).
QStringList SplitFieldNames(const QString& names);

class TDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TDataSet(TComponent* AOwner = nullptr);
    ~TDataSet() override;

    // ---- Fields
    // Declares a persistent field (before the dataset opens); the dataset owns it.
    template <class F> F* AddField(const QString& fieldName)
    {
        auto field = std::make_unique<F>(fieldName);
        F* raw = field.get();
        AddField(std::move(field));
        return raw;
    }
    TField* AddField(std::unique_ptr<TField> field);
    int FieldCount() const { return int(FFields.size()); }
    TField* Fields(int index) const { return FFields.at(size_t(index)).get(); }
    // The current record's values in Fields order where the dataset holds them, without a copy;
    // nullptr when there is no record. They change as the dataset moves: for loops that read every
    // field of many rows.
    const QVariant* RecordValues() const { return FieldValues(); }
    // Names match without regard to case. FieldByName raises "Field 'X' not found".
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;
    // Fields of a ';' list, in that order (raises for a missing one).
    std::vector<TField*> FieldsByNames(const QString& names) const;
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }

    // ---- State
    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    // Whether a field was assigned since Edit/Insert (the new-record handler's values don't count).
    bool Modified() const { return FModified; }

    // ---- Navigation
    virtual void First();
    virtual void Next();
    virtual void Prior();
    virtual void Last();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    virtual int RecNo() const;
    virtual void SetRecNo(int recNo);
    virtual int RecordCount() const;
    bool IsEmpty() const;
    // Moves to the first record whose fields match; False (cursor unmoved) when none does.
    // values: one value, or a QVariantList with one value per field.
    virtual bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    // The result field(s) of the first matching record without moving; null when none matches.
    virtual QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // ---- Editing
    virtual void Edit();
    virtual void Insert();
    virtual void Append();
    virtual void Post();
    virtual void Cancel();
    virtual void Delete();
    // Posts a pending edit that was modified, cancels one that was not.
    void CheckBrowseMode();

    // ---- Views
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // ---- Events
    TDataSetNotifyEvent BeforeOpen;
    TDataSetNotifyEvent AfterOpen;
    TDataSetNotifyEvent BeforeInsert;
    TDataSetNotifyEvent AfterInsert;
    TDataSetNotifyEvent BeforeEdit;
    TDataSetNotifyEvent BeforePost;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent BeforeDelete;
    TDataSetNotifyEvent AfterDelete;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent OnNewRecord;
    TDataSetNotifyEvent OnCalcFields;

signals:
    void DataSetChanged();
    void RowChanged(int row);
    void RowInserted(int row);
    void RowRemoved(int row);
    void Scrolled(int row);
    void StateChanged(TDataSetState state);
    void FieldChanged(TField* field);
    void UpdatingRecord();

protected:
    friend class TField;

    // The values of the current record, one per field in Fields order; nullptr when there is none.
    virtual const QVariant* CurrentValues() const = 0;
    virtual QVariant* WritableValues() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // A field of the current record was assigned while editing.
    virtual void FieldAssigned(TField* field);

    // Makes the fields for the columns: persistent fields are matched by name (a missing column
    // raises), otherwise one field per column is created. Returns, per field, its column (-1 for
    // calculated and lookup fields).
    std::vector<int> BindFields(const TFieldDefs& columns);
    void DropDynamicFields();
    bool HasCalcFields() const { return FHasCalcFields; }
    // Fills the calculated and lookup fields of the values given (state dsCalcFields meanwhile).
    void CalculateFields(QVariant* values);

    void SetState(TDataSetState state);
    void SetModified(bool value) { FModified = value; }
    void SetBof(bool value) { FBof = value; }
    void SetEof(bool value) { FEof = value; }
    void Fire(const TDataSetNotifyEvent& event)
    {
        if (event)
            event(this);
    }
    [[noreturn]] void Error(const QString& message) const;
    void CheckActive() const;
    void CheckEditing() const;

    // View notifications, held back while controls are disabled.
    void NotifyDataSetChanged();
    void NotifyRowChanged(int row);
    void NotifyRowInserted(int row);
    void NotifyRowRemoved(int row);
    void NotifyScrolled(int row);

private:
    void SetFieldValue(TField* field, const QVariant& value);
    const QVariant* FieldValues() const;

    std::vector<std::unique_ptr<TField>> FFields;
    TFieldDefs FFieldDefs;
    TDataSetState FState = TDataSetState::dsInactive;
    bool FModified = false;
    bool FBof = true;
    bool FEof = true;
    bool FHasCalcFields = false;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
    const QVariant* FCalcValues = nullptr; // the record being calculated
    TDataSetState FStateBeforeCalc = TDataSetState::dsInactive;
};
