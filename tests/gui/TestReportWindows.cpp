/*
 * Drives the database summary and activity history windows against a live local MySQL server and
 * compares their grids with figures worked out separately by SQL here. WorkOutFigures builds its
 * own count and amount queries for a database, optionally limited to one class, and formats them
 * with the default QLocale, so ExpectFigures compares grid rows cell by cell. The ReportWindows
 * fixture writes the local server settings and fixes the locale to US English before each test,
 * restoring the system locale after; its MessageBoxScript member records every dialog. The history
 * tests replace the shared log table in SetUp, so they run alone.
 */
#include "app/frm_Main.h"
#include "common/LogSchema.h"
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"

#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

namespace {

const QString Fresh = QStringLiteral("zorvsoftdb_fresh");

QString Sql(const QString& sql)
{
    // Trimmed so a single value compares without the trailing newline.
    return LocalServer::RootSql(sql).trimmed();
}

// One number from the server; NULL reads as 0.
double SqlNumber(const QString& sql)
{
    const QString text = Sql(sql);
    // The server prints NULL for a SUM over no rows; reading it as 0 lets a class without accounts
    // expect 0.00.
    return text == "NULL" ? 0 : text.toDouble();
}

// The rows of a grid, each "Classification|Total" or its cells joined by "|".
QStringList GridRows(QTableView* grid)
{
    const QAbstractItemModel* model = grid->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

QStringList Titles(QTableView* grid)
{
    QStringList titles;
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        titles << grid->model()->headerData(column, Qt::Horizontal).toString();
    return titles;
}

// The figures of the summary, worked out here with plain sums over the
// accounts and ledger rows of `db`, for all classes or one.
struct ExpectedFigures {
    QStringList counts;
    QStringList amounts;
    std::vector<double> values;   // every figure, counts first
};

ExpectedFigures WorkOutFigures(const QString& db, std::optional<int> classId)
{
    // Backticks are doubled and the name wrapped in backticks, so a name with a dash or backtick
    // stays one identifier, as the quoting test needs.
    const QString q = "`" + QString(db).replace("`", "``") + "`";
    const QString ofClass = classId ? QStringLiteral(" AND a.class_id = %1").arg(*classId) : QString();
    // Shared tail of the ledger queries: only active entries of active accounts, narrowed to one
    // class when classId is set.
    const QString activeEntries = " FROM " + q + ".trx_ledger l JOIN " + q
                                  + ".acct a ON a.code = l.lnk_acct_code WHERE a.tactive = 1 AND l.tactive = 1"
                                  + ofClass;
    // Labels with their class ids in the order the counts grid lists them; these counts ignore
    // classId, as the window's counts cover every class.
    const std::pair<const char*, int> counts[] = {
        {"Badar", 18},   {"BN Returned", 97},     {"Brand New", 20}, {"Cash", 15},         {"Comp Service", 17},
        {"Current", 12}, {"Employee", 19},        {"History", 14},   {"Other Branch", 68}, {"Other Terminal", 78},
        {"Pending", 16}, {"Pending History", 79}, {"Repo Sold", 96}, {"Second Hand", 21},  {"Returned", 99},
    };
    // Labels and their queries in the order of the amounts grid.
    const std::pair<const char*, QString> amounts[] = {
        {"Financed", "SELECT SUM(a.ar_due * a.ar_term) FROM " + q + ".acct a WHERE a.tactive = 1" + ofClass},
        {"Receivable", "SELECT SUM(l.trx_debit - l.trx_credit)" + activeEntries + " AND l.trx_date <= NOW()"},
        {"Payment", "SELECT SUM(l.trx_amt)" + activeEntries + " AND l.trx_date <= NOW()"},
        {"Collection", "SELECT SUM(l.trx_amt)" + activeEntries
                           + " AND YEAR(l.trx_date) = YEAR(NOW()) AND MONTH(l.trx_date) = MONTH(NOW())"},
        {"Overdue", "SELECT SUM(l.trx_amtdue - l.trx_amt - l.trx_rebate + l.trx_interest)" + activeEntries
                        + " AND l.trx_date <= NOW()"},
        {"Down Payment", "SELECT SUM(a.ar_dp) FROM " + q + ".acct a WHERE a.tactive = 1" + ofClass},
        {"Debit", "SELECT SUM(l.trx_debit) FROM " + q + ".trx_ledger l WHERE l.tactive = 1 AND EXISTS (SELECT 1 FROM "
                      + q + ".acct a WHERE a.code = l.lnk_acct_code" + ofClass + ")"},
        {"Rebate", "SELECT SUM(a.ar_rebate) FROM " + q + ".acct a WHERE a.tactive = 1" + ofClass},
    };
    // A default-constructed QLocale follows QLocale::setDefault, so expected text follows the same
    // locale switch the test applies to the window.
    const QLocale locale;
    ExpectedFigures expected;
    for (const auto& [label, id] : counts) {
        const double value =
            SqlNumber(QStringLiteral("SELECT COUNT(*) FROM %1.acct WHERE class_id = %2").arg(q).arg(id));
        expected.values.push_back(value);
        // Counts carry no decimals: 1234 in US English gives 1,234.
        expected.counts << QString(label) + "|" + locale.toString(value, 'f', 0);
    }
    for (const auto& [label, sql] : amounts) {
        const double value = SqlNumber(sql);
        expected.values.push_back(value);
        // Amounts carry two decimals: 89000 gives 89,000.00 in US English and 89.000,00 in German.
        expected.amounts << QString(label) + "|" + locale.toString(value, 'f', 2);
    }
    return expected;
}

void ExpectFigures(TDBSummary& window, const QString& db, std::optional<int> classId)
{
    const ExpectedFigures expected = WorkOutFigures(db, classId);
    // DBGrid2 holds the counts and DBGrid1 the amounts.
    EXPECT_EQ(GridRows(window.DBGrid2), expected.counts);
    EXPECT_EQ(GridRows(window.DBGrid1), expected.amounts);
}

// Chooses a class in the picker as the user does.
void Choose(TDBSummary& window, const QString& item)
{
    const int index = window.ComboBox1->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    window.ComboBox1->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt sends only on user choice, so it is
    // emitted by hand to reach the window's handler.
    emit window.ComboBox1->activated(index);
}

class ReportWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LocalServer::RequireRunning(); }

