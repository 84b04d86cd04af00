#pragma once

// What the tests of the batch-restore window share: the grid's values, and
// "Exlude Backup" the way the administrator reaches it (a right click on the
// grid opens its pop-up menu, a click on the entry chooses it).

#include "operations/frm_BatchRestore.h"
#include "platform/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

// The values of a field, first row to last.
inline QStringList Column(const TBatchRestore& window, const QString& field)
{
    QStringList values;
    for (int row = 0; row < window.ClientDataSet1->RecordCount(); ++row)
        values << window.ClientDataSet1->TextAt(row, field);
    return values;
}

// Opens the pop-up menu as a right click over view row `row` does; -1: over
// the empty space below the rows.
inline void RightClickRow(TBatchRestore& window, int row)
{
    QTableView* const grid = window.DBGrid1;
    const QPoint at =
        row >= 0 ? grid->visualRect(grid->model()->index(row, 0)).center() : QPoint(20, grid->viewport()->height() - 5);
    ASSERT_EQ(grid->indexAt(at).row(), row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    ASSERT_TRUE(window.PopupMenu1->isVisible());
}

// Clicks "Exlude Backup" in the open pop-up menu, which closes it; a
// disabled entry takes no click.
inline void ChooseExclude(TBatchRestore& window)
{
    QMenu* const menu = window.PopupMenu1;
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(window.removeBck1).center());
    menu->hide();
}

// Right-clicks view row `row` and chooses "Exlude Backup".
inline void ExcludeRow(TBatchRestore& window, int row)
{
    RightClickRow(window, row);
    ChooseExclude(window);
}
