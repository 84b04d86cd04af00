/*
 * Tests the main window's lending and point-of-sale lists against a running local server. SetUp
 * copies fixture databases under this test's own prefixes and writes settings with a MySQL login
 * that sees only those copies, so start() builds a form whose lists hold just these databases.
 * lendingGrid reduces each lending grid row to a ShownRow: the branch, whether the date is filled,
 * the latest entry and the background colour. expectRows compares those rows with fixtureRows or a
 * variant of it. Other tests cover which load path ran, which record the pop-up menu acts on,
 * column widths, the progress script and an unreachable server. Settings must be written before
 * start(), since the form has loaded its lists by the time it returns.
 */
#include "app/LoanDatabaseList.h"
#include "app/frm_Main.h"
#include "common/ProgressScriptInstall.h"
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/TextContrast.h"
#include "support/LocalServer.h"
#include "support/ServerDatabases.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One lending grid row, reduced to what the tests compare; dateEntryEmpty and colour hold the
// categories lendingGrid derives, not the cell's raw text.
struct ShownRow {
    QString branch;
    QString dateEntryEmpty;   // "empty", "set" or "N/A"
    QString latestEntry;
    QString colour;   // "red", "green" or "none"
};

// The lists as the program loads them under a MySQL login that sees only
// this test's own databases: copies of the fixtures under names of their own.
const QString OwnLending = QStringLiteral("zorvsoftdb_lists_");
// Both prefixes end in "_", so a fixture name is appended directly: OwnLending + "fresh" gives
// "zorvsoftdb_lists_fresh".
const QString OwnPos = QStringLiteral("zorvposdb_lists_");

class MainWindowListsTest : public ::testing::Test {
protected:
    // Every test here needs the server, so it is checked once, before any SetUp runs.
    static void SetUpTestSuite() { LocalServer::RequireRunning(); }

    // Without a broken schema every lending database's statement runs, so a
    // load takes the combined statement; the one test of the fallback makes
    // a broken schema itself.
    void SetUp() override
    {
        // Drops copies left by a run that stopped before TearDown, so each test starts from the
        // fixtures as they are.
        DropOwnDatabases();
        for (const char* fixture : {"fresh", "stale", "empty", "nobranch"})
            ServerDatabases::Copy(QString("zorvsoftdb_") + fixture, OwnLending + fixture);
        for (const char* fixture : {"cafe", "store"})
            ServerDatabases::Copy(QString("zorvposdb_") + fixture, OwnPos + fixture);
        // A login limited to the two prefixes keeps every other database on the server out of both
        // lists.
        const LocalServer::MySQLLogin login = LocalServer::OwnMySQLLogin({OwnLending, OwnPos});
        TestSettings::Values values = TestSettings::LocalServer();
        values.mySQLUser = login.user;
        values.mySQLPassword = login.password;
        // The form reads these settings when start() builds it, so they must be written before any
        // start().
        TestSettings::Write(values);
    }

    // The same drop as in SetUp, so copies and databases a test made under the prefixes do not
    // outlive it.
    void TearDown() override { DropOwnDatabases(); }

    static QStringList OwnDatabases(const QString& prefix)
    {
        // In LIKE, "_" matches any one character, so each one is escaped to match only itself, and
        // "%" then matches any suffix: "zorvsoftdb_lists_" becomes "zorvsoftdb\_lists\_%".
        const QString pattern = QString(prefix).replace("_", "\\_") + "%";
        // RootSql's output holds one name per line; SkipEmptyParts drops the empty piece after the
        // last newline, so when no database matches the list is empty.
        return LocalServer::RootSql("SHOW DATABASES LIKE '" + pattern + "'").split('\n', Qt::SkipEmptyParts);
    }

    static void DropOwnDatabases()
    {
        // Covers both prefixes, including databases a test created itself, such as the broken and
        // odd-named ones.
        for (const QString& name : OwnDatabases(OwnLending) + OwnDatabases(OwnPos))
            ServerDatabases::Drop(name);
    }