    void SetUp() override
    {
        TestSettings::WriteLocalServer();
        // A fixed locale gives the expected strings comma grouping and a dot as decimal separator.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    static void WriteMySQLPort(int port)
    {
        TestSettings::Values values = TestSettings::LocalServer();
        values.mySQLPort = port;
        TestSettings::Write(values);
    }

    MessageBoxScript boxes;
};

TEST_F(ReportWindows, SummaryFiguresEqualSumsWorkedOutApart)
{
    TDBSummary window(nullptr);
    window.dbName = Fresh;
    window.show();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();

    QStringList items;
    for (int i = 0; i < window.ComboBox1->count(); ++i)
        items << window.ComboBox1->itemText(i);
    // The picker must list the placeholder first, then the descriptions of attribute type 2 in the
    // order the server returns them.
    EXPECT_EQ(items, QStringList("Select Class")
                         + Sql("SELECT description FROM zorvsoftdb_fresh.acct_attrib WHERE type_id = 2").split('\n'));
    EXPECT_EQ(window.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(Titles(window.DBGrid2), QStringList({"Classification", "Total"}));
    EXPECT_EQ(Titles(window.DBGrid1), QStringList({"Classification", "Total"}));

    // Every figure of the fixtures counts for something.
    for (double value : WorkOutFigures(Fresh, std::nullopt).values)
        ASSERT_NE(value, 0);
    // If any figure were zero, a window wrongly showing zeros would still match, so every one must
    // be nonzero.
    for (double value : WorkOutFigures(Fresh, 12).values)
        ASSERT_NE(value, 0);

    ExpectFigures(window, Fresh, std::nullopt);
    Choose(window, "Current");
    EXPECT_EQ(window.ClassId(), 12);
    ExpectFigures(window, Fresh, 12);
    Choose(window, "Select Class");
    // Back on the placeholder the figures cover all classes, yet ClassId still returns the class
    // chosen before.
    EXPECT_EQ(window.ClassId(), 12) << "the class chosen before is kept";
    ExpectFigures(window, Fresh, std::nullopt);

    // Typed text selects no item: the class form with the class kept.
    window.ComboBox1->setEditText("Curr");
    // The change handler is called directly, as typing would; text matching no item falls back to
    // the kept class 12.
    window.ComboBox1Change();
    ExpectFigures(window, Fresh, 12);

    // Grouping and decimal separator follow the user's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Choose(window, "Select Class");
    const QStringList amounts = GridRows(window.DBGrid1);
    // One row per amount label, eight in all.
    ASSERT_EQ(amounts.size(), 8);
    EXPECT_EQ(amounts[0], "Financed|89.000,00");
    EXPECT_EQ(GridRows(window.DBGrid2).last(), "Returned|15");
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_F(ReportWindows, SummaryOfAClassWithoutAccountsAndOfADatabaseWithoutClasses)
{
    TDBSummary window(nullptr);
    window.dbName = Fresh;
    window.show();
    // A class without accounts: every SUM is NULL, read as 0, so each amount shows 0.00 in the US
    // locale.
    Choose(window, "Reposessed");
    EXPECT_EQ(GridRows(window.DBGrid1),
              QStringList({"Financed|0.00", "Receivable|0.00", "Payment|0.00", "Collection|0.00", "Overdue|0.00",
                           "Down Payment|0.00", "Debit|0.00", "Rebate|0.00"}));
    EXPECT_EQ(GridRows(window.DBGrid2), WorkOutFigures(Fresh, std::nullopt).counts) << "counts cover every class";

    TDBSummary noClasses(nullptr);
    noClasses.dbName = "zorvsoftdb_nobranch";
    noClasses.show();
    // With no classes the picker holds only the placeholder, selected.
    ASSERT_EQ(noClasses.ComboBox1->count(), 1);
    EXPECT_EQ(noClasses.ComboBox1->currentText(), "Select Class");
    EXPECT_EQ(noClasses.ComboBox1->currentIndex(), 0);
    ExpectFigures(noClasses, "zorvsoftdb_nobranch", std::nullopt);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

TEST_F(ReportWindows, SummaryOfAnUnreachableServerShowsBothErrorsAndNoFigures)
{
    WriteMySQLPort(1);   // nothing listens there
    TDBSummary window(nullptr);
    window.dbName = Fresh;
    window.show();

    // A failed connection shows two boxes, a message and then an exception, both about the failed
    // connect; grids stay empty and the picker keeps only its placeholder, unselected.
    const std::vector<MessageBoxRecord> shown = boxes.Records();
    ASSERT_EQ(shown.size(), 2u) << boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(shown[0].kind, MessageBoxRecord::Kind::Message);
    EXPECT_TRUE(shown[0].text.startsWith("Error executing query: [FireDAC][Phys][MySQL] Can't connect to server on "
                                         "'127.0.0.1'"))
        << shown[0].text.toStdString();
    EXPECT_EQ(shown[1].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_TRUE(shown[1].text.startsWith("[FireDAC][Phys][MySQL] Can't connect to server on '127.0.0.1'"))
        << shown[1].text.toStdString();
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(window.DBGrid2->model()->rowCount(), 0);
    EXPECT_EQ(window.ComboBox1->count(), 1);
    EXPECT_EQ(window.ComboBox1->currentIndex(), -1) << "nothing selected";
    EXPECT_TRUE(window.isVisible());
}

TEST_F(ReportWindows, SummaryOfADatabaseWhoseNameNeedsQuoting)
{
    const QString name = "zorvsoftdb_fresh-copy`1";
    const QString quoted = "`zorvsoftdb_fresh-copy``1`";
    // Copies the tables the summary reads into a database whose name has a dash and a backtick;
    // its figures must equal those of the source.
    QString copy = "CREATE DATABASE " + quoted + ";";
    for (const char* table : {"acct", "trx_ledger", "acct_attrib", "trx_code", "user"})
        copy += QStringLiteral("CREATE TABLE %1.`%2` LIKE zorvsoftdb_fresh.`%2`;"
                               "INSERT INTO %1.`%2` SELECT * FROM zorvsoftdb_fresh.`%2`;")
                    .arg(quoted, table);
    LocalServer::RootSql(copy);

    TDBSummary window(nullptr);
    window.dbName = name;
    window.show();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(window.ComboBox1->count(), 17);
    ExpectFigures(window, Fresh, std::nullopt);
    Choose(window, "Current");
    ExpectFigures(window, Fresh, 12);
    // Reached even after a failed check, since only EXPECTs and helper ASSERTs come before it.
    LocalServer::RootSql("DROP DATABASE " + quoted);
}

TEST_F(ReportWindows, ViewDBSummaryOpensTheSummaryOfTheCurrentRow)
{
    auto form = std::make_unique<TForm1>(nullptr);
    ASSERT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    // Makes the row naming Fresh current; SetRecNo takes a 1-based record number.
    for (int row = 0; row < form->ClientDataSet1.RecordCount(); ++row)
        if (form->ClientDataSet1.TextAt(row, "database_name") == Fresh)
            form->ClientDataSet1.SetRecNo(row + 1);
    ASSERT_EQ(form->ClientDataSet1.FieldByName("database_name").AsString(), Fresh);

    QString opened;
    QStringList counts;
    // The summary opens modally, so a zero timer queued before the trigger runs inside its event
    // loop, reads the window and rejects it.
    QTimer::singleShot(0, [&] {
        if (auto* window = qobject_cast<TDBSummary*>(QApplication::activeModalWidget())) {
            opened = window->dbName;
            counts = GridRows(window->DBGrid2);
            window->reject();
        }
    });
    form->DBSummary->trigger();
    EXPECT_EQ(opened, Fresh);
    EXPECT_EQ(counts, WorkOutFigures(Fresh, std::nullopt).counts);

    // Past the last row nothing is current: nothing opens.
    form->ClientDataSet1.Last();
    form->ClientDataSet1.Next();
    ASSERT_TRUE(form->ClientDataSet1.Eof());
    bool anyOpened = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* window = QApplication::activeModalWidget()) {
            anyOpened = true;
            window->close();
        }
    });
    form->DBSummary->trigger();
    // Lets the queued timer run if no modal loop did, so it finds no modal widget and leaves
    // anyOpened false.
    QCoreApplication::processEvents();
    EXPECT_FALSE(anyOpened);
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
}

// ---- the activity history: the whole log, which every program on the
// server writes, so these tests run alone.

class HistoryWindowServerWide : public ReportWindows {
protected:
    void SetUp() override
    {
        ReportWindows::SetUp();
        // Recreates the log schema, then replaces every row with two known ones, one holding a
        // zero date and NULLs.
        CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
        LocalServer::RootSql(
            "DELETE FROM Redurero.logdata;"
            "INSERT INTO Redurero.logdata VALUES"
            " ('zorvsoftdb_fresh', 'Tagum Branch', '2026-01-02 03:04:05', NULL, '0000-00-00 00:00:00'),"
            " ('zorvsoftdb_stale', 'Davao Branch', NULL, '2026-02-03 04:05:06', NULL);");
    }

    // Every stored row as "dbname|bname|restored|dropped|truncated".
    static QStringList StoredLog()
    {
        // IFNULL shows NULL columns as the text NULL, telling them apart from the zero date.
        return Sql("SELECT CONCAT_WS('|', dbname, IFNULL(bname, 'NULL'), IFNULL(restored, 'NULL'),"
                   " IFNULL(dropped, 'NULL'), IFNULL(truncated, 'NULL')) FROM Redurero.logdata ORDER BY dbname")
            .split('\n', Qt::SkipEmptyParts);
    }
};

TEST_F(HistoryWindowServerWide, ShowsTheLogAndWritesEditsAppendsAndDeletionsBack)
{
    TDBHistory window(nullptr);
    window.show();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(Titles(window.DBGrid1),
              QStringList({"Database Name", "Date Restored", "Date Dropped", "Date Truncated"}));
    // bname is fetched although the grid shows only four columns.
    EXPECT_NE(window.FDQuery1.FindField("bname"), nullptr) << "fetched, not shown";
    EXPECT_EQ(GridRows(window.DBGrid1),
              QStringList({"zorvsoftdb_fresh|2026-01-02 03:04:05||", "zorvsoftdb_stale||2026-02-03 04:05:06|"}));

    QAbstractItemModel* grid = window.DBGrid1->model();
    ASSERT_TRUE(grid->setData(grid->index(0, 1), "2026-03-04 05:06:07"));
    // Leaving the row posts the edit; dropped stays NULL and truncated keeps its zero date, so
    // only the edited column was written.
    window.DBGrid1->setCurrentIndex(grid->index(1, 0));
    EXPECT_EQ(StoredLog().first(), "zorvsoftdb_fresh|Tagum Branch|2026-03-04 05:06:07|NULL|0000-00-00 00:00:00")
        << "only the edited column is written";

    // Insert appends an empty row at the end of the grid.
    QTest::keyClick(window.DBGrid1, Qt::Key_Insert);
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_TRUE(grid->setData(grid->index(2, 0), "zorvsoftdb_empty"));
    window.accept();
    EXPECT_FALSE(window.isVisible());
    // The new row's unset dates are stored as the zero date and its bname as empty.
    EXPECT_EQ(StoredLog(), QStringList({"zorvsoftdb_empty||0000-00-00 00:00:00|0000-00-00 00:00:00|0000-00-00 00:00:00",
                                        "zorvsoftdb_fresh|Tagum Branch|2026-03-04 05:06:07|NULL|0000-00-00 00:00:00",
                                        "zorvsoftdb_stale|Davao Branch|NULL|2026-02-03 04:05:06|NULL"}))
        << "closing posts the new row";

    window.show();
    ASSERT_EQ(grid->rowCount(), 3) << "shown again, the table is read anew";
    window.DBGrid1->setCurrentIndex(grid->index(1, 0));
    // The scripted answer must be set before Ctrl+Delete asks for confirmation.
    boxes.Answer(mrOk);
    QTest::keyClick(window.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(boxes.Texts(), QStringList{"Delete record?"});
    EXPECT_EQ(StoredLog().size(), 2);
    EXPECT_FALSE(StoredLog().join('\n').contains("zorvsoftdb_fresh"));
}

TEST_F(HistoryWindowServerWide, RefusedPostKeepsTheEditAndTheWindowOpen)
{
    TDBHistory window(nullptr);
    window.show();
    const QStringList stored = StoredLog();
    QAbstractItemModel* grid = window.DBGrid1->model();
    // Renaming the first row to the second's name hits a duplicate entry on dbname, so leaving the
    // row fails to post.
    ASSERT_TRUE(grid->setData(grid->index(0, 0), "zorvsoftdb_stale"));
    window.DBGrid1->setCurrentIndex(grid->index(1, 0));

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("[FireDAC][Phys][MySQL] Duplicate entry 'zorvsoftdb_stale'"))
        << boxes.Texts()[0].toStdString();
    EXPECT_EQ(grid->index(0, 0).data().toString(), "zorvsoftdb_stale") << "the edit stays in the grid";
    EXPECT_EQ(StoredLog(), stored);

    // Closing tries the post again, fails again and keeps the window open.
    window.close();
    EXPECT_TRUE(window.isVisible()) << "closing tries the post again and stays";
    EXPECT_EQ(boxes.Count(), 2);

    // Escape cancels the edit and restores the stored name, after which closing succeeds with
    // nothing written.
    QTest::keyClick(window.DBGrid1, Qt::Key_Escape);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "zorvsoftdb_fresh");
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(StoredLog(), stored);
}

TEST_F(HistoryWindowServerWide, EachShowingConnectsAnewAndAMissingLogShowsItsError)
{
    // With the log database gone, the first showing must report the error.
    LocalServer::RootSql("DROP DATABASE Redurero");
    TDBHistory window(nullptr);
    window.show();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("[FireDAC][Phys][MySQL] ")) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains("Redurero")) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(window.DBGrid1->model()->columnCount(), 4) << "the titles stand";

    window.hide();
    CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
    LocalServer::RootSql("INSERT INTO Redurero.logdata (dbname) VALUES ('zorvsoftdb_fresh')");
    window.show();
    // No new box: showing again connects anew and finds the recreated log.
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 1);

    window.hide();
    // The history window reads the settings at each showing, so the bad port takes effect on the
    // next show.
    WriteMySQLPort(1);
    window.show();
    ASSERT_EQ(boxes.Count(), 2) << "the settings are read at each showing";
    EXPECT_TRUE(boxes.Texts()[1].startsWith("[FireDAC][Phys][MySQL] Can't connect to server on '127.0.0.1'"))
        << boxes.Texts()[1].toStdString();
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 0);
}

}
