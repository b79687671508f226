/*
 * Shows the rows of a client dataset in a table view and keeps the view's current row and the
 * dataset's current record together. The model stores no cell values: it caches columns, fields,
 * row count and indicator row, and reads a cell from the dataset when the view asks. Dataset
 * signals become Qt's reset, insert, remove and change notices, and CurrentRowChanged makes the
 * grid select the record's row. When the operator moves instead, currentChanged takes the dataset
 * there. FSyncing keeps these two directions from answering each other.
 */
#include "platform/ui/DataGrid.h"

#include "platform/db/ClientDataSet.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Dialogs.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {
// A failure while the operator moves or edits in a grid is told to them, as the program's
// default error handler would; the silent abort stays silent.
void ShowFailure(const Exception& e)
{
    ShowException(e);
}
} // namespace

TDataSetTableModel::TDataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

TDataSetTableModel::~TDataSetTableModel() = default;

void TDataSetTableModel::SetDataSet(TClientDataSet* dataSet)
{
    // Setting the same dataset again does nothing, not even a reload.
    if (FDataSet == dataSet)
        return;
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = dataSet;
    // The highlighted column belonged to the former dataset's order.
    FSortedColumn = -1;
    FSortedField.clear();
    if (dataSet) {
        connect(dataSet, &TDataSet::DataSetChanged, this, &TDataSetTableModel::Reload);
        connect(dataSet, &TDataSet::RowChanged, this, &TDataSetTableModel::OnRowChanged);
        connect(dataSet, &TDataSet::RowInserted, this, &TDataSetTableModel::OnRowInserted);
        connect(dataSet, &TDataSet::RowRemoved, this, &TDataSetTableModel::OnRowRemoved);
        connect(dataSet, &TDataSet::Scrolled, this, &TDataSetTableModel::OnScrolled);
        connect(dataSet, &TDataSet::StateChanged, this, &TDataSetTableModel::OnStateChanged);
        connect(dataSet, &QObject::destroyed, this, [this] { Reload(); });
    }
    Reload();
}

// A non-empty list takes the place of the dataset's own fields; an empty one brings back the
// visible fields.
void TDataSetTableModel::SetColumns(const QList<TGridColumn>& columns)
{
    FFixedColumns = columns;
    Reload();
}

// Offers more rows only in browse state, so scrolling down during an edit or insert fetches
// nothing until the record is posted or cancelled.
bool TDataSetTableModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && FDataSet && FDataSet->Active() && FDataSet->HasMoreRecords()
        && FDataSet->State() == TDataSetState::dsBrowse;
}

// The row count is not touched here; the model learns of new rows through the dataset's signals.
void TDataSetTableModel::fetchMore(const QModelIndex& parent)
{
    if (canFetchMore(parent))
        RunGuarded([this] { FDataSet->GetNextPacket(); });
}

// Rebuilds columns, row count and indicator inside one model reset, so the view never sees new
// columns with old rows. Columns taken from the dataset get an empty title, which makes headerData
// ask the field for its label. A closed dataset gives no rows and indicator -1.
void TDataSetTableModel::Reload()
{
    beginResetModel();
    FColumnNames.clear();
    FColumnTitles.clear();
    FFieldsDirty = true;
    FRowCount = 0;
    FIndicatorRow = -1;
    TClientDataSet* ds = FDataSet;
    if (!FFixedColumns.isEmpty()) {
        for (const TGridColumn& c : FFixedColumns) {
            FColumnNames << c.FieldName;
            FColumnTitles << c.Title;
        }
    } else if (ds) {
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible()) {
                FColumnNames << ds->Fields(i)->FieldName();
                FColumnTitles << QString();
            }
    }
    if (ds && ds->Active()) {
        FRowCount = ds->RowCount();
        FIndicatorRow = ds->CurrentRow();
    }
    // The highlight stays while the rows keep that order.
    if (FSortedColumn >= 0
        && (!ds || FColumnNames.value(FSortedColumn).compare(FSortedField, Qt::CaseInsensitive) != 0
            || ds->IndexFieldNames().compare(FSortedField, Qt::CaseInsensitive) != 0)) {
        // Reached when the column at that index now shows another field, or when the dataset's
        // index was set to something else by other code.
        FSortedColumn = -1;
        FSortedField.clear();
    }
    endResetModel();
    // Sent after the reset has ended, because the grid answers by selecting an index in the new
    // rows. With -1 it clears its selection.
    emit CurrentRowChanged(FIndicatorRow);
}

