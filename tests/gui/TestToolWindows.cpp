/*
 * Tests of the tool windows, one window per test. Each test builds a window over the settings that
 * SetUp writes, then checks its captions, its first state and the message boxes it raised, which
 * `boxes` records. SetUp deletes the store file and rewrites the key with nine values pointing at
 * the local server. DeleteValue then removes a single value, so a test can see how a reader
 * behaves when that value is missing, and Titles reads a grid's column headers. Where a window's
 * timer drives a handler, the test stops the timer and calls the handler by hand, so it can count
 * every tick exactly.
 */
#include "support/LocalServer.h"

#include "common/ConnectionSettings.h"
#include "gui/Dialogs.h"
#include "operations/frm_BatchRestore.h"
#include "operations/frm_WaitBox.h"
#include "platform/BuildInfo.h"
#include "platform/DataSet.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/VersionInfo.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_Compress.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"
#include "tools/frm_Update.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Text recorded when a window cannot open the settings key to read it. The missing-key test
// expects it once for each reader.
const QString ReadFailure = QStringLiteral("Failed to open registry key for reading.");

// Every test starts from a settings key pointing at the local test server;
// the windows read it and none of them connects at creation.
class ToolWindows : public ::testing::Test {
protected:
    // The store file is deleted first, so the key holds only these nine values, whatever an
    // earlier test left behind. A failed assertion here stops the test before its body runs.
    void SetUp() override
    {
        QFile::remove(TRegistry::StorePath());
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        registry.WriteString("Server", LocalServer::Host);
        registry.WriteString("SSHUsername", LocalServer::SSHUser());
        registry.WriteString("SSHPassword", LocalServer::SSHPassword);
        registry.WriteInteger("SSHPort", LocalServer::SSHPort);
        registry.WriteString("mySQLUsername", LocalServer::MySQLUser);
        registry.WriteString("mySQLPassword", LocalServer::MySQLPassword);
        registry.WriteInteger("mySQLPort", LocalServer::MySQLPort);
        registry.WriteString("defaultDatabase", "mysql");
        registry.WriteString("defaultThemes", "Glossy");
    }

    // Opens the key that SetUp made and removes one value from it. A failed assertion returns only
    // from this helper, so the calling test still runs on but is marked as failed.
    static void DeleteValue(const QString& name)
    {
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
        ASSERT_TRUE(registry.DeleteValue(name));
    }

    // Reads the horizontal header of every model column, in column order, as display text.
    static QStringList Titles(QTableView* grid)
    {
        QStringList titles;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            titles << grid->model()->headerData(column, Qt::Horizontal).toString();
        return titles;
    }

    MessageBoxScript boxes;
};

