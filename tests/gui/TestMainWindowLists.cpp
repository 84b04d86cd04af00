#include "app/frm_Main.h"
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/TextContrast.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QFileInfo>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

struct ShownRow {
    QString branch;
    QString dateEntryEmpty;   // "empty", "set" or "N/A"
    QString latestEntry;
    QString colour;   // "red", "green" or "none"
};

class MainWindowListsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LocalServer::RequireRunning();
        ASSERT_EQ(LocalServer::RunScript("reset"), 0);
    }

    void SetUp() override { TestSettings::WriteLocalServer(); }

    static std::unique_ptr<TForm1> start()
    {
        auto form = std::make_unique<TForm1>(nullptr);
        return form;
    }

    // What the lending grid shows, row by row.
    static std::vector<ShownRow> lendingGrid(TForm1& form)
    {
        QAbstractItemModel* model = form.DBGrid1->model();
        std::vector<ShownRow> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString date = model->index(row, 1).data().toString();
            const QModelIndex latest = model->index(row, 2);
            const QVariant background = latest.data(Qt::BackgroundRole);
            QString colour = "none";
            if (background.isValid()) {
                const QColor c = background.value<QBrush>().color();
                colour = c == QColor(255, 0, 0) ? "red" : c == QColor(0, 128, 0) ? "green" : c.name();
                EXPECT_GE(ContrastRatio(latest.data(Qt::ForegroundRole).value<QBrush>().color(), c), LegibleContrast);
            }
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
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            SCOPED_TRACE(expected[i].branch.toStdString());
            EXPECT_EQ(shown[i].branch, expected[i].branch);
            EXPECT_EQ(shown[i].dateEntryEmpty, expected[i].dateEntryEmpty);
            EXPECT_EQ(shown[i].latestEntry, expected[i].latestEntry);
            EXPECT_EQ(shown[i].colour, expected[i].colour);
        }
    }

    static const std::vector<ShownRow>& fixtureRows()
    {
        static const std::vector<ShownRow> rows = {
            {"Butuan Branch", "empty", "", "red"},
            {"Davao Branch", "set", "DAV-0002", "red"},
            {"Tagum Branch", "set", "TAGUM-REMITTANCE-2026-000", "green"},
            {"zorvsoftdb_broken - Corrupted", "N/A", "N/A", "none"},
        };
        return rows;
    }
};

TEST_F(MainWindowListsTest, LendingListShowsFreshnessByTheServerClock)
{
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    expectRows(*form, fixtureRows());
    EXPECT_EQ(form->ClientDataSet1.RecordCount(), 4);
    EXPECT_EQ(form->ClientDataSet1.IndexFieldNames(), "branch_name");

    // A second load lists every database once.
    form->LoadLoanDatabaseList();
    expectRows(*form, fixtureRows());
}

TEST_F(MainWindowListsTest, CursorPastTheEndDrawsNoColours)
{
    MessageBoxScript boxes;
    auto form = start();
    form->ClientDataSet1.Last();
    form->ClientDataSet1.Next();
    ASSERT_TRUE(form->ClientDataSet1.Eof());
    for (const ShownRow& row : lendingGrid(*form))
        EXPECT_EQ(row.colour, "none") << row.branch.toStdString();
}

TEST_F(MainWindowListsTest, SchemaNamesWithQuotesAndBlanksListLikeAnyOther)
{
    const QString create =
        QStringLiteral("CREATE DATABASE `zorvsoftdb_o'hara x`;"
                       "CREATE TABLE `zorvsoftdb_o'hara x`.branch (id INT PRIMARY KEY, description VARCHAR(255));"
                       "INSERT INTO `zorvsoftdb_o'hara x`.branch VALUES (1, 'Ozamiz Branch');"
                       "CREATE TABLE `zorvsoftdb_o'hara x`.trx_ledger (id INT PRIMARY KEY, trx_code_id VARCHAR(20),"
                       " trx_ref VARCHAR(50), encode_date DATETIME, trx_date DATETIME);"
                       "INSERT INTO `zorvsoftdb_o'hara x`.trx_ledger VALUES (1, '31000032', 'OZ-1', NOW(), NOW());");
    LocalServer::RootSql(create);
    MessageBoxScript boxes;
    auto form = start();
    LocalServer::RootSql("DROP DATABASE `zorvsoftdb_o'hara x`");

    std::vector<ShownRow> expected = fixtureRows();
    expected.insert(expected.begin() + 2, {"Ozamiz Branch", "set", "OZ-1", "green"});
    expectRows(*form, expected);
    form->ClientDataSet1.First();
    form->ClientDataSet1.SetRecNo(3);
    EXPECT_EQ(form->ClientDataSet1.FieldByName("database_name").AsString(), "zorvsoftdb_o'hara x");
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
    const QString serverOrder =
        LocalServer::RootSql("SELECT schema_name FROM information_schema.schemata WHERE schema_name LIKE 'zorvposdb%'");
    EXPECT_EQ(shown, serverOrder.trimmed().split('\n'));
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(MainWindowListsTest, ProgressScriptIsInstalledOnceAndExecutable)
{
    ASSERT_EQ(LocalServer::RunScript("reset"), 0);   // no /VexoCommands on the server
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});

    const QString script = ProgressScriptPath(form->volumeSerial);
    const QFileInfo folder("/VexoCommands");
    ASSERT_TRUE(folder.isDir());
    EXPECT_EQ(folder.permissions() & 0x0777, QFileDevice::Permissions(0x0777));
    QFileInfo installed(script);
    ASSERT_TRUE(installed.exists()) << script.toStdString();
    EXPECT_TRUE(installed.permissions() & QFileDevice::ExeOwner);
    const QDateTime written = installed.lastModified();

    form->btnReloadClick();
    installed.refresh();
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
    EXPECT_THROW(form->btnReloadClick(), Exception);
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to connect to the server."});
}

TEST_F(MainWindowListsTest, NoLendingDatabaseGivesAnEmptyList)
{
    LocalServer::RootSql("DROP DATABASE zorvsoftdb_fresh; DROP DATABASE zorvsoftdb_stale;"
                         " DROP DATABASE zorvsoftdb_empty; DROP DATABASE zorvsoftdb_broken;"
                         " DROP DATABASE zorvsoftdb_nobranch");
    MessageBoxScript boxes;
    auto form = start();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
    ASSERT_EQ(LocalServer::RunScript("reset"), 0);
}

}