// Looks the fields up once after a reset or state change, at the first request, so that painting
// does not search by name for each cell.
void TDataSetTableModel::ResolveFields() const
{
    if (!FFieldsDirty)
        return;
    FColumnFields.assign(size_t(FColumnNames.size()), nullptr);
    if (FDataSet && FDataSet->Active())
        for (int i = 0; i < FColumnNames.size(); ++i)
            FColumnFields[size_t(i)] = FDataSet->FindField(FColumnNames[i]);
    FFieldsDirty = false;
}

TField* TDataSetTableModel::ColumnField(int column) const
{
    // The check for an open dataset comes before the cache is used, so cached field pointers are
    // not handed out after a close.
    if (column < 0 || column >= FColumnNames.size() || !FDataSet || !FDataSet->Active())
        return nullptr;
    ResolveFields();
    return FColumnFields[size_t(column)];
}

int TDataSetTableModel::ColumnOfField(const QString& fieldName) const
{
    for (int i = 0; i < FColumnNames.size(); ++i)
        if (FColumnNames[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns false when the dataset is closed or the column's field is a blob, calculated or lookup
// field; the dataset's order is then left alone.
bool TDataSetTableModel::SortByColumn(int column)
{
    if (!FDataSet || !FDataSet->Active())
        return false;
    const int before = FSortedColumn;
    FSortedColumn = -1;
    FSortedField.clear();
    TField* field = ColumnField(column);
    const bool sortable = field && !field->IsBlob() && !field->Calculated() && !field->Lookup();
    if (sortable) {
        FSortedField = field->FieldName();
        // FSortedColumn is still -1 during this call, so a Reload it sets off leaves FSortedField
        // alone. If the call raises, no column is highlighted.
        FDataSet->SetIndexFieldNames(FSortedField);
        FSortedColumn = column;
    }
    if (FSortedColumn != before && columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    return sortable;
}

QString TDataSetTableModel::IndicatorText(TDataSetState state)
{
    switch (state) {
    case TDataSetState::dsEdit:
        return QStringLiteral("I");
    case TDataSetState::dsInsert:
        return QStringLiteral("*");
    case TDataSetState::dsBrowse:
        return QStringLiteral("\u25B6");
    default:
        break;
    }
    return QString();
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : FRowCount;
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumnNames.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRowCount || !FDataSet || !FDataSet->Active())
        return {};
    TField* field = ColumnField(index.column());
    // The dataset may already have fewer rows than the model has been told of, so its own count is
    // checked besides FRowCount.
    if (!field || index.row() >= FDataSet->RowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FDataSet->RowDisplayText(index.row(), field);
    case Qt::EditRole:
        // Formats the value of the row asked for, as that row need not be the dataset's current
        // record.
        return field->FormatValue(FDataSet->RowValue(index.row(), field), false);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((field->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        break;
    }
    return {};
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The vertical header shows only the state sign, at the current record's row; the other
        // rows get an empty text instead of a row number.
        if (role == Qt::DisplayRole && FDataSet && section == FIndicatorRow)
            return IndicatorText(FDataSet->State());
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
    if (section < 0 || section >= FColumnNames.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // The title given with the column comes first, then the field's label, and the bare field
        // name while there is no field to ask, as with a closed dataset.
        if (!FColumnTitles[section].isEmpty())
            return FColumnTitles[section];
        if (TField* f = ColumnField(section))
            return f->DisplayLabel();
        return FColumnNames[section];
    case Qt::BackgroundRole:
        if (section == FSortedColumn)
            return SortedTitleColor();
        break;
    default:
        break;
    }
    return {};
}

// A cell is editable only if the model is not read-only and its field can be written. setData
// builds on this answer.
Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!FReadOnly)
        if (TField* field = ColumnField(index.column());
            field && !field->ReadOnly() && !field->Calculated() && !field->Lookup() && !field->IsBlob())
            f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The editable flag is given only when ColumnField found a field in an open dataset, which is
    // why neither is tested again below.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TField* field = ColumnField(index.column());
    try {
        // Edit() and SetText() act on the current record, so the dataset has to move to the cell's
        // row first. That move may itself raise, and the cell then stays as it was.
        if (FDataSet->CurrentRow() != index.row())
            FDataSet->GotoRow(index.row());
        // A record already in edit or insert carries on in that state.
        if (FDataSet->State() == TDataSetState::dsBrowse)
            FDataSet->Edit();
        field->SetText(value.toString());
        return true;
    } catch (const Exception& e) {
        ShowFailure(e);
        return false;
    }
}

void TDataSetTableModel::OnRowChanged(int row)
{
    // A row the model does not know means its count is out of step with the dataset, and only a
    // full reload puts that right.
    if (row < 0 || row >= FRowCount) {
        Reload();
        return;
    }
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // The row header is repainted too, as it carries the sign for the record's state.
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TDataSetTableModel::OnRowInserted(int row)
{
    // A row equal to the count is allowed here, as it appends: with 5 rows, 5 is a new last row
    // and 6 forces a reload.
    if (row < 0 || row > FRowCount) {
        Reload();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++FRowCount;
    // The indicator stays with its record: at row 3, an insert at row 2 or 3 moves it to 4, an
    // insert at 4 leaves it.
    if (FIndicatorRow >= row)
        ++FIndicatorRow;
    endInsertRows();
}

void TDataSetTableModel::OnRowRemoved(int row)
{
    if (row < 0 || row >= FRowCount) {
        Reload();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --FRowCount;
    // With the indicator at 5, removing row 3 moves it to 4. Removing row 5 itself leaves no
    // indicator until the dataset reports its new row.
    if (FIndicatorRow > row)
        --FIndicatorRow;
    else if (FIndicatorRow == row)
        FIndicatorRow = -1;
    endRemoveRows();
}

void TDataSetTableModel::OnScrolled(int row)
{
    const int old = FIndicatorRow;
    FIndicatorRow = row;
    // The old row may be gone by now, so it is repainted only while it lies within the count.
    if (old >= 0 && old < FRowCount)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < FRowCount)
        emit headerDataChanged(Qt::Vertical, row, row);
    emit CurrentRowChanged(row);
}

void TDataSetTableModel::OnStateChanged()
{
    // Fields come and go with open and close.
    FFieldsDirty = true;
    // A state change can come with another current row, which is then handled like a scroll.
    // Otherwise only the sign in the row header is repainted, for example from the browse arrow to
    // the edit mark.
    if (FDataSet && FDataSet->Active() && FIndicatorRow != FDataSet->CurrentRow())
        OnScrolled(FDataSet->CurrentRow());
    else if (FIndicatorRow >= 0 && FIndicatorRow < FRowCount)
        emit headerDataChanged(Qt::Vertical, FIndicatorRow, FIndicatorRow);
}

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TDataSetTableModel(this))
{
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No key or click opens a cell editor until the grid's owner sets other triggers.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the window's next control, as in every other field; the arrows
    // walk the rows.
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(FModel, &TDataSetTableModel::CurrentRowChanged, this, &TDBGrid::FollowDataSet);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TDBGrid::FitColumns);
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { WidenColumns(first, last, 0, FModel->columnCount() - 1); });
    connect(FModel, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (topLeft.isValid() && bottomRight.isValid())
                WidenColumns(topLeft.row(), bottomRight.row(), topLeft.column(), bottomRight.column());
        });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Sent before the sort and also when sorting on click is off, so a handler still finds the
        // former order.
        emit TitleClick(column);
        if (FSortOnTitleClick) {
            try {
                FModel->SortByColumn(column);
            } catch (const Exception& e) {
                ShowFailure(e);
            }
        }
    });
}