TEST_F(ToolWindows, WaitBoxRunsItsDotsAndFramesFromCreation)
{
    TForm2 box(nullptr);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.size(), QSize(260, 67));
    EXPECT_EQ(box.Label2->text(), "Please wait...");
    EXPECT_EQ(box.Label1->text(), "");
    EXPECT_TRUE(box.Label1->font().bold());
    EXPECT_TRUE(box.Timer1->isActive());
    EXPECT_EQ(box.Timer1->interval(), 1000);
    EXPECT_TRUE(box.Timer2->isActive());
    EXPECT_EQ(box.Timer2->interval(), 100);

    // With the timer stopped, only these calls move the dots. The five ticks show a cycle of four:
    // one, two and three dots, then none, then one dot again.
    box.Timer1->stop();
    QStringList dots;
    for (int tick = 0; tick < 5; ++tick) {
        box.Timer1Timer();
        dots << box.Label2->text();
    }
    EXPECT_EQ(dots, QStringList({"Please wait.", "Please wait..", "Please wait...", "Please wait", "Please wait."}));

    // The frames run from loading0 to LOADING17, which makes eighteen. The first call shows frame
    // 0, seventeen more calls reach the last frame, and one more call wraps back to the first.
    box.Timer2->stop();
    // Both images and the shown pixmap are converted to one format, so the comparison is of pixels
    // and not of formats.
    const QImage first =
        QImage::fromData(FindResourceData("loading0")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage last =
        QImage::fromData(FindResourceData("LOADING17")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(first.isNull());
    // If the first and last frames were equal, the wrap check below would prove nothing.
    ASSERT_NE(first, last);
    auto shown = [&] { return box.Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    box.Timer2Timer();
    EXPECT_EQ(shown(), first);
    for (int tick = 1; tick < 18; ++tick)
        box.Timer2Timer();
    EXPECT_EQ(shown(), last);
    box.Timer2Timer();
    EXPECT_EQ(shown(), first);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ToolWindows, BatchRestoreWindowStartsWithAnEmptyBoundTable)
{
    TBatchRestore window(nullptr);
    EXPECT_EQ(window.windowTitle(), "BatchRestore");
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(window.Menu1->title(), "Menu");
    QStringList entries;
    for (QAction* entry : window.Menu1->actions())
        entries << entry->text();
    EXPECT_EQ(entries, QStringList({"Batch Files (Multiple)", "Batch Files (*.zip)", "Exit"}));
    EXPECT_EQ(window.removeBck1->text(), "Exlude Backup");
    EXPECT_EQ(window.btnRestore->text(), "Restore Multiple backup");
    EXPECT_EQ(window.btnClear->text(), "Clear Backup Selection");
    EXPECT_EQ(window.Label1->text(), "Status");
    EXPECT_EQ(QStringList({window.Label3->text(), window.Label4->text(), window.Label5->text()}),
              QStringList({"Restored", "Corrupted", "Invalid"}));

    // The table must already be open and empty when the window is made.
    TClientDataSet& table = *window.ClientDataSet1;
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    // The five fields of a row, then the key that addresses the row while
    // rows before it are excluded.
    const std::tuple<QString, TFieldType, int> fields[] = {
        {"bckLocation", ftString, 255}, {"databaseName", ftString, 255}, {"dateCreated", ftString, 20},
        {"bckStatus", ftString, 100},   {"bckProgress", ftInteger, 0},   {"bckKey", ftInteger, 0}};
    // Sizes are checked only for string fields. The integer entries carry 0 as a placeholder.
    ASSERT_EQ(table.FieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& [name, type, size] = fields[i];
        EXPECT_EQ(table.Fields(i).FieldName(), name);
        EXPECT_EQ(table.Fields(i).DataType(), type);
        if (type == ftString) {
            EXPECT_EQ(table.Fields(i).Size(), size);
        }
    }

    // The grid shows what is appended to the table, without the location.
    EXPECT_EQ(Titles(window.DBGrid1), QStringList({"Database Name", "Date Created", "Status", " Progress %"}));
    // Column 0 of the grid is databaseName, because the location is not shown. The row appended
    // here must therefore show the name first and the date second.
    table.Append();
    table.FieldByName("bckLocation").SetAsString("/home/x/zorvsoftdb1_05032026140709.tar.gz");
    table.FieldByName("databaseName").SetAsString("zorvsoftdb1_05032026140709.tar.gz");
    table.FieldByName("dateCreated").SetAsString("05/03/2026 14:07:09");
    table.FieldByName("bckStatus").SetAsString("1 Day");
    table.FieldByName("bckProgress").SetAsInteger(0);
    table.Post();
    QAbstractItemModel* grid = window.DBGrid1->model();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "zorvsoftdb1_05032026140709.tar.gz");
    EXPECT_EQ(grid->index(0, 1).data().toString(), "05/03/2026 14:07:09");
}

TEST_F(ToolWindows, SettingsEditorShowsTheStoredValues)
{
    TSettings editor(nullptr);
    EXPECT_EQ(editor.windowTitle(), "Settings");
    EXPECT_EQ(boxes.Count(), 0);
    // The ports are compared with fixed text. They match only while LocalServer's SSH and MySQL
    // ports are 22 and 3306.
    const std::pair<QLineEdit*, QString> edits[] = {
        {editor.txtHost, LocalServer::Host},
        {editor.txtSSHUsername, LocalServer::SSHUser()},
        {editor.txtSSHPassword, LocalServer::SSHPassword},
        {editor.txtSSHPort, "22"},
        {editor.txtmySQLUsername, LocalServer::MySQLUser},
        {editor.txtmySQLPassword, LocalServer::MySQLPassword},
        {editor.txtmySQLPort, "3306"},
        {editor.txtDefaultDatabase, "mysql"},
    };
    for (const auto& [edit, text] : edits)
        EXPECT_EQ(edit->text(), text);
    EXPECT_EQ(editor.txtSSHPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor.txtmySQLPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editor.btnSave->text(), "Save Configuration");
}

TEST_F(ToolWindows, SettingsEditorEditsKeepTheirSelectionWhenTheFocusMovesOn)
{
    TSettings editor(nullptr);
    editor.show();
    editor.activateWindow();
    // Until the window is active, setFocus does not move the focus. The ASSERT_FALSE below then
    // confirms that the focus has left each edit.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    // Forwards and backwards, as mouse and keyboard select.
    const std::tuple<QLineEdit*, int, int, QString> selections[] = {
        {editor.txtHost, 0, 3, "127"},
        {editor.txtDefaultDatabase, 5, -3, "sql"},
        {editor.txtSSHPassword, 1, 2, "eg"},
    };
    // A negative length selects backwards. In "mysql", start 5 with length -3 selects positions 2
    // to 5, giving "sql", and leaves the cursor at 5 + -3 = 2. The expected texts assume the host
    // starts with "127" and the SSH password holds "eg" at position 1.
    for (const auto& [edit, start, length, selected] : selections) {
        edit->setFocus(Qt::MouseFocusReason);
        edit->setSelection(start, length);
        editor.btnSave->setFocus(Qt::TabFocusReason);
        ASSERT_FALSE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), selected) << edit->text().toStdString();
        EXPECT_EQ(edit->cursorPosition(), start + length);
    }
}