    // The lending databases in the server's order.
    static QStringList lendingDatabases() { return OwnDatabases(OwnLending); }

    // The last load ran the combined statement (and did not fall back).
    static bool tookCombinedStatement(TForm1& form)
    {
        // The query text equals the combined statement only when that statement was the last one
        // set on FDQuery2; after a fallback the query holds other text, so this returns false.
        return form.FDQuery2.SQL.Text() == CombinedLoanStatement(lendingDatabases());
    }

    // Every field of every record of the lending data set, in its order.
    static QList<QStringList> records(TClientDataSet& rows)
    {
        QList<QStringList> all;
        // Moves the data set's cursor to the end; any caller that needs a current record
        // afterwards has to set it again.
        for (rows.First(); !rows.Eof(); rows.Next()) {
            QStringList record;
            for (int field = 0; field < rows.FieldCount(); ++field)
                record << rows.Fields(field).AsString();
            all << record;
        }
        return all;
    }

    static std::unique_ptr<TForm1> start()
    {
        // The form has no parent; the unique_ptr owns it and destroys it at the end of the test.
        auto form = std::make_unique<TForm1>(nullptr);
        return form;
    }

    // What the lending grid shows, row by row.
    static std::vector<ShownRow> lendingGrid(TForm1& form)
    {
        // Columns 0, 1 and 2 are read as the branch, the date entry and the latest entry.
        QAbstractItemModel* model = form.DBGrid1->model();
        std::vector<ShownRow> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString date = model->index(row, 1).data().toString();
            const QModelIndex latest = model->index(row, 2);
            const QVariant background = latest.data(Qt::BackgroundRole);
            // A cell that gives no background data counts as "none".
            QString colour = "none";
            if (background.isValid()) {
                const QColor c = background.value<QBrush>().color();
                // Only exact red (255, 0, 0) and green (0, 128, 0) get a word; any other colour is
                // kept as its hex name, so a mismatch shows what was drawn.
                colour = c == QColor(255, 0, 0) ? "red" : c == QColor(0, 128, 0) ? "green" : c.name();
                // A side check made on every call: whenever a cell is coloured, its text colour
                // must reach LegibleContrast against the background.
                EXPECT_GE(ContrastRatio(latest.data(Qt::ForegroundRole).value<QBrush>().color(), c), LegibleContrast);
            }
            // The date cell becomes "empty" for no text, "N/A" for that literal text, and "set"
            // for anything else.
            rows.push_back({model->index(row, 0).data().toString(),
                            date.isEmpty()  ? "empty"
                            : date == "N/A" ? "N/A"
                                            : "set",
                            latest.data().toString(), colour});
        }
        return rows;
    }

    static void expectRows(TForm1& form, const std::vector<ShownRow>& expected)
    {
        const std::vector<ShownRow> shown = lendingGrid(form);
        // ASSERT returns from this helper on a size mismatch, so the loop below never indexes past
        // either vector.
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            // Names the expected branch, so a failing comparison shows which row it was.
            SCOPED_TRACE(expected[i].branch.toStdString());
            EXPECT_EQ(shown[i].branch, expected[i].branch);
            EXPECT_EQ(shown[i].dateEntryEmpty, expected[i].dateEntryEmpty);
            EXPECT_EQ(shown[i].latestEntry, expected[i].latestEntry);
            EXPECT_EQ(shown[i].colour, expected[i].colour);
        }
    }

    static const std::vector<ShownRow>& fixtureRows()
    {
        // Built once, on the first call. The rows are in branch-name order, the order that
        // IndexFieldNames "branch_name" gives.
        static const std::vector<ShownRow> rows = {
            {"Butuan Branch", "empty", "", "red"},
            {"Davao Branch", "set", "DAV-0002", "red"},
            {"Tagum Branch", "set", "TAGUM-REMITTANCE-2026-000", "green"},
        };
        return rows;
    }
};

