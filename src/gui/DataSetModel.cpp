/*
 * Mirrors a TDataSet as table rows for QTableView grids. setDataSet connects the data set's
 * signals to slots that keep a copy of each record in rows, and each slot wraps its change in the
 * matching begin and end calls; refresh and reload rebuild everything. A new record that has not
 * been posted counts as one extra row after the copies, and the row being edited reads from the
 * data set's buffer instead of its copy. Bound views get a selection model that keeps only the
 * current row selected, and their current row and the data set's cursor follow each other. The
 * following flag marks moves the model makes itself, so they do not travel back into the cursor.
 */
#include "gui/DataSetModel.h"

#include "gui/Dialogs.h"

#include <QBrush>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Paints cells whose colours come from the hook in those colours also on the
// selected row; other cells as usual.
class HookColourDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Clearing the selected state makes the style paint the cell's own background and text brushes
    // instead of the highlight. Only cells for which the hook set a colour lose it; the rest of
    // the selected row keeps the highlight.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        if (index.data(DataSetModel::HookColoursRole).toBool())
            cell.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(painter, cell, index);
    }
};

// The selection of a bound view: always the current row and nothing else,
// whatever the view asks for (a click on empty space, Ctrl+click, a drag).
class CurrentRowSelection : public QItemSelectionModel {
public:
    using QItemSelectionModel::QItemSelectionModel;

    // The flags the view passes are ignored. The current index moves without touching the
    // selection, and then the selection is set to the whole current row.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags) override
    {
        QItemSelectionModel::setCurrentIndex(index, NoUpdate);
        selectCurrentRow();
    }

    // Whatever the view asks to select is replaced by the current row, so a drag, Ctrl+click or
    // Shift+click adds nothing.
    void select(const QModelIndex&, QItemSelectionModel::SelectionFlags) override { selectCurrentRow(); }

    void select(const QItemSelection&, QItemSelectionModel::SelectionFlags) override { selectCurrentRow(); }

private:
    void selectCurrentRow()
    {
        const QModelIndex current = currentIndex();
        // With no current index the selection is only cleared, so no row is highlighted.
        QItemSelectionModel::select(current.isValid() ? QItemSelection(current, current) : QItemSelection(),
                                    current.isValid() ? ClearAndSelect | Rows : Clear);
    }
};

}

DataSetModel::DataSetModel(QObject* parent) : QAbstractTableModel(parent)
{
}

void DataSetModel::setDataSet(TDataSet* dataSet)
{
    // The old connections go first, so the previous data set's signals no longer reach this model.
    for (const QMetaObject::Connection& connection : connections)
        disconnect(connection);
    connections.clear();
    source = dataSet;
    if (dataSet != nullptr) {
        // When the data set is destroyed, the model switches to no data set, which disconnects and
        // resets it to zero rows.
        connections = {
            connect(dataSet, &TDataSet::DataReset, this, &DataSetModel::refresh),
            connect(dataSet, &TDataSet::RecordInserted, this, &DataSetModel::onInserted),
            connect(dataSet, &TDataSet::RecordRemoved, this, &DataSetModel::onRemoved),
            connect(dataSet, &TDataSet::RecordChanged, this, &DataSetModel::onChanged),
            connect(dataSet, &TDataSet::RecordMoved, this, &DataSetModel::onMoved),
            connect(dataSet, &TDataSet::CursorMoved, this, qOverload<>(&DataSetModel::followCursor)),
            connect(dataSet, &TDataSet::InsertStarted, this, &DataSetModel::onInsertStarted),
            connect(dataSet, &TDataSet::InsertCancelled, this, &DataSetModel::onInsertCancelled),
            connect(dataSet, &TDataSet::BufferChanged, this, &DataSetModel::onBufferChanged),
            connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); }),
        };
    }
    // Runs for nullptr too, which leaves the model with no rows.
    refresh();
}

TDataSet* DataSetModel::dataSet() const
{
    return source;
}

void DataSetModel::setColumns(const QList<DataSetColumn>& columns)
{
    configured = columns;
    // New columns change the column count and the field map, so the model is rebuilt with a reset.
    refresh();
}