TEST_F(ToolWindows, SettingsEditorStopsAtAMissingPortAndLeavesTheRestEmpty)
{
    // Reading stops at the first value that fails. Host and SSH password come before SSHPort and
    // are filled in, while the MySQL values and the default database come after it and stay empty.
    DeleteValue("SSHPort");
    TSettings editor(nullptr);
    EXPECT_EQ(boxes.Texts(), QStringList{"Error accessing the registry: Failed to get data for 'SSHPort'"});
    EXPECT_EQ(editor.txtHost->text(), LocalServer::Host);
    EXPECT_EQ(editor.txtSSHPassword->text(), LocalServer::SSHPassword);
    // Not a zero: nothing was read.
    EXPECT_EQ(editor.txtSSHPort->text(), "");
    EXPECT_EQ(editor.txtmySQLUsername->text(), "");
    EXPECT_EQ(editor.txtmySQLPort->text(), "");
    EXPECT_EQ(editor.txtDefaultDatabase->text(), "");
}

// A stored 0 is read as a value and not as a missing one. Reading therefore goes on to the default
// database.
TEST_F(ToolWindows, SettingsEditorReadsAStoredZeroPortAsZero)
{
    {
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
        registry.WriteInteger("mySQLPort", 0);
    }
    TSettings editor(nullptr);
    EXPECT_EQ(editor.txtmySQLPort->text(), "0");
    EXPECT_EQ(editor.txtDefaultDatabase->text(), "mysql");
}

TEST_F(ToolWindows, OnlyTheSettingsReadersComplainAboutAMissingKey)
{
    // With no store file at all, each window is made in turn. QStringList(n, text) holds n copies
    // of the read failure, so the count in each row is how many times that window tries to read.
    QFile::remove(TRegistry::StorePath());
    using Factory = std::function<std::unique_ptr<QWidget>()>;
    const std::tuple<const char*, Factory, int> windows[] = {
        {"TForm2", [] { return std::make_unique<TForm2>(nullptr); }, 0},
        {"TSettings", [] { return std::make_unique<TSettings>(nullptr); }, 1},
        {"TBatchRestore", [] { return std::make_unique<TBatchRestore>(nullptr); }, 1},
        {"TForm3", [] { return std::make_unique<TForm3>(nullptr); }, 0},
        {"TSystemInformation", [] { return std::make_unique<TSystemInformation>(nullptr); }, 1},
        {"TDBSummary", [] { return std::make_unique<TDBSummary>(nullptr); }, 1},
        {"TDBHistory", [] { return std::make_unique<TDBHistory>(nullptr); }, 0},
        {"TForm4", [] { return std::make_unique<TForm4>(nullptr); }, 0},
        {"TForm5", [] { return std::make_unique<TForm5>(nullptr); }, 0},
        {"TForm6", [] { return std::make_unique<TForm6>(nullptr); }, 0},
    };
    for (const auto& [name, make, messages] : windows) {
        boxes.Clear();
        // The window lives only for this pass of the loop, so each window's messages are counted
        // on their own.
        const auto window = make();
        EXPECT_EQ(boxes.Texts(), QStringList(messages, ReadFailure)) << name;
    }
    // None of the windows creates the store file just by reading it.
    EXPECT_FALSE(QFile::exists(TRegistry::StorePath()));
}

