#pragma once
// TClientDataSet: rows held in memory with a change log, filled by a provider (or created empty
// from field definitions) and saved back through the provider.
//
//   CdsPedidos->SetProvider(DspPedidos);
//   CdsPedidos->Params().ParamByName("pID")->SetAsInteger(7);
//   CdsPedidos->Open();
//   CdsPedidos->Edit(); CdsPedidosVALOR->SetAsFloat(10); CdsPedidos->Post();
//   CommitDataSet(connection, CdsPedidos);   // the one way datasets are saved
//
// Change log: every posted insert, modification and delete is kept until it is merged
// (MergeChangeLog, which the commit path calls after its commit) or cancelled (CancelUpdates).
// ChangeCount counts changed rows: an inserted row edited again is still one insert, an
// inserted row deleted again is no change at all.
//
// The view: the rows pass the Filter (when Filtered) and follow IndexFieldNames (ascending, in
// the order of the names; without it, the order rows were loaded or inserted). Locate on the
// leading fields of IndexFieldNames searches the order in O(log n); any other Locate walks it.
//
// Calculated and lookup fields are worked out when a row is loaded, posted or cancelled, and
// while it is edited whenever a data field is assigned (OnCalcFields runs in dsCalcFields
// state, where only calculated and lookup fields may be written).
//
// Views and grids read rows without moving the cursor: RowCount / CurrentRow / RowValue /
// RowDisplayText use 0-based rows that include the row being inserted (at its place while the
// dataset is in insert state); the notifications of TDataSet use the same numbering.

#include "platform/db/DataSet.h"
#include "platform/db/Params.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

class TCustomProvider;
class TSQLConnection;
class TFilterExpression;

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(TComponent* AOwner = nullptr);
    ~TClientDataSet() override;

    // ---- Source
    TCustomProvider* Provider() const { return FProvider; }
    void SetProvider(TCustomProvider* provider) { FProvider = provider; }
    // The parameters handed to the provider at Open. An empty list is first filled from the
    // provider, as the designer did; after the query's text changes, FetchParams takes the new list.
    TParams& Params();
    const TParams& Params() const { return FParams; }
    // Takes the parameter list from the provider's query (values of same-named ones are kept).
    void FetchParams();
    // An empty, open, in-memory dataset with the persistent fields, or else FieldDefs.
    void CreateDataSet();
    // Drops every row and the change log; the dataset stays open.
    void EmptyDataSet();
    // Rows read at open and by each further packet (-1: all at once). With packets the source's
    // cursor stays open: moving past the last row read, Last and grids read on; RecordCount and
    // Locate see the rows read so far.
    int PacketRecords() const { return FPacketRecords; }
    void SetPacketRecords(int value) { FPacketRecords = value; }
    // Reads the next packet; the number of rows it brought.
    int GetNextPacket();
    bool HasMoreRecords() const { return FMoreRecords; }

    // ---- Navigation
    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    int RecNo() const override;
    void SetRecNo(int recNo) override;
    int RecordCount() const override;
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {}) override;
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;

    // ---- Editing
    void Edit() override;
    void Insert() override;
    void Append() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;

    // ---- Change log
    int ChangeCount() const;
    // Applies the change log through the provider. Inside the connection's active transaction
    // when there is one, else in a transaction of its own that commits on success. More errors
    // than maxErrors (-1: no limit) raise EDatabaseError with the first error's text and keep
    // the whole change log; otherwise the applied rows are merged, failed rows stay in the log,
    // and the number of errors is returned.
    int ApplyUpdates(int maxErrors);
    void CancelUpdates();
    void MergeChangeLog();
    TUpdateStatus UpdateStatus() const;
    // The value the current record had when it was loaded or last merged.
    QVariant OldValue(const TField* field) const;

    // ---- Filter and order
    QString Filter() const { return FFilterText; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& names);

    // ---- Rows for views (see the top of this header)
    int RowCount() const { return int(FView.size()); }
    int CurrentRow() const { return FCursor; }
    QVariant RowValue(int row, const TField* field) const;
    QString RowDisplayText(int row, const TField* field) const;
    TUpdateStatus RowUpdateStatus(int row) const;
    // Moves the cursor to the row (posting a pending edit first, as any scroll does).
    void GotoRow(int row) { SetRecNo(row + 1); }

    TDataSetNotifyEvent AfterApplyUpdates;

    // ---- For the provider and the commit path
    struct TRow;
    struct TChange {
        TUpdateStatus Status;
        const TRow* Row;
        const QVariant* Values; // current values (inserted, modified)
        const QVariant* OldValues; // values before the change (modified, deleted)
    };
    // The pending changes in the order they were first made.
    std::vector<TChange> Changes() const;
    // Merges the change log except the rows given.
    void MergeChangeLogExcept(const std::set<const TRow*>& keep);
    // Writes the change log through the provider in that transaction and runs AfterApplyUpdates;
    // merges nothing. More errors than maxErrors raise (see ApplyUpdates).
    int ApplyChangeLog(int maxErrors, std::optional<quint32> transactionID, std::set<const TRow*>& failed);

    // A post that can be taken back, for a save that fails after posting.
    struct TPostUndo {
        TDataSetState State = TDataSetState::dsInactive;
        TRow* Row = nullptr;
        std::vector<QVariant> Original;
        TUpdateStatus Status = TUpdateStatus::usUnmodified;
        quint64 Seq = 0;
        std::vector<QVariant> EditBackup;
        int Cursor = -1;
        int CursorBeforeInsert = -1;
        bool Modified = false;
        bool Posted = false;
    };
    std::unique_ptr<TPostUndo> PostUndoable();
    void UndoPost(TPostUndo& undo);

protected:
    const QVariant* CurrentValues() const override;
    QVariant* WritableValues() override;
    void FieldAssigned(TField* field) override;
    void InternalOpen() override;
    void InternalClose() override;

private:
    void DoInsert(bool append);
    void LoadRow(std::vector<QVariant>&& columns, const std::vector<int>& map, const std::vector<bool>& convert);
    void RebuildView(const TRow* keep);
    bool PassesFilter(const TRow* row) const;
    int CompareRows(const TRow* a, const TRow* b) const;
    int SortedPosition(const TRow* row) const;
    void PlaceAfterPost(TRow* row);
    int Find(const std::vector<TField*>& fields, const QVariantList& values, TLocateOptions options) const;
    void MoveTo(int row, bool fireScroll);
    void CheckNotEmpty() const;
    void StorageInsert(std::unique_ptr<TRow> row, const TRow* before);
    std::unique_ptr<TRow> StorageTake(const TRow* row);

    TCustomProvider* FProvider = nullptr;
    TParams FParams;
    bool FCreated = false;
    int FPacketRecords = -1;
    bool FMoreRecords = false;
    std::vector<int> FColumnMap; // per field, its column of the source (-1: none)
    std::vector<bool> FColumnConvert; // per field, whether its column's values are converted

    std::vector<std::unique_ptr<TRow>> FRows; // live rows, natural order
    std::vector<std::unique_ptr<TRow>> FDeleted; // deleted rows that exist in the database
    std::vector<TRow*> FView; // rows shown, in view order
    std::unique_ptr<TRow> FPending; // the row being inserted (in FView at FCursor)
    int FCursor = -1;
    int FCursorBeforeInsert = -1;
    std::vector<QVariant> FEditBackup;
    quint64 FSeq = 0;

    QString FFilterText;
    bool FFiltered = false;
    std::unique_ptr<TFilterExpression> FFilter;
    QString FIndexFieldNames;
    std::vector<TField*> FIndexFields;
};