QString DataSetModel::fieldNameAt(int column) const
{
    return column >= 0 && column < shown.size() ? shown[column].fieldName : QString();
}

void DataSetModel::setCellColours(CellColourHook hook)
{
    cellColours = std::move(hook);
    // The hook may give any cell new colours, so the whole table is announced as changed and the
    // views ask again.
    if (!rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DataSetModel::refresh()
{
    {
        // The flag stays set until the end of this block, so the current-row changes the views
        // make during the reset do not move the cursor.
        const QScopedValueRollback<bool> quiet(following, true);
        beginResetModel();
        reload();
        endResetModel();
    }
    // A reset leaves the views without a current row.
    followCursor();
}

void DataSetModel::reload()
{
    rows.clear();
    // The configured columns win. An empty list on an open data set gives one column per field, in
    // field order, titled by DisplayLabel.
    shown = configured;
    const bool active = source && source->Active();
    if (shown.isEmpty() && active) {
        for (int i = 0; i < source->FieldCount(); ++i) {
            TField& field = source->Fields(i);
            shown.append(DataSetColumn{field.FieldName(), field.DisplayLabel()});
        }
    }
    // One entry per shown column, because data and flags index this vector by column. An entry is
    // -1 when the field is unknown or the data set is closed.
    fieldIndexes.clear();
    for (const DataSetColumn& column : shown) {
        const TField* field = active ? source->FindField(column.fieldName) : nullptr;
        fieldIndexes.push_back(field != nullptr ? field->Index() : -1);
    }
    if (active) {
        // Every record of an open data set is copied; a closed one leaves no rows.
        for (int row = 0; row < source->RecordCount(); ++row)
            rows.push_back(source->RecordAt(row));
    }
    // A data set that is already inserting when the model reloads shows its new record as the
    // extra row.
    pending = active && source->State() == dsInsert;
}

void DataSetModel::setEditable(bool value)
{
    editable = value;
}

bool DataSetModel::isEditable() const
{
    return editable;
}

void DataSetModel::announceRow(int row)
{
    // Rows outside the table, or a table with no columns, announce nothing.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataSetModel::onInsertStarted(int row)
{
    const QScopedValueRollback<bool> quiet(following, true);
    // pending is set between the begin and end calls, so rowCount grows by one just when the views
    // expect it. The extra row is the one rowCount adds after the copies.
    beginInsertRows({}, row, row);
    pending = true;
    endInsertRows();
}

void DataSetModel::onInsertCancelled(int row)
{
    const QScopedValueRollback<bool> quiet(following, true);
    // Clearing pending inside the removal takes the extra row away from rowCount at the moment the
    // views expect it.
    beginRemoveRows({}, row, row);
    pending = false;
    endRemoveRows();
}

void DataSetModel::onBufferChanged(int row)
{
    announceRow(row);
}

bool DataSetModel::isEditingRow(int row) const
{
    if (!source)
        return false;
    switch (source->State()) {
    // While inserting, only the extra row is being edited; for example, with 5 copied rows and a
    // pending record that is row 5. While editing, the 1-based RecNo minus one gives the row.
    case dsInsert: return pending && row == static_cast<int>(rows.size());
    case dsEdit: return row == source->RecNo() - 1;
    default: return false;
    }
}

QVariant DataSetModel::valueAt(int row, int field) const
{
    // The pending extra row has no copy in rows, so it can only be read through the edit buffer.
    return isEditingRow(row) ? source->Fields(field).Value() : rows[row][field];
}

void DataSetModel::onInserted(int row)
{
    const QScopedValueRollback<bool> quiet(following, true);
    // The extra row at index rows.size() becomes the copied row `row`. With 5 rows and the record
    // posted to row 2, the views move row 5 before row 2; then the record enters the copies at 2
    // and the extra row goes away, so rowCount stays 6 throughout.
    if (pending) {
        // The new record, shown after the last row, was posted to `row`.
        const int from = static_cast<int>(rows.size());
        // A record posted to the end (row 5 in the example) is already where the extra row stood,
        // so no move is announced.
        if (row != from)
            beginMoveRows({}, from, from, {}, row);
        rows.insert(rows.begin() + row, source->RecordAt(row));
        pending = false;
        if (row != from)
            endMoveRows();
        // Its cells now come from the copy instead of the edit buffer, so the row is repainted.
        announceRow(row);
        return;
    }
    // Without a pending row, a record inserted elsewhere simply adds one row.
    beginInsertRows({}, row, row);
    rows.insert(rows.begin() + row, source->RecordAt(row));
    endInsertRows();
}

void DataSetModel::onRemoved(int row)
{
    // The view moves its current row off a removed one by itself; the data
    // set says where its cursor went next.
    const QScopedValueRollback<bool> quiet(following, true);
    beginRemoveRows({}, row, row);
    rows.erase(rows.begin() + row);
    endRemoveRows();
}

void DataSetModel::onChanged(int row)
{
    // The copy is replaced by the data set's record before the views are told to read it again.
    rows[row] = source->RecordAt(row);
    announceRow(row);
}

void DataSetModel::onMoved(int from, int to)
{
    const QScopedValueRollback<bool> quiet(following, true);
    // Qt counts the destination before the move, so moving row 1 to 3 passes 4 and moving row 3 to
    // 1 passes 1; the vector erase and insert then use the final position.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    TRecord record = std::move(rows[from]);
    rows.erase(rows.begin() + from);
    rows.insert(rows.begin() + to, std::move(record));
    endMoveRows();
}

void DataSetModel::followCursor()
{
    // Views that no longer exist are skipped.
    for (const QPointer<QTableView>& view : views) {
        if (view)
            followCursor(view);
    }
}

void DataSetModel::followCursor(QTableView* view)
{
    const QScopedValueRollback<bool> quiet(following, true);
    // RecNo is 1-based; a closed data set or no data set gives -1, which clears the views.
    const int row = source && source->Active() ? source->RecNo() - 1 : -1;
    if (row >= 0 && row < rowCount()) {
        const QModelIndex current = view->currentIndex();
        // The view's current column is kept, so moving to another row keeps the horizontal
        // position. NoUpdate still selects the whole row, because CurrentRowSelection does.
        view->selectionModel()->setCurrentIndex(index(row, current.isValid() ? current.column() : 0),
                                                QItemSelectionModel::NoUpdate);
    } else {
        // Without a current record, the view has no current row and no highlight.
        view->selectionModel()->clear();
    }
    // The colour hook may look at the cursor (Eof).
    view->viewport()->update();
}

void DataSetModel::onViewRowChanged(const QModelIndex& current)
{
    // Moves the model makes itself, and views over a closed data set or no data set, leave the
    // cursor alone.
    if (following || !source || !source->Active())
        return;
    // Only a row other than the cursor's moves the cursor; the row is 0-based, SetRecNo takes
    // 1-based.
    if (current.isValid() && source->RecNo() != current.row() + 1) {
        try {
            source->SetRecNo(current.row() + 1);
        } catch (const Exception& error) {
            // A refused move shows its message, and the followCursor call below puts the view back
            // on the cursor's record.
            ShowApplicationException(error.Message());
        }
    }
    // Where the cursor did not go (no row, a refused move), the view goes
    // back to it.
    followCursor();
}

void DataSetModel::applyWidths(QTableView* view) const
{
    // The widths come from the shown columns, so after a reset that changes the columns they are
    // applied again.
    for (int column = 0; column < shown.size(); ++column)
        view->setColumnWidth(column, shown[column].width);
}

void DataSetModel::bindView(QTableView* view)
{
    // A view that is already bound keeps its setup.
    if (views.contains(view))
        return;
    view->setModel(this);
    // setSelectionModel does not delete the model it replaces, so the one setModel made is deleted
    // here.
    QItemSelectionModel* const made = view->selectionModel();
    view->setSelectionModel(new CurrentRowSelection(this, view));
    delete made;
    // The view owns the delegate.
    view->setItemDelegate(new HookColourDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    views.append(view);
    applyWidths(view);
    const QPointer<QTableView> guarded(view);
    // The connection is tied to the view, so it ends when the view is destroyed.
    connect(this, &QAbstractItemModel::modelReset, view, [this, guarded] { applyWidths(guarded); });
    // This must come after setSelectionModel, or the signal of the deleted selection model would
    // be connected.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DataSetModel::onViewRowChanged);
    // The new view starts on the data set's current record.
    followCursor(view);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows; a pending new record adds one row after the copies.
    return parent.isValid() ? 0 : static_cast<int>(rows.size()) + (pending ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Indexes from another model or with a parent give nothing.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int field = fieldIndexes[index.column()];
    switch (role) {
    case Qt::DisplayRole:
    // Cells show the field's value converted to a string; a column whose field is unknown shows
    // nothing.
    case Qt::EditRole: return field >= 0 ? TField::ConvertValue(valueAt(index.row(), field), ftString) : QVariant();
    case Qt::TextAlignmentRole: return QVariant::fromValue(shown[index.column()].alignment);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case HookColoursRole: {
        if (!cellColours)
            return {};
        // The hook is called once for each role asked for, so it should give the same colours for
        // the same cell.
        const CellColours colours = cellColours(index.row(), shown[index.column()].fieldName);
        if (role == HookColoursRole)
            return colours.background.has_value() || colours.text.has_value();
        const std::optional<QColor>& colour = role == Qt::BackgroundRole ? colours.background : colours.text;
        return colour ? QVariant(QBrush(*colour)) : QVariant();
    }
    default: return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < shown.size()) {
        if (role == Qt::DisplayRole)
            return shown[section].title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(shown[section].alignment);
    }
    // The row header is the grid's indicator column: no row numbers.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString();
    // Other roles and sections get the base class's answers.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    // A cell is editable only if the model is editable, the data set is open and can be modified,
    // and the column has a field.
    if (checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) && editable && source
        && source->Active() && source->CanModify() && fieldIndexes[index.column()] >= 0)
        result |= Qt::ItemIsEditable;
    return result;
}

// Makes the record of the cell's row current. A change pending on another
// record is posted (or an untouched new one dropped) first, which may move
// rows; false when the cell's row went with it.
bool DataSetModel::moveTo(const QModelIndex& cell)
{
    // The row already being edited or inserted needs no move and nothing posted.
    if (isEditingRow(cell.row()))
        return true;
    // The persistent index follows rows moved by CheckBrowseMode and becomes invalid when its row
    // goes, for example when an untouched new record is dropped.
    const QPersistentModelIndex kept(cell);
    source->CheckBrowseMode();
    if (!kept.isValid())
        return false;
    // SetRecNo is called only for a different record, so the current record is not moved again.
    if (source->RecNo() != kept.row() + 1)
        source->SetRecNo(kept.row() + 1);
    return true;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only EditRole writes, and only to cells that flags marks as editable.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Text as it stands leaves the record alone.
    if (value.toString() == index.data(Qt::EditRole).toString())
        return true;
    const int field = fieldIndexes[index.column()];
    try {
        // Moves the cursor to the cell's record, starts an edit there and sets the field; each
        // step may throw, and any Exception ends in the message box and false.
        if (!moveTo(index))
            return false;
        source->Edit();
        source->Fields(field).SetValue(value);
    } catch (const Exception& error) {
        ShowApplicationException(error.Message());
        return false;
    }
    return true;
}

bool DataSetModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // Only one row at the end is accepted; with 10 rows that is insertRows(10, 1).
    if (parent.isValid() || count != 1 || row != rowCount() || !editable || !source || !source->Active()
        || !source->CanModify())
        return false;
    try {
        // The new row appears through the data set's InsertStarted signal, not here.
        source->Append();
    } catch (const Exception& error) {
        ShowApplicationException(error.Message());
        return false;
    }
    return true;
}

bool DataSetModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Exactly one row that is inside the table is accepted.
    if (parent.isValid() || count != 1 || row < 0 || row >= rowCount() || !editable || !source || !source->Active()
        || !source->CanModify())
        return false;
    try {
        // The cursor is put on the row's record first; if posting a pending change removed that
        // row, nothing is deleted. The removal itself arrives through RecordRemoved.
        if (!moveTo(index(row, 0)))
            return false;
        source->Delete();
    } catch (const Exception& error) {
        ShowApplicationException(error.Message());
        return false;
    }
    return true;
}