TEST_F(MainWindowListsTest, LendingListShowsFreshnessByTheServerClock)
{
    // Records every message box shown while it lives; an empty list means the load showed none.
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    expectRows(*form, fixtureRows());
    EXPECT_TRUE(tookCombinedStatement(*form));
    EXPECT_EQ(form->ClientDataSet1.RecordCount(), 3);
    EXPECT_EQ(form->ClientDataSet1.IndexFieldNames(), "branch_name");

    // A second load lists every database once.
    form->LoadLoanDatabaseList();
    expectRows(*form, fixtureRows());
}

TEST_F(MainWindowListsTest, CombinedStatementAndDatabaseByDatabaseGiveTheSameRows)
{
    MessageBoxScript boxes;
    auto form = start();
    ASSERT_TRUE(tookCombinedStatement(*form));
    const QList<QStringList> combined = records(form->ClientDataSet1);

    // The rows are cleared so that only the database-by-database fill's records are compared with
    // the combined ones.
    form->ClientDataSet1.EmptyDataSet();
    form->FDConnection1.StartTransaction();
    // Called directly on the form's components after a transaction is opened; the final true
    // selects the database-by-database path, which the next check confirms.
    FillLoanDatabaseRows(form->FDConnection1, form->FDQuery1, form->FDQuery2, form->ClientDataSet1, true);
    EXPECT_FALSE(tookCombinedStatement(*form));
    EXPECT_EQ(records(form->ClientDataSet1), combined);
    EXPECT_EQ(combined.size(), 3);
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(MainWindowListsTest, BrokenDatabaseSendsTheLoadDatabaseByDatabase)
{
    const QString broken = OwnLending + "broken";
    // The broken database gets a branch table copied from a fixture and no other table, so the
    // combined statement cannot cover it and the load falls back.
    LocalServer::RootSql("CREATE DATABASE " + broken + "; CREATE TABLE " + broken
                         + ".branch LIKE zorvsoftdb_fresh.branch; INSERT INTO " + broken
                         + ".branch (id, code, description) VALUES (1, 'MTI', 'Mati Branch')");
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_FALSE(tookCombinedStatement(*form));
    std::vector<ShownRow> expected = fixtureRows();
    // The broken database is added at the end as its name plus " - Corrupted", with "N/A" in both
    // columns and no colour.
    expected.push_back({broken + " - Corrupted", "N/A", "N/A", "none"});
    expectRows(*form, expected);
}

TEST_F(MainWindowListsTest, CursorPastTheEndDrawsNoColours)
{
    MessageBoxScript boxes;
    auto form = start();
    // Last then Next moves the cursor past the end; the grid must still draw every row, and none
    // of them coloured.
    form->ClientDataSet1.Last();
    form->ClientDataSet1.Next();
    ASSERT_TRUE(form->ClientDataSet1.Eof());
    for (const ShownRow& row : lendingGrid(*form))
        EXPECT_EQ(row.colour, "none") << row.branch.toStdString();
}

TEST_F(MainWindowListsTest, SchemaNamesWithQuotesAndBlanksListLikeAnyOther)
{
    // A database name holding a quote and a blank; every statement below wraps it in backticks.
    const QString odd = OwnLending + "o'hara x";
    const QString quoted = "`" + odd + "`";
    // A minimal schema: branch and trx_ledger with only the columns the list reads; the entry is
    // dated NOW(), so the row is expected green.
    LocalServer::RootSql("CREATE DATABASE " + quoted + "; CREATE TABLE " + quoted
                         + ".branch (id INT PRIMARY KEY, description VARCHAR(255)); INSERT INTO " + quoted
                         + ".branch VALUES (1, 'Ozamiz Branch'); CREATE TABLE " + quoted
                         + ".trx_ledger (id INT PRIMARY KEY, trx_code_id VARCHAR(20), trx_ref VARCHAR(50),"
                           " encode_date DATETIME, trx_date DATETIME); INSERT INTO "
                         + quoted + ".trx_ledger VALUES (1, '31000032', 'OZ-1', NOW(), NOW());");
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_TRUE(tookCombinedStatement(*form));

    std::vector<ShownRow> expected = fixtureRows();
    // "Ozamiz Branch" sorts between Davao and Tagum, so it goes in at index 2.
    expected.insert(expected.begin() + 2, {"Ozamiz Branch", "set", "OZ-1", "green"});
    expectRows(*form, expected);
    form->ClientDataSet1.First();
    // SetRecNo counts from 1, so 3 is the Ozamiz row; its database_name must be the raw name, with
    // quote and blank intact.
    form->ClientDataSet1.SetRecNo(3);
    EXPECT_EQ(form->ClientDataSet1.FieldByName("database_name").AsString(), odd);
}

// The grid's one highlighted row is its current row, and it shows the data
// set's current record: the record the pop-up menu's handlers act on.
void ExpectHighlightIsCurrentRecord(QTableView* grid, TDataSet& rows, const QString& field, int expectedRow)
{
    // selectedRows lists only fully selected rows, so exactly one entry means one whole-row
    // highlight.
    const QModelIndexList selected = grid->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const int row = selected.first().row();
    EXPECT_EQ(row, expectedRow);
    EXPECT_EQ(grid->currentIndex().row(), row);
    // RecNo counts from 1 while view rows count from 0.
    EXPECT_EQ(rows.RecNo(), row + 1);
    EXPECT_EQ(rows.FieldByName(field).AsString(), grid->model()->index(row, 0).data().toString());
}

// Opens the grid's pop-up menu as the menu key or a right click over the
// given point does, and closes it again.
void OpenPopup(QTableView* grid, QMenu* popup, QContextMenuEvent::Reason reason, const QPoint& at)
{
    // The event carries the point in viewport coordinates together with its global position, and
    // sendEvent delivers it before returning.
    QContextMenuEvent event(reason, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
    // The menu has to be visible once sendEvent returns; hiding it leaves the next event to start
    // with a closed menu.
    EXPECT_TRUE(popup->isVisible());
    popup->hide();
}

TEST_F(MainWindowListsTest, HighlightedRowIsTheRecordThePopupMenusActOn)
{
    MessageBoxScript boxes;
    auto form = start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTableView* const grid = form->DBGrid1;
    TClientDataSet& rows = form->ClientDataSet1;
    // Centre of a row's first cell in viewport coordinates, the point the mouse clicks are sent
    // to.
    const auto rowCentre = [&](int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); };
    // A point 40 pixels below the third row that the next check keeps inside the viewport, so
    // clicks there land on no row.
    const QPoint emptySpace(20, grid->rowViewportPosition(2) + grid->rowHeight(2) + 40);
    ASSERT_LT(emptySpace.y(), grid->viewport()->height());

    // After a load the first row, also when the cursor ended elsewhere.
    {
        SCOPED_TRACE("start-up");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 0);
    }
    // The third row in branch order is Tagum, whose database is the "fresh" copy.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(2));
    {
        SCOPED_TRACE("click on the third row");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 2);
        EXPECT_EQ(rows.FieldByName("database_name").AsString(), OwnLending + "fresh");
    }
    form->btnReloadClick();
    {
        SCOPED_TRACE("Reload");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 0);
    }
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Up);
    {
        SCOPED_TRACE("keys");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 1);
        EXPECT_EQ(rows.FieldByName("database_name").AsString(), OwnLending + "stale");
    }
    // A right click and then a pop-up over empty space must leave both the highlight and the
    // current record on the second row.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, emptySpace);
    OpenPopup(grid, form->PopupMenu1, QContextMenuEvent::Mouse, emptySpace);
    // The menu-key case opens at the centre of the current cell.
    OpenPopup(grid, form->PopupMenu1, QContextMenuEvent::Keyboard, grid->visualRect(grid->currentIndex()).center());
    {
        SCOPED_TRACE("pop-up over empty space and by the menu key");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 1);
    }
    // The same call a worker makes when its job succeeds; it must put the highlight back on the
    // first row.
    form->LoadLoanDatabaseList();
    {
        SCOPED_TRACE("load from a worker's success");
        ExpectHighlightIsCurrentRecord(grid, rows, "branch_name", 0);
    }

    // The second page shows the point-of-sale grid, whose data set is FDQuery3.
    form->PageControl1->setCurrentIndex(1);
    QTableView* const posGrid = form->DBGrid2;
    {
        SCOPED_TRACE("point-of-sale list loaded");
        ExpectHighlightIsCurrentRecord(posGrid, form->FDQuery3, "DatabaseName", 0);
    }
    QTest::mouseClick(posGrid->viewport(), Qt::LeftButton, {},
                      posGrid->visualRect(posGrid->model()->index(1, 0)).center());
    {
        SCOPED_TRACE("click on the second point-of-sale row");
        ExpectHighlightIsCurrentRecord(posGrid, form->FDQuery3, "DatabaseName", 1);
    }
    form->LoadPosDatabaseList();
    {
        SCOPED_TRACE("point-of-sale list reloaded");
        ExpectHighlightIsCurrentRecord(posGrid, form->FDQuery3, "DatabaseName", 0);
    }
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(MainWindowListsTest, DateColumnHoldsAWholeDateAndTime)
{
    MessageBoxScript boxes;
    auto form = start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTableView* const grid = form->DBGrid1;
    ASSERT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Date Entry");
    // 19 characters is the length of "yyyy-mm-dd hh:nn:ss": 10 for the date, 1 blank and 8 for the
    // time. Row 1 is Davao, whose date is set.
    ASSERT_EQ(grid->model()->index(1, 1).data().toString().size(), 19);   // yyyy-mm-dd hh:nn:ss
    // What the grid's cells ask for to show their whole text.
    EXPECT_GE(grid->columnWidth(1), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(1));
    EXPECT_GE(grid->columnWidth(1), 123);
    EXPECT_EQ(grid->columnWidth(0), 212);
    EXPECT_EQ(grid->columnWidth(2), 142);
}

