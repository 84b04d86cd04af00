// The restore worker and its progress monitor against the local test server:
// with a stand-in for the main window, and through the real main window for
// the progress bar and the command-line path.

#include "OperationTestSupport.h"
#include "RestoreTestSupport.h"

#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "common/RemoteWork.h"
#include "operations/BackupDB.h"
#include "operations/DropDB.h"
#include "operations/ProgressMonitoring.h"
#include "operations/RestoreDB.h"
#include "operations/TruncateDB.h"
#include "platform/KnownFolders.h"
#include "support/LocalServer.h"
#include "support/ProcessEvents.h"
#include "support/ServerDatabases.h"
#include "support/TestSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QStringList RestoreSteps = {"Checking remote directory", "Uploading backup",
                                  "Extracting backup",         "Restoring backup",
                                  "Working directory cleanup", "Database successfully restored!"};
const QString Restored = QStringLiteral("Database successfully restored!");
const QString Invalid = QStringLiteral("Invalid backup file!");
const char* const ChildVariable = "QUORVANE_RESTORE_CHILD";
const QString RelativeArchive = QStringLiteral("incoming/backup.tar.gz");

void StartRestore(const QString& archive, const Login& login = {})
{
    new TRestoreDB(archive, QFileInfo(archive).fileName(), LocalServer::Host, login.dbUser, login.dbPassword,
                   login.sshUser, login.sshPassword, false);
}

class RestoreWorkerTest : public OwnDatabaseTest {
protected:
    RestoreWorkerTest() : OwnDatabaseTest(QStringLiteral("rs")) { }

    // What a restore that was refused or failed before the drop leaves: the
    // database as it was, no success.
    void ExpectUntouched(const FakeMainWindow& window)
    {
        EXPECT_TRUE(ServerDatabases::Exists(Own));
        EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
        EXPECT_FALSE(window.statusTexts.contains(Restored));
        EXPECT_FALSE(window.statusTexts.contains("Restoring backup"));
    }
};

TEST_F(RestoreWorkerTest, BackupDropRestoreGivesEveryTableBack)
{
    ServerDatabases::Copy("zorvposdb_cafe", "zorvposdb_rs_own");
    const auto dropPos = DropAtEnd({"zorvposdb_rs_own"});
    for (const QString& dbName : {Own, QStringLiteral("zorvposdb_rs_own")}) {
        SCOPED_TRACE(dbName.toStdString());
        const QStringList before = ServerDatabases::TableChecksums(dbName);
        MessageBoxScript boxes;
        {
            FakeMainWindow window;
            new TBackupDB(dbName, LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword,
                          LocalServer::SSHUser(), LocalServer::SSHPassword, false);
            ASSERT_TRUE(WaitForWorkers());
        }
        ASSERT_EQ(boxes.Count(), 1);
        const QString archive = LocalBackupFolder() + "/" + boxes.Texts()[0].section('\n', 1);
        ServerDatabases::Drop(dbName);
        boxes.Clear();

        FakeMainWindow window;
        WaitBoxWatcher watcher;
        boxes.OnShow([](const MessageBoxRecord&) { EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{}); });
        StartRestore(archive);
        ASSERT_TRUE(WaitForWorkers());

        EXPECT_EQ(boxes.Texts(), QStringList{Restored});
        EXPECT_EQ(window.statusTexts, RestoreSteps);
        EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
        EXPECT_EQ(window.loanListLoads, 1);
        EXPECT_EQ(window.posListLoads, 1);
        EXPECT_EQ(ServerDatabases::TableChecksums(dbName), before);
        EXPECT_EQ(LogRow(dbName), "<>\tnow\tNULL\tNULL");
    }
}

TEST_F(RestoreWorkerTest, ArchiveOfTheServersOwnToolsReplacesTheDatabase)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    LocalServer::RootSql("DELETE FROM " + Own + ".acct; DROP TABLE " + Own + ".geo_zone; CREATE TABLE " + Own
                         + ".stray (id INT)");
    FakeMainWindow window;
    MessageBoxScript boxes;
    StartRestore(archive);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts(), QStringList{Restored});
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// A load that lost a lock to myloader's own threads (a deadlock, or a lock
// wait past its time-out on a busy server) is run again into the emptied
// database, three times in all.
TEST_F(RestoreWorkerTest, LoadThatLostALockIsRunAgain)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    const auto noDeadlocksAtEnd = qScopeGuard([] { LocalServer::WriteNames(LocalServer::LoadDeadlocksFile(), {}); });
    const struct {
        QStringList lost;
        bool restored;
        int lostLeft;
        QString lastError;
    } cases[] = {
        {{"deadlock"}, true, 0, ""},
        {{"lock-wait", "deadlock"}, true, 0, ""},
        {QStringList(4, "deadlock"), false, 1, "Deadlock found"},
        {QStringList(3, "lock-wait"), false, 0, "Lock wait timeout exceeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lost.join(' ').toStdString());
        LocalServer::WriteNames(LocalServer::LoadDeadlocksFile(), c.lost);
        LocalServer::RootSql("DELETE FROM " + Own + ".acct");
        FakeMainWindow window;
        MessageBoxScript boxes;
        StartRestore(archive);
        ASSERT_TRUE(WaitForWorkers());

        EXPECT_EQ(LocalServer::ReadNames(LocalServer::LoadDeadlocksFile()).size(), c.lostLeft);
        ASSERT_EQ(boxes.Count(), 1);
        if (c.restored) {
            EXPECT_EQ(boxes.Texts()[0], Restored);
            EXPECT_EQ(window.statusTexts, RestoreSteps);
            EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
        } else {
            EXPECT_TRUE(boxes.Texts()[0].startsWith("Restore failed: Restoring backup\n** (myloader:"))
                << boxes.Texts()[0].toStdString();
            EXPECT_TRUE(boxes.Texts()[0].contains(c.lastError)) << boxes.Texts()[0].toStdString();
        }
    }
}