void TDBGrid::SetDataSet(TClientDataSet* dataSet)
{
    FModel->SetDataSet(dataSet);
}

void TDBGrid::FitColumns()
{
    // Every title read whole; the values as wide as the rows at hand need, within reason.
    const int limit = fontMetrics().averageCharWidth() * 40;
    // The limit holds for the values, not for the title. With a limit of 280, values needing 400
    // get 280, while a title needing 300 gets its 300.
    for (int c = 0; c < FModel->columnCount(); ++c)
        setColumnWidth(c, qMax(horizontalHeader()->sectionSizeHint(c), qMin(sizeHintForColumn(c), limit)));
}

// Only ever widens, so neither the fit made at reset nor a width the operator enlarged is taken
// back when rows arrive or change. For rows 200 to 699 it measures 200 to 300.
void TDBGrid::WidenColumns(int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    const int limit = fontMetrics().averageCharWidth() * 40;
    // A batch of rows is judged by its first screenful, as the fit at reset judges the rows at hand.
    lastRow = qMin(lastRow, firstRow + 100);
    for (int c = qMax(0, firstColumn); c <= lastColumn && c < FModel->columnCount(); ++c) {
        int width = columnWidth(c);
        // The extra pixel is the grid line, which sizeHintForColumn includes in FitColumns but the
        // hint for a single cell does not. Both ways thus reach the same width.
        for (int r = qMax(0, firstRow); r <= lastRow && r < FModel->rowCount(); ++r)
            width = qMax(width, qMin(sizeHintForIndex(FModel->index(r, c)).width() + (showGrid() ? 1 : 0), limit));
        if (width > columnWidth(c))
            setColumnWidth(c, width);
    }
}

