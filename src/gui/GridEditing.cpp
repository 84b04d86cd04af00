/*
 * Gives a QTableView over a DataSetModel data-grid key handling. An event filter owned by the grid
 * turns Insert, Down on the last row, Ctrl+Delete and Escape into appends, deletions and cancels
 * on the model and its dataset, and passes every other key on to the grid. CommitGridEdit pushes
 * an open cell editor's text into the model through the cell's delegate.
 */
#include "gui/GridEditing.h"

#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTableView>

namespace {

class GridEditKeys : public QObject {
public:
    GridEditKeys(QTableView* grid, DataSetModel* model) : QObject(grid), grid(grid), model(model) { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the grid itself are handled, and once the model is destroyed the
        // QPointer turns null, so every key then passes through.
        if (watched != grid || event->type() != QEvent::KeyPress || !model)
            return false;
        return handleKey(*static_cast<QKeyEvent*>(event));
    }

private:
    bool editing() const
    {
        const TDataSet* dataSet = model->dataSet();
        return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
    }

    bool inserting() const { return model->dataSet() && model->dataSet()->State() == dsInsert; }

    bool handleKey(const QKeyEvent& key)
    {
        // The keypad flag is masked off so that Insert, Delete and the arrow keys on the numeric
        // keypad count the same as the main keys.
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        const int row = grid->currentIndex().row();
        if (key.key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
            model->insertRows(model->rowCount(), 1);
            return true;
        }
        // While a record is already being inserted, Down on the last row goes to the grid, so a
        // second blank record is not appended on top of the first.
        if (key.key() == Qt::Key_Down && modifiers == Qt::NoModifier && !inserting() && row == model->rowCount() - 1) {
            model->insertRows(model->rowCount(), 1);
            return true;
        }
        if (key.key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
            if (row >= 0 && MessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbOKCancel, 0) == mrOk)
                model->removeRows(row, 1);
            return true;
        }
        if (key.key() == Qt::Key_Escape && modifiers == Qt::NoModifier && editing()) {
            model->dataSet()->Cancel();
            return true;
        }
        return false;
    }

    QTableView* grid;
    QPointer<DataSetModel> model;
};

}

void EnableGridEditing(QTableView* grid, DataSetModel* model)
{
    model->setEditable(true);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed);
    grid->installEventFilter(new GridEditKeys(grid, model));
}

void CommitGridEdit(QTableView* grid)
{
    const QModelIndex cell = grid->currentIndex();
    if (QWidget* editor = grid->indexWidget(cell))
        grid->itemDelegateForIndex(cell)->setModelData(editor, grid->model(), cell);
}