TEST_F(RestoreWorkerTest, NoPasswordOnTheServersCommandLines)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    FakeMainWindow window;
    MessageBoxScript boxes;
    Login login;
    login.sshUser = LocalServer::QuotingLogin().user;
    login.sshPassword = LocalServer::QuotingLogin().password;
    ProcessWatch watch({LocalServer::MySQLPassword, "$ecret"});
    StartRestore(archive, login);
    ASSERT_TRUE(WaitForWorkers());
    watch.Stop();

    EXPECT_EQ(boxes.Texts(), QStringList{Restored});
    EXPECT_EQ(watch.leaks, QStringList{});
}

TEST_F(RestoreWorkerTest, RefusedArchivesRunNothing)
{
    const QString marker = QStringLiteral("quorvane-restore-marker");
    const QString shell = "zorvsoftdb_rs_$(touch " + marker + ")";
    const QString dots = QStringLiteral("zorvsoftdb_rs_dots");
    const QString noDir = QStringLiteral("zorvsoftdb_rs_nodir");
    const QString staging = archives.Path("hostile");
    for (const QString& folder : QStringList{Refused, shell, dots, noDir, "rs_outside"})
        WriteFile(staging + "/" + folder + "/metadata", "Started dump at: 2026-01-29 14:05:09\n");
    const struct {
        QString name;
        QStringList members;
        QString topFolder;   // the database the archive's top folder names
        QString loggedFor;   // the well-formed top folder the log is stamped for
    } cases[] = {
        {"no zorv in the top folder", {Refused}, Refused, Refused},
        {"shell characters in the top folder", {shell}, shell, ""},
        {"no folder entry", {noDir + "/metadata"}, noDir, ""},
        {"an entry with ..",
         {"-P", "--transform=s,^rs_outside," + dots + "/../rs_outside,", dots, "rs_outside"},
         dots,
         ""},
        {"an absolute entry", {"-P", dots, staging + "/rs_outside/metadata"}, dots, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString archive = archives.Pack(staging, c.members, "refused.tar.gz");
        FakeMainWindow window;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        StartRestore(archive);
        ASSERT_TRUE(WaitForWorkers());

        EXPECT_EQ(boxes.Texts(), QStringList{Invalid});
        EXPECT_EQ(window.statusTexts, RestoreSteps.mid(0, 2));
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(window.loanListLoads + window.posListLoads, 0);
        EXPECT_EQ(LoggedNames(), c.loggedFor.isEmpty() ? QStringList{} : QStringList{c.loggedFor});
        EXPECT_FALSE(ServerDatabases::Exists(c.topFolder));
        for (const QString& folder :
             {"/home/" + LocalServer::SSHUser(), QString("/tmp"), QString("/root"), QString("/")})
            EXPECT_FALSE(QFileInfo::exists(folder + "/" + marker)) << folder.toStdString();
        EXPECT_EQ(QDir("/tmp").entryList({"rs_outside*", "zorvsoftdb_rs*"}, QDir::AllEntries), QStringList{});
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname = '" + c.loggedFor + "'");
    }
}

TEST_F(RestoreWorkerTest, FailedStepKeepsOrLosesOnlyWhatItMust)
{
    const QString fullArchive = archives.Dump(Own, "own.tar.gz");
    QFile full(fullArchive);
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    WriteFile(archives.Path("truncated.tar.gz"), full.read(full.size() / 2));
    const QString withoutDump = archives.Dump(
        Own, "no-dump.tar.gz", [](const QString& dump) { ASSERT_TRUE(QFile::remove(dump + "/metadata")); });
    const QString damaged = archives.Dump(Own, "damaged.tar.gz", [this](const QString& dump) {
        WriteFile(dump + "/" + Own + ".acct.sql", "INSERT INTO acct VALUES (((;\n");
    });
    Login wrongMySQL;
    wrongMySQL.dbPassword = "wrong-password";
    Login wrongSSH;
    wrongSSH.sshPassword = "wrong-password";
    const struct {
        QString name;
        QString archive;
        Login login;
        QString message;   // the whole message, or its first line and a part of the rest
        QString errorPart;
        bool logged;
        bool dropped;
    } cases[] = {
        {"the local file is gone",
         archives.Path("gone.tar.gz"),
         {},
         "Restore failed: Uploading backup",
         "",
         false,
         false},
        {"a truncated archive",
         archives.Path("truncated.tar.gz"),
         {},
         "Restore failed: Uploading backup",
         "unexpected end of file",
         false,
         false},
        {"no dump in the archive", withoutDump, {}, "Restore failed: Extracting backup", "metadata", true, false},
        {"a refused MySQL password", fullArchive, wrongMySQL, "", "Access denied", false, false},
        {"a wrong SSH password", fullArchive, wrongSSH, "SSH Connection failure!", "", false, false},
        {"a damaged dump", damaged, {}, "Restore failed: Restoring backup", "Error restoring", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname = '" + Own + "'");
        FakeMainWindow window;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        StartRestore(c.archive, c.login);
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        const QString message = boxes.Texts()[0];
        if (c.errorPart.isEmpty())
            EXPECT_EQ(message, c.message);
        else
            EXPECT_TRUE(message.startsWith(c.message) && message.contains(c.errorPart)) << message.toStdString();
        EXPECT_EQ(watcher.shown, QStringList{"Restoring database"});
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(window.loanListLoads, c.dropped ? 1 : 0);
        EXPECT_EQ(LogRow(Own).isEmpty(), !c.logged);
        if (c.message == "SSH Connection failure!") {
            EXPECT_EQ(window.statusTexts, QStringList{"SSH Connection failure"});
        }
        if (!c.dropped) {
            ExpectUntouched(window);
            continue;
        }
        EXPECT_FALSE(window.statusTexts.contains(Restored));
        EXPECT_NE(ServerDatabases::TableChecksums(Own), checksums);
        ServerDatabases::Drop(Own);
        ServerDatabases::Copy("zorvsoftdb_fresh", Own);
    }
}

// The server ends the main window's MySQL connection while the restore runs:
// the restore still reports its success, and the lists' failed reload after
// it.
TEST_F(RestoreWorkerTest, ListReloadThatFailsHidesNoSuccess)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    LocalServer::RootSql("DELETE FROM " + Own + ".acct");
    TestSettings::WriteLocalServer();
    MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(boxes.Texts(), QStringList{});
    WaitBoxWatcher watcher;
    StartRestore(archive);
    KillFromServer(form->FDConnection1);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(BoxesSaid(boxes), QStringList({Restored, FailedReload}));
    EXPECT_EQ(form->Label1->text(), Restored);
    EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

TEST_F(RestoreWorkerTest, TwoArchivesOfOneFileNameRestoreAtOnce)
{
    const QStringList twins = {"zorvsoftdb_rs_twin_a", "zorvsoftdb_rs_twin_b"};
    const auto dropTwins = DropAtEnd(twins);
    QStringList paths;
    QList<QStringList> before;
    for (const QString& twin : twins) {
        ServerDatabases::Copy(twin.endsWith("a") ? "zorvsoftdb_fresh" : "zorvsoftdb_stale", twin);
        before << ServerDatabases::TableChecksums(twin);
        paths << archives.Dump(twin, twin + "/backup.tar.gz");
        ServerDatabases::Drop(twin);
    }
    FakeMainWindow window;
    MessageBoxScript boxes;
    for (const QString& path : paths)
        StartRestore(path);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts(), QStringList({Restored, Restored}));
    for (int i = 0; i < twins.size(); ++i)
        EXPECT_EQ(ServerDatabases::TableChecksums(twins[i]), before[i]) << twins[i].toStdString();
}

TEST_F(RestoreWorkerTest, MonitorThatCannotLogInSaysSo)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    const auto watch = std::make_shared<LoadWatch>();
    new TProgressMonitoring("/tmp", LocalServer::Host, LocalServer::SSHUser(), "wrong-password", watch, false);
    EXPECT_TRUE(boxes.WaitForCount(1));
    EXPECT_TRUE(watch->WaitForMonitor(std::chrono::seconds(20)));
    EXPECT_EQ(boxes.Texts(), QStringList{"Error connecting to ZorvLoans server!"});
    EXPECT_EQ(window.progress, QList<int>{});
}

