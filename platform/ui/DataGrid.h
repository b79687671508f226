#pragma once
// Grids over client datasets.
//
// TDataSetTableModel shows the rows of a TClientDataSet: one column per visible field (or the
// columns given), titled with the field's DisplayLabel, cells in the field's display format. It
// reads rows without moving the dataset's cursor and follows the dataset's notifications.
//
// TDBGrid is the table view the windows use: whole-row selection, columns as wide as their
// titles and values (also values that arrive after the grid opened), its current row kept in step with the dataset's
// current record both ways, a click on a title sorting the rows by that column (not for memo, blob, calculated or
// lookup fields; the sorted title is highlighted).

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <vector>

class TClientDataSet;
class TField;
enum class TDataSetState;

struct TGridColumn {
    QString FieldName;
    QString Title; // empty: the field's DisplayLabel
};

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    void SetDataSet(TClientDataSet* dataSet);
    TClientDataSet* DataSet() const { return FDataSet; }

    // Fixed columns; an empty list goes back to the visible fields of the dataset.
    void SetColumns(const QList<TGridColumn>& columns);
    // The field of a column (nullptr while the dataset is closed or the field is missing).
    TField* ColumnField(int column) const;
    int ColumnOfField(const QString& fieldName) const;

    // Cells are read-only unless this is switched on (then a field that may be edited can be).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }

    // The title click: sorts the rows ascending by the column's field through the dataset's
    // index and highlights that title. Nothing happens on a closed dataset; a memo, blob,
    // calculated or lookup column clears the highlight and leaves the order. True when sorted.
    bool SortByColumn(int column);
    int SortedColumn() const { return FSortedColumn; }
    static QColor SortedTitleColor() { return QColor(119, 187, 255); }

    // Text of the row indicator (vertical header) of the current row by state.
    static QString IndicatorText(TDataSetState state);

    // A dataset read in packets reads its next one when the view reaches the rows read so far.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The dataset's cursor moved to this row (-1: no row).
    void CurrentRowChanged(int row);

private:
    void Reload();
    void ResolveFields() const;
    void OnRowChanged(int row);
    void OnRowInserted(int row);
    void OnRowRemoved(int row);
    void OnScrolled(int row);
    void OnStateChanged();

    QPointer<TClientDataSet> FDataSet;
    QList<TGridColumn> FFixedColumns;
    QStringList FColumnNames; // the columns as of the last reload
    QStringList FColumnTitles;
    mutable std::vector<TField*> FColumnFields;
    mutable bool FFieldsDirty = true;
    int FRowCount = 0;
    int FIndicatorRow = -1;
    int FSortedColumn = -1;
    QString FSortedField;
    bool FReadOnly = true;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    void SetDataSet(TClientDataSet* dataSet);
    TClientDataSet* DataSet() const { return FModel->DataSet(); }
    TDataSetTableModel* Model() const { return FModel; }
    void SetColumns(const QList<TGridColumn>& columns) { FModel->SetColumns(columns); }

    // The width that shows every column whole, without scrolling: the row indicator, the
    // columns as they stand and the frame (with room for the vertical scroll bar).
    int FullWidth() const;

    // Whether a title click sorts (on by default); TitleClick is emitted either way.
    bool SortOnTitleClick() const { return FSortOnTitleClick; }
    void SetSortOnTitleClick(bool value) { FSortOnTitleClick = value; }

signals:
    void TitleClick(int column);
    // Enter on a row (the list windows open the row's record or pick it); the key stops at the
    // grid, so it never presses a default button of the window.
    void EnterPressed(int row);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A grid with rows takes the keys on a row the operator sees, selected: the dataset's current
    // one.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // A grid with the keys and no row to show them on (an empty list) draws a focus frame.
    void paintEvent(QPaintEvent* event) override;

private:
    void FollowDataSet(int row);
    void FitColumns();
    // Rows that arrive or change after the columns were fitted widen them to their values (never
    // narrower, never past the limit FitColumns keeps).
    void WidenColumns(int firstRow, int lastRow, int firstColumn, int lastColumn);
    TDataSetTableModel* FModel;
    bool FSortOnTitleClick = true;
    bool FSyncing = false;
};
