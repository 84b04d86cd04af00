#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "platform/DataSet.h"

class QTableView;

// One grid column bound to a field.
struct DataSetColumn {
    QString fieldName;
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Colours of one cell; what is empty keeps the grid's own colour.
struct CellColours {
    std::optional<QColor> background;
    std::optional<QColor> text;
};

// Row (0-based view row of the data set) and field name of a cell.
using CellColourHook = std::function<CellColours(int row, const QString& fieldName)>;

// A table model over a TDataSet, for QTableView grids. It follows the data
// set's changes itself; without a data set, or while it is closed, it has no
// rows. Cells show the fields' text (TField::AsString); the row being edited
// or inserted shows the data set's edit buffer, and a new record stands as
// one more row after the last until it is posted or cancelled.
//
// Read-only unless setEditable(true): then, on a data set that can be
// modified, a cell's text is written into its field (Edit on the cell's
// record, which posts a change pending on another record first), insertRows
// at the end appends a record and removeRows deletes one. What the data set
// refuses is shown in the application's exception box, and the model's call
// returns false.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject* parent = nullptr);

    // nullptr: no data (a grid without a data source).
    void setDataSet(TDataSet* dataSet);
    TDataSet* dataSet() const;

    // Empty (the default): one column per field, titled by its DisplayLabel.
    void setColumns(const QList<DataSetColumn>& columns);
    QString fieldNameAt(int column) const;

    // Colours asked for every cell shown; with a colour set it also stands on
    // the selected row when the grid is bound by bindView.
    void setCellColours(CellColourHook hook);

    // Reloads everything from the data set.
    void refresh();

    void setEditable(bool editable);
    bool isEditable() const;

    // Puts the model on the view with the columns' widths and a delegate that
    // paints the hook's colours, and binds the view's current row to the data
    // set's cursor: the view's current row is its one highlighted row and is
    // always the data set's current record. A click (either button) or a key
    // that moves the view's current row moves the cursor; a moved cursor, a
    // reset of the data set or a new data set moves the view's current row; a
    // click on no row, Ctrl+click and Shift+click change neither; without a
    // current record nothing is highlighted. Binding a view again does
    // nothing.
    void bindView(QTableView* view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // One row, at the end (row == rowCount()): appends a new record.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    // One row: deletes that record (or drops the new one).
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Set on cells whose colours come from the hook.
    static constexpr int HookColoursRole = Qt::UserRole + 1;

private:
    void reload();
    void onInserted(int row);
    void onRemoved(int row);
    void onChanged(int row);
    void onMoved(int from, int to);
    // Puts every bound view's current row and highlight on the cursor.
    void followCursor();
    void followCursor(QTableView* view);
    void onInsertStarted(int row);
    void onInsertCancelled(int row);
    void onBufferChanged(int row);
    // The value shown in a cell: the edit buffer on the row being edited.
    QVariant valueAt(int row, int field) const;
    bool isEditingRow(int row) const;
    bool moveTo(const QModelIndex& cell);
    void announceRow(int row);
    void onViewRowChanged(const QModelIndex& current);
    void applyWidths(QTableView* view) const;

    QPointer<TDataSet> source;
    QList<DataSetColumn> configured;
    QList<DataSetColumn> shown;      // the columns in use
    std::vector<int> fieldIndexes;   // field of each shown column, -1 none
    std::vector<TRecord> rows;       // the records as last announced
    std::vector<QMetaObject::Connection> connections;
    CellColourHook cellColours;
    QList<QPointer<QTableView>> views;
    // Set while the views are moved to the cursor or the model changes its
    // rows: what the views then do is not a choice of the user and does not
    // move the cursor.
    bool following = false;
    bool editable = false;
    bool pending = false;   // a new record shows after the last row
};