// The monitor is started before the load command is sent: a script that
// finds no load yet is run again until the load is there, and no longer
// once the load has ended. A copy of sleep named myloader stands in for the
// load.
TEST_F(RestoreWorkerTest, MonitorWaitsForALoadThatStartsLate)
{
    QTemporaryDir fake;
    WriteFile(fake.path() + "/dump/" + Own + ".acct.sql", QByteArray(4096, 'x'));
    ASSERT_TRUE(InstallProgressScript(FakeMainWindow().ClientId()));
    FakeMainWindow window;
    MessageBoxScript boxes;
    const auto startMonitor = [&] {
        auto watch = std::make_shared<LoadWatch>();
        new TProgressMonitoring(fake.path() + "/dump", LocalServer::Host, LocalServer::SSHUser(),
                                LocalServer::SSHPassword, watch, false);
        return watch;
    };

    const auto late = startMonitor();
    QElapsedTimer waited;
    waited.start();
    while (window.memoLines.isEmpty() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    {
        const FakeLoad load(fake.path() + "/dump", 3);
        while (!late->WaitForMonitor(std::chrono::milliseconds(20)))
            QCoreApplication::processEvents();
    }
    ASSERT_FALSE(window.progress.isEmpty()) << window.memoLines.join('\n').toStdString();
    // The script's last line, 100, says only that the load has gone: the
    // bar is full only once the restore has succeeded.
    EXPECT_EQ(window.progress.last(), 99);
    // The script's message comes in pieces (one for each line it writes),
    // each a line in the memo.
    ASSERT_FALSE(window.memoLines.isEmpty());
    for (const QString& line : window.memoLines)
        EXPECT_TRUE(line.startsWith("Error converting output to int: '")) << line.toStdString();
    EXPECT_TRUE(window.memoLines.join('\n').contains("No restore process found."))
        << window.memoLines.join('\n').toStdString();

    window.progress.clear();
    window.memoLines.clear();
    const auto ended = std::make_shared<LoadWatch>();
    ended->EndLoad();
    new TProgressMonitoring(fake.path() + "/dump", LocalServer::Host, LocalServer::SSHUser(), LocalServer::SSHPassword,
                            ended, false);
    while (!ended->WaitForMonitor(std::chrono::milliseconds(20)))
        QCoreApplication::processEvents();
    EXPECT_EQ(window.progress, QList<int>{});
    EXPECT_EQ(window.memoLines.join('\n').count("No restore process found."), 1) << "the script ran once";
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

// Statements that wait for a table another session holds give up after
// the bound (shortened here) with MySQL's own message: nothing is dropped
// or emptied, the restore leaves the lists alone, the status label says
// that the job failed, and the wait box goes.
TEST_F(RestoreWorkerTest, LockHeldElsewhereEndsTheStatementsWaitWithAFailure)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    const ShortLockWait shortLockWait;
    const struct {
        QString name;
        std::function<void()> start;
        QString message;
        QString status;
        int listLoads;
    } cases[] = {
        {"restore", [&] { StartRestore(archive); }, "Restore failed: Extracting backup\n", "Extracting backup", 0},
        {"drop", [&] { Start<TDropDB>(Own); }, "Drop failed:\n", "Drop failed:", 1},
        {"truncate", [&] { Start<TTruncateDB>(Own); }, "Truncate failed:\n", "Truncate failed:", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const ServerDatabases::OpenTransaction holding(Own, "acct");
        FakeMainWindow window;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        c.start();
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(c.message)) << boxes.Texts()[0].toStdString();
        EXPECT_TRUE(boxes.Texts()[0].contains("Lock wait timeout exceeded")) << boxes.Texts()[0].toStdString();
        EXPECT_EQ(window.statusTexts.value(window.statusTexts.size() - 1), c.status);
        EXPECT_EQ(window.loanListLoads + window.posListLoads, c.listLoads);
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
    }
}

// MariaDB drops a database's tables one by one. With a file it does not know
// in the database's folder, the restore's drop removes every table and then
// fails: the database has changed, and the lists are reloaded.
TEST_F(RestoreWorkerTest, DropThatFailsPartWayCountsAsAChange)
{
    const QString archive = archives.Dump(Own, "own.tar.gz");
    {
        const StrayFileInDatabase stray(Own);
        FakeMainWindow window;
        MessageBoxScript boxes;
        StartRestore(archive);
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith("Restore failed: Extracting backup\nERROR 1010"))
            << boxes.Texts()[0].toStdString();
        EXPECT_EQ(window.loanListLoads, 1);
        EXPECT_EQ(window.posListLoads, 1);
        EXPECT_EQ(ServerDatabases::TableChecksums(Own), QStringList{});
    }
    ServerDatabases::Drop(Own);
}

