// The batch restore worker and its progress monitor against the local test
// server: a real batch-restore window and a stand-in for the main window.

#include "BatchGridTestSupport.h"
#include "OperationTestSupport.h"
#include "RestoreTestSupport.h"

#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "operations/BackupDB.h"
#include "operations/BatchRes.h"
#include "operations/ProgressMonitoring.h"
#include "operations/frm_BatchRestore.h"
#include "platform/DataSet.h"
#include "platform/KnownFolders.h"
#include "support/LocalServer.h"
#include "support/ProcessEvents.h"
#include "support/ServerDatabases.h"
#include "support/TestSettings.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const QString Restored = QStringLiteral("Database successfully restored!");

QStringList Progress(const TBatchRestore& window)
{
    return Column(window, "bckProgress");
}

// One row per archive, as the window lists chosen files.
void AddArchives(TBatchRestore& window, const QStringList& paths)
{
    for (const QString& path : paths)
        window.AppendBatchRow({path, QFileInfo(path).fileName(), "05/03/2026 14:07:09", "1 Day", 0});
}

// The settings the batch window reads: the local server's, changed by
// `change` when given.
void WriteSettings(const std::function<void(TestSettings::Values&)>& change = {})
{
    TestSettings::Values values = TestSettings::LocalServer();
    if (change)
        change(values);
    TestSettings::Write(values);
}

class BatchResTest : public OwnDatabaseTest {
protected:
    BatchResTest() : OwnDatabaseTest(QStringLiteral("br")) { }

    static void SetUpTestSuite()
    {
        OwnDatabaseTest::SetUpTestSuite();
        ASSERT_TRUE(InstallProgressScript(FakeMainWindow().ClientId()));
    }

    void SetUp() override
    {
        OwnDatabaseTest::SetUp();
        WriteSettings();
    }

    // Lists the archives in the window and presses Restore.
    static void StartBatch(TBatchRestore& window, const QStringList& paths)
    {
        AddArchives(window, paths);
        window.btnRestoreClick();
    }
};

// An archive of this program's backup and one made by hand with the
// server's own mydumper and tar.
TEST_F(BatchResTest, BatchOfAProgramBackupAndAHandMadeArchiveRestoresBoth)
{
    const QString pos = QStringLiteral("zorvposdb_br_own");
    ServerDatabases::Copy("zorvposdb_cafe", pos);
    const auto dropPos = DropAtEnd({pos});
    const QStringList posChecksums = ServerDatabases::TableChecksums(pos);
    MessageBoxScript boxes;
    {
        FakeMainWindow main;
        new TBackupDB(Own, LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword,
                      LocalServer::SSHUser(), LocalServer::SSHPassword, false);
        ASSERT_TRUE(WaitForWorkers());
    }
    ASSERT_EQ(boxes.Count(), 1);
    const QString backup = LocalBackupFolder() + "/" + boxes.Texts()[0].section('\n', 1);
    const QString byHand = archives.Dump(pos, pos + ".tar.gz");
    ServerDatabases::Drop(Own);
    LocalServer::RootSql("DELETE FROM " + pos + ".item");
    boxes.Clear();

    // A login whose password holds a quote, blanks, "$" and a backslash.
    WriteSettings([](TestSettings::Values& values) {
        values.sshUser = LocalServer::QuotingLogin().user;
        values.sshPassword = LocalServer::QuotingLogin().password;
    });
    FakeMainWindow main;
    WaitBoxWatcher watcher;
    boxes.OnShow([](const MessageBoxRecord&) { EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{}); });
    ProcessWatch secrets({LocalServer::MySQLPassword, "$ecret"});
    TBatchRestore window(nullptr);
    StartBatch(window, {backup, byHand});
    ASSERT_TRUE(WaitForWorkers());
    secrets.Stop();

    EXPECT_EQ(boxes.Texts(), QStringList{BatchRestoredText});
    EXPECT_EQ(Progress(window), QStringList({"100", "100"}));
    EXPECT_EQ(window.FinishedRows(), QList<int>({0, 1}));
    EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "databaseName").background, clLightgreen);
    EXPECT_EQ(window.Label1->text(), Restored);
    EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
    EXPECT_EQ(main.loanListLoads, 2);
    EXPECT_EQ(main.posListLoads, 2);
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
    EXPECT_EQ(ServerDatabases::TableChecksums(pos), posChecksums);
    EXPECT_EQ(LogRow(Own), "<>\tnow\tNULL\tNULL");
    EXPECT_EQ(LogRow(pos), "<>\tnow\tNULL\tNULL");
    EXPECT_EQ(secrets.leaks, QStringList{});
}