TEST_F(ToolWindows, SummaryWindowConfiguresItsConnectionWithoutConnecting)
{
    TDBSummary summary(nullptr);
    EXPECT_EQ(summary.windowTitle(), "DBSummary");
    EXPECT_EQ(boxes.Count(), 0);
    // The parameters come in this order and are joined by newlines. The port is the stored integer
    // written in decimal.
    EXPECT_EQ(summary.FDConnection1.Params.Text(),
              QStringList({"DriverID=MySQL", "Database=mysql", "User_Name=" + LocalServer::MySQLUser,
                           "Password=" + LocalServer::MySQLPassword, "Server=" + LocalServer::Host,
                           "Port=" + QString::number(LocalServer::MySQLPort)})
                  .join('\n'));
    EXPECT_FALSE(summary.FDConnection1.Connected());
    EXPECT_EQ(summary.dbName, "");
    EXPECT_EQ(summary.GroupBox1->title(), "GroupBox1");
    EXPECT_EQ(Titles(summary.DBGrid2), QStringList({"Classification", "Total"}));
    EXPECT_EQ(Titles(summary.DBGrid1), QStringList({"Classification", "Total"}));
}

TEST_F(ToolWindows, SummaryWindowWithAMissingPortKeepsWhatItRead)
{
    // The user name was read before the failure and is kept. The Port parameter is still set, but
    // to "0".
    DeleteValue("mySQLPort");
    TDBSummary summary(nullptr);
    EXPECT_EQ(boxes.Texts(), QStringList{"Error accessing the registry: Failed to get data for 'mySQLPort'"});
    EXPECT_EQ(summary.FDConnection1.Params.Values("User_Name"), LocalServer::MySQLUser);
    EXPECT_EQ(summary.FDConnection1.Params.Values("Port"), "0");
}

TEST_F(ToolWindows, HistoryWindowHoldsItsStatementAndStaysClosed)
{
    // The query is bound to the window's own connection, which has no parameters and stays closed.
    TDBHistory history(nullptr);
    EXPECT_EQ(history.windowTitle(), "DBHistory");
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(history.FDQuery1.SQL.Text(), "select * from Redurero.logdata");
    EXPECT_EQ(history.FDQuery1.Connection, &history.FDConnection1);
    EXPECT_FALSE(history.FDQuery1.Active());
    EXPECT_FALSE(history.FDConnection1.Connected());
    EXPECT_EQ(history.FDConnection1.Params.Count(), 0);
    EXPECT_EQ(Titles(history.DBGrid1),
              QStringList({"Database Name", "Date Restored", "Date Dropped", "Date Truncated"}));
}

TEST_F(ToolWindows, SystemInformationShowsPlaceholders)
{
    TSystemInformation information(nullptr);
    EXPECT_EQ(information.windowTitle(), "System Information");
    EXPECT_EQ(boxes.Count(), 0);
    // The caption labels name the rows, and every value label keeps the text "label" until
    // information is loaded.
    const std::pair<QLabel*, QString> rows[] = {{information.Label1, "OS Version:"},
                                                {information.Label2, "MySQL Version:"},
                                                {information.Label3, "MyDumper Version:"},
                                                {information.Label4, "Date/Time:"},
                                                {information.Label5, "Free:"},
                                                {information.Label6, "Used:"},
                                                {information.Label7, "Capacity:"}};
    for (const auto& [caption, text] : rows)
        EXPECT_EQ(caption->text(), text);
    for (QLabel* value : {information.OSVersion, information.mySQLVersion, information.mydumperVersion,
                          information.dateTime, information.ssdFree, information.ssdUsed, information.ssdCapacity})
        EXPECT_EQ(value->text(), "label");
}

TEST_F(ToolWindows, UpdateWindowShowsVersionAndWaitsForACheck)
{
    TForm6 update(nullptr);
    const QString product = GetProductName();
    ASSERT_FALSE(product.isEmpty());
    EXPECT_EQ(update.windowTitle(), product + " Update Checker");
    EXPECT_EQ(update.lblCaption->text(), product);
    const QString version = QString("%1.%2.%3.%4")
                                .arg(BuildInfo::VersionMajor)
                                .arg(BuildInfo::VersionMinor)
                                .arg(BuildInfo::VersionPatch)
                                .arg(BuildInfo::VersionTweak);
    EXPECT_EQ(GetAppVersion(), version);
    EXPECT_EQ(update.lblCurrentVersion->text(), "Current Version: " + version);
    EXPECT_EQ(update.lblLatestVersion->text(), "Latest Version: Unknown");
    EXPECT_EQ(update.lblStatus->text(), "Checking connection...");
    // The label is polished so that its style has been applied before its palette colour is read.
    update.lblStatus->ensurePolished();
    EXPECT_EQ(update.lblStatus->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(update.lblProgressInfo->text(), "Ready");
    EXPECT_TRUE(update.btnCheckUpdate->isEnabled());
    EXPECT_FALSE(update.btnDownload->isEnabled());
    EXPECT_EQ(update.ProgressBar1->value(), 0);
    EXPECT_EQ(boxes.Count(), 0);
}

}   // namespace