// While one job works on a database (a restore whose drop waits for a lock
// that another session holds), a drop of it is refused with a message that
// names it and changes nothing, while a job on another database runs to its
// end meanwhile.
TEST_F(RestoreWorkerTest, SecondJobOnADatabaseIsRefusedWhileJobsOnOthersRun)
{
    const QString other = QStringLiteral("zorvsoftdb_rs_other");
    const auto dropOther = DropAtEnd({other});
    ServerDatabases::Copy("zorvsoftdb_fresh", other);
    const QString archive = archives.Dump(Own, "own.tar.gz");
    FakeMainWindow window;
    MessageBoxScript boxes;
    auto holding = std::make_unique<ServerDatabases::OpenTransaction>(Own, "acct");
    StartRestore(archive);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.statusTexts.contains("Extracting backup"); }, 60000));
    Start<TDropDB>(Own);
    Start<TTruncateDB>(other);
    ASSERT_TRUE(boxes.WaitForCount(2));

    QStringList refusedAndDone = boxes.Texts();
    refusedAndDone.sort();
    EXPECT_EQ(refusedAndDone, QStringList({DatabaseBusyText(Own), "Database successfully truncated!"}));
    EXPECT_EQ(ServerDatabases::RowCount(other, "acct"), 0);
    holding.reset();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(boxes.Texts().mid(2), QStringList{Restored});
    EXPECT_EQ(ServerDatabases::TableChecksums(Own), checksums);
}