// A refused archive, a failed load and a failed upload each fail their row
// only: gold while the database was not touched, tomato once it was dropped.
// Any failure in the batch makes its closing message say so, also when the
// last row was restored, with a line for each failed archive.
TEST_F(BatchResTest, FailedRowsAreMarkedAndTheClosingMessageNamesThem)
{
    const QString good = archives.Dump(Own, "own.tar.gz");
    const QString damaged = archives.Dump(Own, "damaged.tar.gz", [this](const QString& dump) {
        WriteFile(dump + "/" + Own + ".acct.sql", "INSERT INTO acct VALUES (((;\n");
    });
    const QString staging = archives.Path("refused");
    WriteFile(staging + "/" + Refused + "/metadata", "Started dump at: 2026-01-29 14:05:09\n");
    const QString refused = archives.Pack(staging, {Refused}, "payroll.tar.gz");
    const QString missing = archives.Path("gone.tar.gz");
    // The damaged load's line: the archive, the database, the step and the
    // first line of myloader's error.
    const QString damagedLine = "damaged\\.tar\\.gz: " + Own + ", Restoring backup: \\*\\* \\(myloader:.*Error restoring.*";
    const struct {
        QString name;
        QStringList archives;
        QStringList progress;
        QList<QColor> colours;
        QStringList failureLines;   // patterns of the closing message's lines after its first
        QString status;
        int listLoads;
        QStringList logged;   // by name
        bool ownRestored;
    } cases[] = {
        {"the last row refused",
         {good, refused},
         {"100", "-1"},
         {clLightgreen, clGold},
         {"payroll\\.tar\\.gz"},
         "Invalid backup file!",
         1,
         {Refused, Own},
         true},
        {"a failed load and a failed upload before a restored last row",
         {damaged, missing, good},
         {"-2", "-1", "100"},
         {clTomato, clGold, clLightgreen},
         {damagedLine, "gone\\.tar\\.gz"},
         Restored,
         2,
         {Own},
         true},
        {"a failed load alone",
         {damaged},
         {"-2"},
         {clTomato},
         {damagedLine},
         "Restore failed: Restoring backup",
         1,
         {Own},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname IN ('" + Own + "', '" + Refused + "')");
        // A table that no archive holds: only the drop removes it.
        LocalServer::RootSql("CREATE TABLE " + Own + ".not_in_the_archive (id INT)");
        FakeMainWindow main;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        TBatchRestore window(nullptr);
        StartBatch(window, c.archives);
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        const QStringList lines = boxes.Texts()[0].split('\n');
        ASSERT_EQ(lines.size(), c.failureLines.size() + 1) << boxes.Texts()[0].toStdString();
        EXPECT_EQ(lines[0], BatchFailuresText);
        for (qsizetype i = 0; i < c.failureLines.size(); ++i) {
            const QRegularExpression line(QRegularExpression::anchoredPattern(c.failureLines[i]));
            EXPECT_TRUE(line.match(lines[i + 1]).hasMatch()) << lines[i + 1].toStdString();
        }
        EXPECT_EQ(Progress(window), c.progress);
        for (int row = 0; row < c.progress.size(); ++row) {
            EXPECT_EQ(window.FinishedRows().contains(row), c.progress[row] == "100") << row;
            EXPECT_EQ(window.DBGrid1DrawColumnCell(row, "databaseName").background, c.colours[row]) << row;
        }
        EXPECT_EQ(window.Label1->text(), c.status);
        EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(main.loanListLoads, c.listLoads);
        if (c.ownRestored)
            EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
        else
            EXPECT_FALSE(ServerDatabases::TableChecksums(Own).join('\n').contains("not_in_the_archive"));
        QStringList logged = c.logged;
        logged.sort();
        EXPECT_EQ(LoggedNames(), logged);
        EXPECT_FALSE(ServerDatabases::Exists(Refused));
    }
}

// A lock on the database's acct table that another session holds past the
// jobs' (shortened) lock wait, while the object lives.
struct LockedPastTheWait {
    explicit LockedPastTheWait(const QString& dbName) : holding(dbName, "acct") { }
    const ShortLockWait wait;
    const ServerDatabases::OpenTransaction holding;
};

// A drop marks its row by what it touched. One that failed after it had
// removed the tables (a file the server does not know in the database's
// folder) changed the database: tomato, its line with the database, the
// step and the server's error, the lists reloaded. One that the server
// refused before any table (a lock held past the lock wait), and an archive
// whose database another job of the program holds, leave the database as
// it was: gold. The batch goes on to its next archive each time.
TEST_F(BatchResTest, DropMarksTheRowByWhatItTouched)
{
    const QString pos = QStringLiteral("zorvposdb_br_next");
    ServerDatabases::Copy("zorvposdb_cafe", pos);
    const auto dropPos = DropAtEnd({pos});
    const QString good = archives.Dump(Own, "own.tar.gz");
    const QString next = archives.Dump(pos, "next.tar.gz");
    const struct {
        QString name;
        std::function<std::shared_ptr<void>()> arrange;   // held while the batch runs
        QString progress;
        QColor colour;
        QString failureLine;   // a pattern
        int listLoads;
        QStringList logged;
        bool ownIntact;
    } cases[] = {
        {"a file the server does not know in the database's folder",
         [&] { return std::make_shared<StrayFileInDatabase>(Own); },
         "-2",
         clTomato,
         "own\\.tar\\.gz: " + Own + ", Extracting backup: ERROR 1010 .*Error dropping database.*",
         2,
         {Own, pos},
         false},
        {"a lock held past the lock wait",
         [&] { return std::make_shared<LockedPastTheWait>(Own); },
         "-1",
         clGold,
         "own\\.tar\\.gz",
         1,
         {Own, pos},
         true},
        {"the database held by another job",
         [&] { return std::make_shared<DatabaseHold>(Own, DatabaseHold::Use::Changing); },
         "-1",
         clGold,
         "own\\.tar\\.gz: " + QRegularExpression::escape(DatabaseBusyText(Own)),
         1,
         {pos},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname IN ('" + Own + "', '" + pos + "')");
        FakeMainWindow main;
        MessageBoxScript boxes;
        TBatchRestore window(nullptr);
        {
            const std::shared_ptr<void> arranged = c.arrange();
            StartBatch(window, {good, next});
            ASSERT_TRUE(WaitForWorkers());
        }

        ASSERT_EQ(boxes.Count(), 1);
        const QStringList lines = boxes.Texts()[0].split('\n');
        ASSERT_EQ(lines.size(), 2) << boxes.Texts()[0].toStdString();
        EXPECT_EQ(lines[0], BatchFailuresText);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(c.failureLine)).match(lines[1]).hasMatch())
            << lines[1].toStdString();
        EXPECT_EQ(Progress(window), QStringList({c.progress, "100"}));
        EXPECT_EQ(window.DBGrid1DrawColumnCell(0, "databaseName").background, c.colour);
        EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "databaseName").background, clLightgreen);
        EXPECT_EQ(main.loanListLoads, c.listLoads);
        QStringList logged = c.logged;
        logged.sort();
        EXPECT_EQ(LoggedNames(), logged);
        if (c.ownIntact) {
            EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
            continue;
        }
        EXPECT_EQ(ServerDatabases::TableChecksums(Own), QStringList{});
        ServerDatabases::Drop(Own);
        ServerDatabases::Copy("zorvsoftdb_fresh", Own);
    }
}