TEST_F(MainWindowListsTest, PointOfSaleListInServerOrder)
{
    MessageBoxScript boxes;
    auto form = start();
    QAbstractItemModel* model = form->DBGrid2->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Database Name");
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, 0).data().toString();
    // Names must appear in the order SHOW DATABASES gives, exactly the two "zorvposdb_lists_"
    // copies.
    EXPECT_EQ(shown, OwnDatabases(OwnPos));
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(MainWindowListsTest, ProgressScriptIsInstalledOnceAndExecutable)
{
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});

    // The script's path depends on the form's volumeSerial.
    const QString script = ProgressScriptPath(form->volumeSerial);
    const QFileInfo folder("/VexoCommands");
    ASSERT_TRUE(folder.isDir());
    // Owner id 0 is root, for the folder and for the installed script.
    EXPECT_EQ(folder.ownerId(), 0u);
    QFileInfo installed(script);
    ASSERT_TRUE(installed.exists()) << script.toStdString();
    EXPECT_EQ(installed.ownerId(), 0u);
    EXPECT_TRUE(installed.permissions() & QFileDevice::ExeOwner);
    const QDateTime written = installed.lastModified();

    form->btnReloadClick();
    installed.refresh();
    // A reload leaves the modification time as it was, so an existing script is not written again.
    EXPECT_EQ(installed.lastModified(), written);
    EXPECT_EQ(boxes.Texts(), QStringList{});
    expectRows(*form, fixtureRows());
}

TEST_F(MainWindowListsTest, ReloadWithTheServerUnreachable)
{
    MessageBoxScript boxes;
    auto form = start();
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = "127.0.0.2";   // nothing listens there
    TestSettings::Write(values);
    // The reload both throws and shows the message box, in that one text.
    EXPECT_THROW(form->btnReloadClick(), Exception);
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to connect to the server."});
}

TEST_F(MainWindowListsTest, NoLendingDatabaseGivesAnEmptyList)
{
    // Only the lending copies are dropped; the point-of-sale copies stay, so only the lending grid
    // is empty.
    for (const QString& name : OwnDatabases(OwnLending))
        ServerDatabases::Drop(name);
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
}

}