// A job whose connection breaks during its load leaves its folder; it goes
// at the next job's start, while the folder of a job still running stays
// at any job's start.
TEST_F(RestoreWorkerTest, FolderOfABrokenJobGoesAtTheNextJobsStart)
{
    const QString ledger = QStringLiteral("zorvsoftdb_rs_broken");
    const QString waiting = QStringLiteral("zorvsoftdb_rs_waiting");
    const auto dropThem = DropAtEnd({ledger, waiting});
    CreateLedger(ledger, 900000);
    const QString archive = archives.Dump(ledger, ledger + ".tar.gz");
    ServerDatabases::Copy("zorvsoftdb_fresh", waiting);
    FakeMainWindow window;
    MessageBoxScript boxes;
    bool loading = false;
    window.onStatus = [&](const QString& text) { loading = loading || text == "Restoring backup"; };
    StartRestore(archive);
    ASSERT_TRUE(ProcessEventsUntil([&] { return loading; }, 120000));
    const QStringList left = WorkFoldersLeft();
    ASSERT_EQ(left.size(), 1);
    const QString folder = "/tmp/" + left.first();
    // The connections of this program's login break off, and the load goes.
    for (const QStringList& arguments : {QStringList{"-KILL", "-u", LocalServer::SSHUser(), "-x", "sshd"},
                                         QStringList{"-KILL", "-f", "--", "--directory=" + folder + "/"}})
        QProcess::execute("pkill", arguments);
    ASSERT_TRUE(WaitForWorkers());
    ASSERT_TRUE(QFileInfo(folder).isDir());
    // Nothing holds it once its connection's watcher has noticed.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            return QProcess::execute("flock", {"-x", "-n", folder + "/.lock", "true"}) == 0;
        },
        120000));

    // The next job's start removes it; that job then waits for a table
    // while another one starts, which leaves it its folder.
    std::optional<ServerDatabases::OpenTransaction> holding;
    holding.emplace(waiting, "acct");
    Start<TDropDB>(waiting);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !WorkFoldersLeft().isEmpty() && !QFileInfo::exists(folder); }, 60000));
    const QStringList running = WorkFoldersLeft();
    Start<TTruncateDB>(Own);
    ASSERT_TRUE(ProcessEventsUntil([&] { return RunningOperation::Count() == 1; }, 60000));
    EXPECT_EQ(WorkFoldersLeft(), running);
    EXPECT_EQ(ServerDatabases::RowCount(Own, "acct"), 0);

    holding.reset();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_FALSE(ServerDatabases::Exists(waiting));
    EXPECT_EQ(WorkFoldersLeft(), QStringList{});
}

// Gives the path and whatever is in it to `owner`.
void GiveTo(const QString& owner, const QString& path)
{
    ASSERT_EQ(QProcess::execute("chown", {"-R", owner + ":", path}), 0) << path.toStdString();
}

// A job's start removes only the left-overs it can prove are the program's
// own: folders under the program's names without the program's lock file
// stay, whoever may still be using them.
TEST_F(RestoreWorkerTest, JobStartLeavesFoldersWithoutTheProgramsLock)
{
    const QString folder = "/tmp/quorvane-job.byhand-" + LocalServer::SSHUser() + "-";
    const struct {
        QString name;
        std::function<void(const QString& folder)> fill;
    } cases[] = {
        {"made by hand, holding a file", [](const QString& f) { WriteFile(f + "/notes.txt", "mine\n"); }},
        {"an older release's, in the middle of a load",
         [this](const QString& f) {
             WriteFile(f + "/my.cnf", "[client]\n");
             WriteFile(f + "/" + Own + "/" + Own + ".acct.sql", "INSERT INTO acct VALUES (1);\n");
         }},
        {"its lock file a link",
         [](const QString& f) {
             WriteFile(f + "/target", "");
             ASSERT_TRUE(QFile::link(f + "/target", f + "/.lock"));
         }},
    };
    QStringList planted;
    const auto removeThem = qScopeGuard([&] {
        for (const QString& path : planted)
            QDir(path).removeRecursively();
    });
    for (const auto& c : cases) {
        planted << folder + QString::number(planted.size());
        ASSERT_TRUE(QDir().mkpath(planted.last()));
        c.fill(planted.last());
        GiveTo(LocalServer::SSHUser(), planted.last());
    }
    QMap<QString, QStringList> before;
    for (const QString& path : planted)
        before[path] = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    FakeMainWindow window;
    MessageBoxScript boxes;
    Start<TTruncateDB>(Own);
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts(), QStringList{"Database successfully truncated!"});
    for (qsizetype i = 0; i < planted.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(QDir(planted[i]).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
                  before[planted[i]]);
    }
}