// A second batch in one window takes its rows afresh: as it starts, no row
// keeps the first batch's colour or progress, and each ends with this
// batch's outcome alone. The first row, restored before, is tomato once its
// archive, now a damaged one under the same name, has failed after the drop.
TEST_F(BatchResTest, SecondBatchShowsOnlyItsOwnOutcomes)
{
    const QString first = archives.Dump(Own, "first.tar.gz");
    const QString second = archives.Dump(Own, "second.tar.gz");
    FakeMainWindow main;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    StartBatch(window, {first, second});
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_EQ(boxes.Texts(), QStringList{BatchRestoredText});
    ASSERT_EQ(Progress(window), QStringList({"100", "100"}));

    archives.Dump(Own, "first.tar.gz", [this](const QString& dump) {
        WriteFile(dump + "/" + Own + ".acct.sql", "INSERT INTO acct VALUES (((;\n");
    });
    boxes.Clear();
    window.btnRestore->click();
    EXPECT_EQ(Progress(window), QStringList({"0", "0"}));
    EXPECT_EQ(window.FinishedRows(), QList<int>{});
    for (int row = 0; row < 2; ++row)
        EXPECT_FALSE(window.DBGrid1DrawColumnCell(row, "databaseName").background.has_value()) << row;
    ASSERT_TRUE(WaitForWorkers());

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith(BatchFailuresText + "\nfirst.tar.gz: " + Own + ", Restoring backup: "))
        << boxes.Texts()[0].toStdString();
    EXPECT_EQ(Progress(window), QStringList({"-2", "100"}));
    EXPECT_EQ(window.FinishedRows(), QList<int>{1});
    EXPECT_EQ(window.DBGrid1DrawColumnCell(0, "databaseName").background, clTomato);
    EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "databaseName").background, clLightgreen);
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// While the window's batch runs, "Restore Multiple backup" starts nothing
// and says so in the status label; once the batch has ended, it starts the
// next one.
TEST_F(BatchResTest, PressWhileTheBatchRunsStartsNoSecondBatch)
{
    const QString good = archives.Dump(Own, "own.tar.gz");
    FakeMainWindow main;
    WaitBoxWatcher watcher;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    AddArchives(window, {good});
    window.btnRestore->click();
    window.btnRestore->click();
    EXPECT_EQ(window.Label1->text(), BatchStillRunningText);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(boxes.Texts(), QStringList{BatchRestoredText});
    EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
    EXPECT_EQ(main.loanListLoads, 1);

    window.btnRestore->click();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(boxes.Texts(), QStringList({BatchRestoredText, BatchRestoredText}));
    EXPECT_EQ(main.loanListLoads, 2);
    EXPECT_EQ(window.Label1->text(), Restored);
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// Gives the login a new password on the server (this machine).
void SetPassword(const QString& user, const QString& password)
{
    QProcess chpasswd;
    chpasswd.start("chpasswd");
    chpasswd.write((user + ":" + password + "\n").toUtf8());
    chpasswd.closeWriteChannel();
    ASSERT_TRUE(chpasswd.waitForFinished(30000));
    ASSERT_EQ(chpasswd.exitCode(), 0) << chpasswd.readAllStandardError().toStdString();
}

// The login before the archive's restore commands fails, the password having
// changed since the first one: the row is gold and the status label says
// why, and the closing message follows the connection error.
TEST_F(BatchResTest, FailedSecondLoginLeavesTheRowGoldAndSaysSo)
{
    const QString user = LocalServer::SSHUser() + "_r";
    ASSERT_EQ(LocalServer::RunScript("login-user", {user}, LocalServer::SSHPassword.toUtf8() + "\n"), 0);
    // The stamp is the only statement of this MySQL login.
    const LocalServer::MySQLLogin stamping = LocalServer::OwnMySQLLogin({Own});
    WriteSettings([&](TestSettings::Values& values) {
        values.sshUser = user;
        values.mySQLUser = stamping.user;
        values.mySQLPassword = stamping.password;
    });
    const QString good = archives.Dump(Own, "own.tar.gz");
    LocalServer::RootSql("INSERT INTO Redurero.logdata (dbname, bname, restored, dropped, truncated) VALUES ('" + Own
                         + "', '', NULL, NULL, NULL)");
    FakeMainWindow main;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    {
        // The archive's activity-log stamp, made between the two logins,
        // waits for this transaction.
        const ServerDatabases::OpenTransaction logRow("SELECT * FROM Redurero.logdata WHERE dbname = '" + Own
                                                      + "' FOR UPDATE");
        StartBatch(window, {good});
        const bool waiting = ProcessEventsUntil(
            [&] { return ServerDatabases::StatementRunning(stamping.user, "INSERT INTO Redurero.logdata"); }, 60000);
        if (waiting)
            SetPassword(user, "changed-meanwhile");
        ASSERT_TRUE(waiting);
    }
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts(), QStringList({ConnectionErrorText, BatchFailuresText + "\nown.tar.gz"}));
    EXPECT_EQ(window.Label1->text(), ConnectionErrorText);
    EXPECT_EQ(Progress(window), QStringList{"-1"});
    EXPECT_EQ(window.DBGrid1DrawColumnCell(0, "databaseName").background, clGold);
    EXPECT_EQ(main.loanListLoads + main.posListLoads, 0);
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// A first login that fails ends the batch before any row changes; an error
// inside an archive's restore (here the activity log's refused MySQL login)
// ends it too, with its message and that archive's row failed.
TEST_F(BatchResTest, BatchEndsAtAFailedFirstLoginOrAnError)
{
    const QString good = archives.Dump(Own, "own.tar.gz");
    LocalServer::RootSql("DELETE FROM " + Own + ".acct");
    const QStringList emptied = ServerDatabases::TableChecksums(Own);
    const struct {
        QString name;
        std::function<void(TestSettings::Values&)> change;
        QString message;   // the whole message, or a part of it
        QString status;
        QStringList progress;
    } cases[] = {
        {"a wrong SSH password",
         [](TestSettings::Values& values) { values.sshPassword = "wrong-password"; },
         "SSH Connection failure!",
         "SSH Connection failure",
         {"0", "0"}},
        {"a refused MySQL password",
         [](TestSettings::Values& values) { values.mySQLPassword = "wrong-password"; },
         "Access denied",
         "Uploading backup",
         {"-1", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        WriteSettings(c.change);
        FakeMainWindow main;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        TBatchRestore window(nullptr);
        StartBatch(window, {good, good});
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].contains(c.message)) << boxes.Texts()[0].toStdString();
        EXPECT_EQ(window.Label1->text(), c.status);
        EXPECT_EQ(Progress(window), c.progress);
        EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(main.loanListLoads + main.posListLoads, 0);
        EXPECT_EQ(ServerDatabases::TableChecksums(Own), emptied);
        EXPECT_EQ(LoggedNames(), QStringList{});
    }
}

// The server ends the main window's MySQL connection while the batch runs:
// every archive's outcome still reaches its row, the batch goes on to its
// closing message, and each failed reload is shown after its archive's
// outcome.
TEST_F(BatchResTest, ListReloadThatFailsHidesNoOutcome)
{
    const QString good = archives.Dump(Own, "own.tar.gz");
    LocalServer::RootSql("DELETE FROM " + Own + ".acct");
    MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(boxes.Texts(), QStringList{});
    TBatchRestore window(nullptr);
    StartBatch(window, {good, good});
    KillFromServer(form->FDConnection1);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(BoxesSaid(boxes), QStringList({FailedReload, BatchRestoredText, FailedReload}));
    EXPECT_EQ(Progress(window), QStringList({"100", "100"}));
    EXPECT_EQ(window.Label1->text(), Restored);
    EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// The monitor's readings are never an outcome: the script's readings past
// 100 and its closing "100" stay below 100, and nothing is written once the
// load has returned. A stand-in named myloader takes the load's place.
TEST_F(BatchResTest, MonitorReadingsNeverMarkTheRow)
{
    QTemporaryDir fake;
    // Far less than the load reads: every reading is past 100.
    WriteFile(fake.path() + "/dump/" + Own + ".acct.sql", "x");
    FakeMainWindow main;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    AddArchives(window, {"first.tar.gz", "second.tar.gz"});
    for (const bool loadReturned : {false, true}) {
        SCOPED_TRACE(loadReturned);
        const int row = loadReturned ? 1 : 0;
        const FakeLoad load(fake.path() + "/dump", 2);
        const auto watch = std::make_shared<LoadWatch>();
        if (loadReturned)
            watch->EndLoad();
        new TProgressMonitoring2(row, fake.path() + "/dump", LocalServer::Host, LocalServer::SSHUser(),
                                 LocalServer::SSHPassword, WindowLink<TBatchRestore>(&window), watch, false);
        QStringList seen;
        while (!watch->WaitForMonitor(std::chrono::milliseconds(20))) {
            QCoreApplication::processEvents();
            const QString value = window.ClientDataSet1->TextAt(row, "bckProgress");
            if (seen.isEmpty() || value != seen.last())
                seen << value;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(window.ClientDataSet1->TextAt(row, "bckProgress"), loadReturned ? "0" : "99")
            << seen.join(' ').toStdString();
    }
    EXPECT_EQ(window.FinishedRows(), QList<int>{});
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

// A ledger whose load takes myloader a few seconds.
class BatchResLargeTest : public BatchResTest {
protected:
    void SetUp() override
    {
        BatchResTest::SetUp();
        CreateLedger(Ledger, 900000);
        archive = archives.Dump(Ledger, Ledger + ".tar.gz");
        ledgerChecksums = ServerDatabases::TableChecksums(Ledger);
        ServerDatabases::Drop(Ledger);
    }

    void TearDown() override
    {
        BatchResTest::TearDown();
        ServerDatabases::Drop(Ledger);
    }

    const QString Ledger = QStringLiteral("zorvsoftdb_br_ledger");
    QString archive;
    QStringList ledgerChecksums;
};

// The monitor's readings move the row's bar while the load runs; the row's
// last value is the worker's outcome, which no late reading replaces.
TEST_F(BatchResLargeTest, ReadingsMoveTheRowUntilTheOutcome)
{
    FakeMainWindow main;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    StartBatch(window, {archive});
    QStringList seen{"0"};
    const auto record = [&] {
        const QString value = window.ClientDataSet1->TextAt(0, "bckProgress");
        if (value != seen.last())
            seen << value;
    };
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            record();
            return RunningOperation::Count() == 0;
        },
        300000));
    // The script's last line comes within its interval after the load.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        record();
    }

    EXPECT_EQ(boxes.Texts(), QStringList{BatchRestoredText});
    ASSERT_GE(seen.size(), 3) << seen.join(' ').toStdString();
    EXPECT_EQ(seen.last(), "100") << seen.join(' ').toStdString();
    // A load run again (after it lost a lock to its own threads) starts
    // its readings anew.
    const QStringList readings = seen.mid(1, seen.size() - 2);
    EXPECT_TRUE(std::any_of(readings.begin(), readings.end(), [](const QString& reading) {
        return reading.toInt() > 0;
    })) << seen.join(' ').toStdString();
    for (const QString& reading : readings) {
        EXPECT_GE(reading.toInt(), 0) << seen.join(' ').toStdString();
        EXPECT_LT(reading.toInt(), 100) << seen.join(' ').toStdString();
    }
    EXPECT_EQ(window.FinishedRows(), QList<int>{0});
    EXPECT_EQ(ServerDatabases::TableChecksums(Ledger), ledgerChecksums);
}