// The width at which all visible columns fit without scrolling sideways. Room for the vertical
// scroll bar is counted whether or not it is showing.
int TDBGrid::FullWidth() const
{
    int width = verticalHeader()->isVisible() ? verticalHeader()->sizeHint().width() : 0;
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (!isColumnHidden(c))
            width += columnWidth(c);
    return width + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// Moves the selection to the dataset's row. FSyncing is set meanwhile, so the currentChanged this
// causes does not send the dataset anywhere. A row outside the model, such as -1 for a closed
// dataset, clears the selection.
void TDBGrid::FollowDataSet(int row)
{
    if (FSyncing)
        return;
    FSyncing = true;
    if (row < 0 || row >= FModel->rowCount()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    } else if (currentIndex().row() != row) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        // Keeps the operator's column, limited to those present: from column 5 in a grid that now
        // has 3 columns it goes to column 2.
        const QModelIndex target = FModel->index(row, qMax(0, qMin(column, FModel->columnCount() - 1)));
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
    }
    FSyncing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    TClientDataSet* ds = DataSet();
    if (FSyncing || !current.isValid() || !ds || !ds->Active() || current.row() == ds->CurrentRow())
        return;
    // GotoRow makes the dataset report its scroll, which comes back as FollowDataSet; with the
    // flag set that call returns at once.
    FSyncing = true;
    try {
        ds->GotoRow(current.row());
    } catch (const Exception& e) {
        // Cleared before anything else, because FollowDataSet below would do nothing while it is
        // set.
        FSyncing = false;
        ShowFailure(e);
        // The record could not be left (a post that failed): the grid goes back to it.
        FollowDataSet(ds->CurrentRow());
        return;
    }
    // An example for the check that follows: the operator goes from row 2 to row 5, and the post
    // moves the edited record to row 7. The record chosen is now at row 4, so the selection has to
    // follow it there.
    FSyncing = false;
    // Moving may have reordered rows (a posted edit taking its index place).
    if (ds->CurrentRow() != current.row())
        FollowDataSet(ds->CurrentRow());
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    // Before the view's own handling, which would make the first cell current without selecting
    // it (nothing shows) and move the dataset there.
    TClientDataSet* ds = DataSet();
    const int row = ds && ds->Active() ? ds->CurrentRow() : -1;
    // Skipped when the record's row is already both current and selected; being current alone is
    // not enough, as then nothing would show.
    if (row >= 0 && row < FModel->rowCount() && FModel->columnCount() > 0
        && !(currentIndex().row() == row && selectionModel()->isRowSelected(row, QModelIndex()))) {
        const int column = currentIndex().isValid() ? qMin(currentIndex().column(), FModel->columnCount() - 1) : 0;
        FSyncing = true;
        selectionModel()->setCurrentIndex(
            FModel->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        FSyncing = false;
    }
    QTableView::focusInEvent(event);
    // The frame of an empty grid comes and goes with the keys.
    viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void TDBGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // Once a cell is current the selected row shows the focus, so the frame is drawn only without
    // one.
    if (!hasFocus() || currentIndex().isValid())
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    frame.backgroundColor = palette().color(QPalette::Base);
    // Shown whether or not the keyboard moved the focus here: nothing else tells where it is.
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Takes plain Enter only. The keypad's Enter carries KeypadModifier, which is masked out so
    // that both keys count; Enter with Ctrl, Shift or Alt, or inside an open cell editor, goes to
    // the view.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != QAbstractItemView::EditingState
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // An accepted key does not travel on to the parent, where a dialog would press its default
        // button.
        event->accept();
        // The row is -1 when no cell is current, so a receiver has to check it.
        emit EnterPressed(currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(event);
}