// Another account that watches /tmp: the moment a folder of this program's
// login appears there under the program's names, it takes the job-folder
// name that a rename could give that folder next. It also notes every such
// folder of the login's that appears.
class NameTaker {
public:
    NameTaker() : watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(inotify_add_watch(watch, "/tmp", IN_CREATE | IN_MOVED_TO | IN_ONLYDIR), 0);
        thread = std::thread([this] { Run(); });
    }
    ~NameTaker()
    {
        stopped = true;
        thread.join();
        ::close(watch);
        for (const QString& path : taken)
            QDir(path).removeRecursively();
    }

    // The program's folders of this login that appeared, in order.
    QStringList Appeared()
    {
        std::lock_guard lock(mutex);
        return appeared;
    }

private:
    void Run()
    {
        alignas(inotify_event) char buffer[8192];
        while (!stopped) {
            pollfd waiting{watch, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0)
                    Seen(QString::fromUtf8(event->name));
            }
        }
    }

    void Seen(const QString& name)
    {
        if (!name.startsWith("quorvane-") || QFileInfo("/tmp/" + name).owner() != LocalServer::SSHUser())
            return;
        {
            std::lock_guard lock(mutex);
            appeared << name;
        }
        const QString rest = name.section('.', 1);
        const QString target = "/tmp/quorvane-job." + rest;
        if (name.startsWith("quorvane-job.") || !QDir().mkdir(target))
            return;
        taken << target;
        const passwd* nobody = getpwnam("nobody");
        EXPECT_EQ(::chown(QFile::encodeName(target).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    const int watch;
    std::atomic<bool> stopped{false};
    std::mutex mutex;
    QStringList appeared;
    QStringList taken;
    std::thread thread;
};

// No other account can make a job fail by making names in /tmp: the job's
// folder is made in one step, under a name nobody could know before.
TEST_F(RestoreWorkerTest, NamesTakenInTmpByAnotherAccountFailNoJob)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    QStringList appeared;
    {
        NameTaker taker;
        Start<TTruncateDB>(Own);
        ASSERT_TRUE(WaitForWorkers());
        appeared = taker.Appeared();
    }

    EXPECT_EQ(boxes.Texts(), QStringList{"Database successfully truncated!"});
    ASSERT_EQ(appeared.size(), 1) << appeared.join(' ').toStdString();
    EXPECT_TRUE(appeared.first().startsWith("quorvane-job.")) << appeared.first().toStdString();
}

// A progress monitor that keeps its readings for the test.
class RecordingMonitor final : public TProgressMonitor {
public:
    RecordingMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch)
        : TProgressMonitor(dumpFolder, LocalServer::Host, LocalServer::SSHUser(), LocalServer::SSHPassword,
                           std::move(watch), false)
    {
        AfterConstruction();
    }

    // Shared with the test: the monitor frees itself when it ends.
    struct Readings {
        std::mutex mutex;
        QList<int> values;
    };
    const std::shared_ptr<Readings> readings = std::make_shared<Readings>();

protected:
    void Report(int value) override
    {
        std::lock_guard lock(readings->mutex);
        readings->values << value;
    }
    void ConversionError(const QString&) override { }
};

QList<int> ReadingsOf(RecordingMonitor::Readings& readings)
{
    std::lock_guard lock(readings.mutex);
    return readings.values;
}