// The administrator right-clicks the third row while readings of the
// second archive's load make the second row the current one: while the
// batch runs "Exlude Backup" is disabled and does nothing, every row keeps
// its outcome, and once the batch has ended it removes the picked row.
TEST_F(BatchResLargeTest, ExcludeDoesNothingWhileTheBatchRuns)
{
    const QString good = archives.Dump(Own, "own.tar.gz");
    const QString staging = archives.Path("refused");
    WriteFile(staging + "/" + Refused + "/metadata", "Started dump at: 2026-01-29 14:05:09\n");
    const QString refused = archives.Pack(staging, {Refused}, "payroll.tar.gz");
    FakeMainWindow main;
    MessageBoxScript boxes;
    TBatchRestore window(nullptr);
    StartBatch(window, {good, archive, refused});
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return window.ClientDataSet1->TextAt(1, "bckProgress").toInt() > 0; }, 120000));
    ASSERT_EQ(window.ClientDataSet1->RecNo(), 2);
    RightClickRow(window, 2);
    EXPECT_FALSE(window.removeBck1->isEnabled());
    ChooseExclude(window);
    // The handler itself refuses too, however it is reached.
    window.removeBck1Click();
    ASSERT_TRUE(WaitForWorkers());

    const QStringList names{"own.tar.gz", Ledger + ".tar.gz", "payroll.tar.gz"};
    EXPECT_EQ(Column(window, "databaseName"), names);
    EXPECT_EQ(Progress(window), QStringList({"100", "100", "-1"}));
    EXPECT_EQ(window.FinishedRows(), QList<int>({0, 1}));
    EXPECT_EQ(window.DBGrid1DrawColumnCell(2, "databaseName").background, clGold);
    EXPECT_EQ(boxes.Texts(), QStringList{BatchFailuresText + "\npayroll.tar.gz"});
    EXPECT_EQ(ServerDatabases::TableChecksums(Ledger), ledgerChecksums);
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);

    RightClickRow(window, 2);
    EXPECT_TRUE(window.removeBck1->isEnabled());
    ChooseExclude(window);
    EXPECT_EQ(Column(window, "databaseName"), names.mid(0, 2));
}

// The administrator closes the window while the load runs: the worker and
// the monitor report nothing more to it, and the batch goes on to its end.
TEST_F(BatchResLargeTest, ClosingTheWindowDuringABatchLeavesTheBatchRunning)
{
    FakeMainWindow main;
    MessageBoxScript boxes;
    auto window = std::make_unique<TBatchRestore>(nullptr);
    StartBatch(*window, {archive});
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return window->ClientDataSet1->TextAt(0, "bckProgress").toInt() > 0; }, 120000));
    window.reset();
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts(), QStringList{BatchRestoredText});
    EXPECT_EQ(main.loanListLoads, 1);
    EXPECT_EQ(main.posListLoads, 1);
    EXPECT_EQ(ServerDatabases::TableChecksums(Ledger), ledgerChecksums);
}

}