// What stands at this PC's progress script's place and is not root's own is
// removed when the installation starts, even when its upload then fails;
// and a restore runs the script only when it is root's own.
TEST_F(RestoreWorkerTest, ScriptThatIsNotRootsIsNeitherKeptNorRun)
{
    FakeMainWindow window;
    const QString script = ProgressScriptPath(window.ClientId());
    ASSERT_TRUE(InstallProgressScript(window.ClientId()));
    const auto installAgain = qScopeGuard([&] {
        QFile::remove(script);
        EXPECT_TRUE(InstallProgressScript(window.ClientId()));
    });
    QTemporaryDir marks;
    const QString ran = marks.path() + "/ran";
    // As an older installation, whose folder was open to all, let it be.
    const auto plant = [&] {
        QFile::remove(script);
        WriteFile(script, "#!/bin/bash\ntouch '" + ran.toUtf8() + "'\necho 50\n");
        GiveTo(LocalServer::SSHUser(), script);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    };
    plant();
    {
        // The upload's temporary file cannot be made in the current folder.
        ASSERT_TRUE(QDir().mkdir("temp_resource_file.dat"));
        const auto removeIt = qScopeGuard([] { QDir().rmdir("temp_resource_file.dat"); });
        MessageBoxScript boxes;
        SSHClient client(LocalServer::Host, RemoteSSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
        ASSERT_TRUE(client.Connect());
        InstallProgressScript(client, window.ClientId());
        EXPECT_EQ(boxes.Texts(), QStringList{"Failed to create temp file: temp_resource_file.dat"});
    }
    EXPECT_FALSE(QFileInfo::exists(script));

    // A restore's monitor, which runs the script once at least.
    plant();
    const auto watch = std::make_shared<LoadWatch>();
    const auto* monitor = new RecordingMonitor(marks.path() + "/" + Own, watch);
    const auto readings = monitor->readings;
    ASSERT_TRUE(ProcessEventsUntil([&] { return watch->WaitForMonitor(std::chrono::milliseconds(0)); }, 60000));

    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_EQ(ReadingsOf(*readings), QList<int>{});
}

// Two loads of two dumps at once, the one started first ending first: each
// monitor follows its own load, so only the ended load's monitor reaches 100.
TEST_F(RestoreWorkerTest, EachMonitorFollowsTheLoadOfItsOwnDump)
{
    QTemporaryDir fake;
    for (const char* dump : {"/fast", "/slow"})
        WriteFile(fake.path() + dump + "/" + Own + ".acct.sql", QByteArray(16 << 20, 'x'));
    ASSERT_TRUE(InstallProgressScript(FakeMainWindow().ClientId()));
    FakeMainWindow window;
    auto fast = std::make_unique<FakeLoad>(fake.path() + "/fast", 60);
    auto slow = std::make_unique<FakeLoad>(fake.path() + "/slow", 60);
    const auto fastWatch = std::make_shared<LoadWatch>();
    const auto slowWatch = std::make_shared<LoadWatch>();
    const auto fastReadings = (new RecordingMonitor(fake.path() + "/fast", fastWatch))->readings;
    const auto slowReadings = (new RecordingMonitor(fake.path() + "/slow", slowWatch))->readings;
    const auto text = [](const QList<int>& values) {
        QStringList shown;
        for (int value : values)
            shown << QString::number(value);
        return shown.join(' ').toStdString();
    };
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return !ReadingsOf(*fastReadings).isEmpty() && !ReadingsOf(*slowReadings).isEmpty(); }, 60000));

    fast.reset();
    ASSERT_TRUE(fastWatch->WaitForMonitor(std::chrono::seconds(60)));
    EXPECT_FALSE(slowWatch->WaitForMonitor(std::chrono::milliseconds(0)));
    EXPECT_EQ(ReadingsOf(*fastReadings).value(ReadingsOf(*fastReadings).size() - 1), 100)
        << text(ReadingsOf(*fastReadings));
    EXPECT_FALSE(ReadingsOf(*slowReadings).contains(100)) << text(ReadingsOf(*slowReadings));

    slow.reset();
    ASSERT_TRUE(slowWatch->WaitForMonitor(std::chrono::seconds(60)));
    EXPECT_EQ(ReadingsOf(*slowReadings).value(ReadingsOf(*slowReadings).size() - 1), 100)
        << text(ReadingsOf(*slowReadings));
}

// Whether a progress script follows a load into dbName on the server.
bool ScriptFollows(const QString& dbName)
{
    QProcess pgrep;
    pgrep.start("pgrep", {"-f", "--", "--backup_file=\\S*/" + dbName + " "});
    return pgrep.waitForFinished(30000) && pgrep.exitCode() == 0;
}

// The real main window: its start-up installs the progress script, Open
// chooses the archive, Restore starts the job, and the bar follows myloader.
// It is full only after a restore that succeeded, and every restore starts
// from an empty bar: a refused archive after a restore that succeeded shows
// 0 and nothing else, and a load that fails on a damaged table, after a long
// one has loaded, leaves it below 100.
TEST_F(RestoreWorkerTest, ProgressBarFollowsTheLoadToTheEnd)
{
    const QString dbName = QStringLiteral("zorvsoftdb_rs_progress");
    CreateLedger(dbName, 900000);
    const auto dropIt = DropAtEnd({dbName});
    const QString archive = archives.Dump(dbName, dbName + ".tar.gz");
    const QString damaged = archives.Dump(dbName, "damaged.tar.gz", [&](const QString& dump) {
        WriteFile(dump + "/" + dbName + ".broken-schema.sql", "CREATE TABLE `broken` (id INT);\n");
        WriteFile(dump + "/" + dbName + ".broken.sql", "INSERT INTO `broken` VALUES (((;\n");
    });
    const QString staging = archives.Path("refused");
    WriteFile(staging + "/" + Refused + "/metadata", "Started dump at: 2026-01-29 14:05:09\n");
    const QString refused = archives.Pack(staging, {Refused}, "payroll.tar.gz");
    const QStringList before = ServerDatabases::TableChecksums(dbName);
    ServerDatabases::Drop(dbName);
    TestSettings::WriteLocalServer();
    MessageBoxScript boxes;
    FileDialogScript dialogs;
    auto form = std::make_unique<TForm1>(nullptr);
    ASSERT_EQ(boxes.Texts(), QStringList{});
    QList<int> values;
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { values << value; });

    enum class Run { Restored, Refused, FailedLoad };
    for (const Run run : {Run::Restored, Run::Refused, Run::FailedLoad}) {
        SCOPED_TRACE(int(run));
        const QString chosen = run == Run::Restored ? archive : run == Run::Refused ? refused : damaged;
        values.clear();
        boxes.Clear();
        dialogs.Choose({chosen});
        form->btnOpenClick();
        form->btnRestoreClick();
        ASSERT_TRUE(WaitForWorkers());
        // Whatever the monitors read of the script's last line has been
        // handed over once the script has gone.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !ScriptFollows(dbName); }, 60000));
        EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(20)));

        const QString asked = "This may take a while.\nDo you really want to restore backup\n"
                              + QFileInfo(chosen).fileName() + "?";
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(boxes.Texts()[0], asked);
        QStringList shown;
        for (int value : values)
            shown << QString::number(value);
        if (run == Run::Refused) {
            EXPECT_EQ(boxes.Texts()[1], Invalid);
            EXPECT_EQ(values, QList<int>{0}) << shown.join(' ').toStdString();
            continue;
        }
        EXPECT_TRUE(std::any_of(values.cbegin(), values.cend(), [](int value) { return value > 0 && value < 100; }))
            << shown.join(' ').toStdString();
        if (run == Run::Restored) {
            EXPECT_EQ(boxes.Texts()[1], Restored);
            EXPECT_EQ(form->Label1->text(), Restored);
            EXPECT_EQ(values.indexOf(100), values.size() - 1) << shown.join(' ').toStdString();
            EXPECT_EQ(ServerDatabases::TableChecksums(dbName), before);
        } else {
            EXPECT_TRUE(boxes.Texts()[1].startsWith("Restore failed: Restoring backup\n"))
                << boxes.Texts()[1].toStdString();
            EXPECT_FALSE(values.contains(100)) << shown.join(' ').toStdString();
            EXPECT_LT(form->ProgressBar1->value(), 100);
        }
    }
}

// Started with a relative path, the program restores the archive at that
// path from the folder it was started in, not from the folder start-up
// makes current, where an archive of another database lies under the same
// path.
TEST_F(RestoreWorkerTest, RelativePathOnTheCommandLineRestoresThatFile)
{
    const QStringList dbNames = {"zorvsoftdb_rs_right", "zorvsoftdb_rs_decoy"};
    const auto dropThem = DropAtEnd(dbNames);
    QStringList given;
    for (const QString& dbName : dbNames) {
        ServerDatabases::Copy("zorvsoftdb_fresh", dbName);
        given << archives.Dump(dbName, dbName + ".tar.gz");
        ServerDatabases::Drop(dbName);
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, given.join('\n'));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RestoreFromCommandLine.DISABLED_InChild",
                                                          "--gtest_also_run_disabled_tests", RelativeArchive});
    ASSERT_TRUE(child.waitForFinished(600000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    EXPECT_TRUE(ServerDatabases::Exists(dbNames[0]));
    EXPECT_FALSE(ServerDatabases::Exists(dbNames[1]));
}

// The program as the test above starts it: the archive at the relative path
// from the start folder, the other one under the same path in the
// client-library folder.
TEST(RestoreFromCommandLine, DISABLED_InChild)
{
    const QStringList given = qEnvironmentVariable(ChildVariable).split('\n');
    ASSERT_EQ(given.size(), 2);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(RelativeArchive).path()));
    ASSERT_TRUE(QFile::copy(given[0], RelativeArchive));
    const QString decoy = RoamingAppDataFolder() + "/Vexo Department DLL/" + RelativeArchive;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(decoy).path()));
    ASSERT_TRUE(QFile::copy(given[1], decoy));
    TestSettings::WriteLocalServer();
    MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>(nullptr);
    boxes.Clear();
    form->btnRestoreClick();
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(boxes.Texts().value(1), Restored);
    EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(20)));
}

}
