// The backup, drop and truncate workers against the local test server, with
// a stand-in for the main window.

#include "OperationTestSupport.h"

#include "gui/Dialogs.h"
#include "common/ConnectionSettings.h"
#include "common/LogSchema.h"
#include "db/FDQuery.h"
#include "operations/ActivityLog.h"
#include "operations/BackupDB.h"
#include "operations/DropDB.h"
#include "operations/TruncateDB.h"
#include "platform/DateTimeFormat.h"
#include "platform/Exception.h"
#include "support/LocalServer.h"
#include "support/ServerDatabases.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Random data that hardly compresses: its archive is several MB.
const QString BigDatabase = QStringLiteral("zorvsoftdb_ops_big");
// Name of the database the by-hand restore loads into; it is dropped after each comparison.
const QString CopyDatabase = QStringLiteral("ops_restored_copy");
// Lending and point-of-sale databases of the test's own, copies of fixtures.
const QString OwnLending = QStringLiteral("zorvsoftdb_ops_workers");
const QString OwnPos = QStringLiteral("zorvposdb_ops_workers");

// ASSERT inside a void helper ends only the helper, so a worker that does not finish is reported
// here and the calling test goes on.
template <typename Worker>
void RunToEnd(const QString& dbName, const Login& login = {})
{
    Start<Worker>(dbName, login);
    ASSERT_TRUE(WaitForWorkers());
}

// Waits up to 120000 ms (two minutes). A failure is recorded with the program's stderr, but stdout
// is returned either way.
QString RunProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

class OperationWorkersTest : public ::testing::Test {
public:
    // Drops whatever an earlier run left under these names, then creates the big random database
    // once for the whole suite.
    static void SetUpTestSuite()
    {
        LocalServer::RequireRunning();
        for (const QString& name : {BigDatabase, OwnLending, OwnPos})
            ServerDatabases::Drop(name);
        ServerDatabases::CreateRandom(BigDatabase, 6);
    }

    // Only the big database lives for the whole suite; the per-test copies are dropped in
    // TearDown.
    static void TearDownTestSuite() { ServerDatabases::Drop(BigDatabase); }

    void SetUp() override
    {
        // Every test starts with no local backup folder, so the file checks see only its own
        // archives.
        QDir(LocalBackupFolder()).removeRecursively();
        ServerDatabases::Copy("zorvsoftdb_fresh", OwnLending);
        ServerDatabases::Copy("zorvposdb_cafe", OwnPos);
    }

    void TearDown() override
    {
        // Waits first, so no worker is still running when its databases are dropped, and then
        // checks that no job left a work folder behind.
        EXPECT_TRUE(WaitForWorkers());
        EXPECT_EQ(WorkFoldersLeft(), QStringList{});
        for (const QString& name : {OwnLending, OwnPos})
            ServerDatabases::Drop(name);
    }

    // This test's archives in the server's archive folder.
    static QStringList OwnArchivesOnTheServer()
    {
        QStringList own;
        // Other programs share /backups, so only names starting with one of this test's database
        // names count.
        for (const QString& name : FilesIn("/backups"))
            if (name.startsWith(BigDatabase) || name.startsWith(OwnLending) || name.startsWith(OwnPos))
                own << name;
        return own;
    }

    // The archive's file name out of the closing message, checked against
    // the name's form and the time the job ran.
    static QString ArchiveOf(const QString& message, const QString& dbName, const QDateTime& from, const QDateTime& to)
    {
        const QString prefix = "Backup created \n";
        EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
        // The closing message is the prefix, which ends with a blank and a newline, followed by
        // the bare file name.
        const QString fileName = message.mid(prefix.size());
        // The name must be the database name, "_", 14 digits and ".tar.gz"; escape keeps quotes
        // and other characters in the name literal.
        const QRegularExpression form("^" + QRegularExpression::escape(dbName) + "_(\\d{14})\\.tar\\.gz$");
        const QRegularExpressionMatch match = form.match(fileName);
        EXPECT_TRUE(match.hasMatch()) << fileName.toStdString();
        QDateTime stamp = QDateTime::fromString(match.captured(1), "ddMMyyyyHHmmss");
        stamp.setTimeSpec(Qt::UTC);   // LocalNow's wall-clock form
        // The stamp carries whole seconds, so from loses its milliseconds before the comparison: a
        // job starting at 12:00:00.700 and stamped 12:00:00 still passes.
        EXPECT_LE(from.addMSecs(-from.time().msec()), stamp);
        EXPECT_LE(stamp, to);
        return fileName;
    }

    // Unpacks the archive, checks that the database's folder is its only top
    // folder, loads it into a copy and compares every table's checksum.
    static void ExpectRestoresByHand(const QString& archive, const QString& dbName)
    {
        QTemporaryDir unpacked;
        RunProgram("tar", {"xzf", archive, "-C", unpacked.path()});
        // The archive must unpack to exactly one entry, the folder named after the database.
        EXPECT_EQ(QDir(unpacked.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{dbName});
        ServerDatabases::LoadDump(unpacked.path() + "/" + dbName, CopyDatabase);
        // Equal checksums show the copy matches; the non-empty check below keeps two empty results
        // from passing.
        EXPECT_EQ(ServerDatabases::TableChecksums(CopyDatabase), ServerDatabases::TableChecksums(dbName));
        EXPECT_FALSE(ServerDatabases::TableChecksums(dbName).isEmpty());
        ServerDatabases::Drop(CopyDatabase);
    }

    // What every failed backup leaves: a message that is not a success,
    // nothing in the backup folder and nothing in /backups.
    static void ExpectNothingLeftBehind(const FakeMainWindow& window)
    {
        EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList{});
        EXPECT_EQ(OwnArchivesOnTheServer(), QStringList{});
        EXPECT_FALSE(window.statusTexts.contains("Backup created"));
    }
};

// A backup of each kind of database, the server's archive folder there or
// not.
void ExpectBackupLandsWhole(const QStringList& dbNames, const QStringList& folderSteps)
{
    for (const QString& dbName : dbNames) {
        SCOPED_TRACE(dbName.toStdString());
        QDir(LocalBackupFolder()).removeRecursively();
        FakeMainWindow window;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        QStringList boxesDuringSteps;
        // At each status step, records which wait boxes are visible at that moment.
        window.onStatus = [&](const QString&) { boxesDuringSteps << WaitBoxWatcher::Visible(); };
        // Any message box must appear only once no wait box is visible.
        boxes.OnShow([](const MessageBoxRecord&) { EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{}); });

        const QDateTime from = LocalNow();
        RunToEnd<TBackupDB>(dbName);
        const QDateTime to = LocalNow();

        // The only box is the closing message that names the archive.
        ASSERT_EQ(boxes.Count(), 1);
        const QString fileName = OperationWorkersTest::ArchiveOf(boxes.Texts()[0], dbName, from, to);
        // folderSteps sits between the first check and the cleaning: empty when /backups exists,
        // "Creating remote directory" when the job has to make it.
        const QStringList steps =
            QStringList{"Checking remote directory"} + folderSteps
            + QStringList{"Cleaning working directory", "Creating backup",    "Compressing backup",
                          "Cleaning working directory", "Downloading backup", "Backup created"};
        EXPECT_EQ(window.statusTexts, steps);
        EXPECT_EQ(watcher.shown, QStringList{"Creating Backup"});
        // The "Creating Backup" wait box is visible at every one of the steps.
        EXPECT_EQ(boxesDuringSteps, QStringList(window.statusTexts.size(), "Creating Backup"));
        // A backup never reloads the loan list.
        EXPECT_EQ(window.loanListLoads, 0);
        EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList{fileName});
        // After the download, the archive is gone from the server's /backups.
        EXPECT_EQ(OperationWorkersTest::OwnArchivesOnTheServer(), QStringList{});
        OperationWorkersTest::ExpectRestoresByHand(LocalBackupFolder() + "/" + fileName, dbName);
    }
}

TEST_F(OperationWorkersTest, BackupLandsWholeAndLeavesTheServerAsItWas)
{
    // The folder is made before its mode is read, so the check after the backup compares against a
    // folder that already existed.
    QDir().mkpath("/backups");   // as any job before leaves it
    const int mode = ModeOf("/backups");
    ExpectBackupLandsWhole({OwnLending, OwnPos}, {});
    EXPECT_EQ(ModeOf("/backups"), mode);
}

// A backup holds a whole database: on this PC only its owner may read it,
// from the moment its partial file is made. A backup folder the program
// makes is its owner's alone; one that exists keeps its mode.
TEST_F(OperationWorkersTest, BackupIsReadableByItsOwnerAlone)
{
    // existingMode -1 means there is no backup folder yet; folderMode is the mode the folder must
    // have after the backup.
    const struct {
        const char* name;
        int existingMode;
        int folderMode;
    } cases[] = {
        {"no backup folder yet", -1, 0700},
        {"a backup folder open to read", 0755, 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(LocalBackupFolder()).removeRecursively();
        if (c.existingMode >= 0) {
            ASSERT_TRUE(QDir().mkpath(LocalBackupFolder()));
            // chmod runs after mkpath because the mode mkpath leaves depends on the umask.
            ASSERT_EQ(::chmod(QFile::encodeName(LocalBackupFolder()).constData(), mode_t(c.existingMode)), 0);
        }
        FakeMainWindow window;
        MessageBoxScript boxes;
        QList<int> partialModes;
        // While the download runs the partial file exists; the single 0600 expected below means
        // there was exactly one, readable by its owner alone.
        window.onStatus = [&](const QString& text) {
            if (text == "Downloading backup")
                for (const QString& name : QDir(LocalBackupFolder()).entryList({"*.part"}, QDir::Files))
                    partialModes << ModeOf(LocalBackupFolder() + "/" + name);
        };
        RunToEnd<TBackupDB>(OwnLending);

        ASSERT_EQ(boxes.Count(), 1);
        // section('\n', 1) takes the text after the first newline, the archive's file name.
        const QString archive = LocalBackupFolder() + "/" + boxes.Texts()[0].section('\n', 1);
        EXPECT_EQ(ModeOf(LocalBackupFolder()), c.folderMode);
        EXPECT_EQ(partialModes, QList<int>{0600});
        EXPECT_EQ(ModeOf(archive), 0600) << archive.toStdString();
    }
}

// Without the server's archive folder, which every program shares.
class OperationWorkersServerWide : public OperationWorkersTest { };

// The folder is made as the server makes a new one: not open to all.
TEST_F(OperationWorkersServerWide, BackupMakesTheArchiveFolder)
{
    // Removed first, so the backup has to create the folder.
    QDir("/backups").removeRecursively();
    ExpectBackupLandsWhole({OwnLending}, {"Creating remote directory"});
    // 0755: only the owner may write, everyone may read and enter.
    EXPECT_EQ(ModeOf("/backups"), 0755);
}

TEST_F(OperationWorkersTest, NoSecretOnTheServerAndTheWorkFolderIsPrivate)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    Login login;
    login.sshUser = LocalServer::QuotingLogin().user;
    login.sshPassword = LocalServer::QuotingLogin().password;
    // The watch is given the MySQL password and one more string to look for while BigDatabase is
    // dumped; leaks lists any it found.
    ProcessWatch watch({LocalServer::MySQLPassword, "$ecret"}, BigDatabase);
    RunToEnd<TBackupDB>(BigDatabase, login);
    watch.Stop();

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("Backup created \n")) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(watch.leaks, QStringList{});
    ASSERT_TRUE(watch.sawDump);
    EXPECT_TRUE(watch.workFolder.startsWith("/tmp/")) << watch.workFolder.toStdString();
    EXPECT_EQ(watch.workFolderMode, 0700);
    // getpwnam gives the uid of the SSH login, which must own the work folder.
    EXPECT_EQ(watch.workFolderOwner, getpwnam(login.sshUser.toUtf8().constData())->pw_uid);
    EXPECT_EQ(watch.optionFileMode, 0600);
    // The work folder is gone once the job ends.
    EXPECT_FALSE(QFileInfo::exists(watch.workFolder));
}

TEST_F(OperationWorkersTest, MySQLCredentialsWithAnyCharacterReachTheTools)
{
    // Quotes, a backslash, "$", "#" (a comment in option files), blanks and a
    // leading "-".
    Login odd;
    odd.dbUser = "ops odd'user";
    odd.dbPassword = R"(-a"b\c'$ #x y)";
    LocalServer::RootSql(R"(CREATE USER 'ops odd\'user'@'localhost' IDENTIFIED BY '-a"b\\c\'$ #x y';)"
                         R"( GRANT ALL ON *.* TO 'ops odd\'user'@'localhost';)");
    // The scope guards drop the user and the copy even when an assertion ends the test early.
    const auto dropUser = qScopeGuard([] { LocalServer::RootSql(R"(DROP USER 'ops odd\'user'@'localhost')"); });
    ServerDatabases::Copy("zorvsoftdb_fresh", "zorvsoftdb_ops_odd");
    const auto dropCopy = qScopeGuard([] { ServerDatabases::Drop("zorvsoftdb_ops_odd"); });
    FakeMainWindow window;
    MessageBoxScript boxes;

    RunToEnd<TBackupDB>("zorvsoftdb_ops_odd", odd);
    // The truncate runs with the same odd login once the backup has finished, so both message
    // boxes come from these two jobs.
    RunToEnd<TTruncateDB>("zorvsoftdb_ops_odd", odd);

    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("Backup created \n")) << boxes.Texts()[0].toStdString();
    EXPECT_EQ(boxes.Texts()[1], "Database successfully truncated!");
    // The truncate really emptied the table, not just reported success.
    EXPECT_EQ(ServerDatabases::RowCount("zorvsoftdb_ops_odd", "trx_ledger"), 0);
}

// One way to make a backup fail: prepare runs before the job, dbPassword is used to log in, step
// is the status the job stops at, and errorPart must appear in its message.
struct FailedStep {
    QString name;
    std::function<void()> prepare;
    QString dbPassword;
    QString step;
    QString errorPart;
};

void ExpectBackupFailsAt(const std::vector<FailedStep>& cases, const std::function<void()>& restore)
{
    for (const FailedStep& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        c.prepare();
        FakeMainWindow window;
        MessageBoxScript boxes;
        Login login;
        login.dbPassword = c.dbPassword;
        RunToEnd<TBackupDB>(BigDatabase, login);

        ASSERT_EQ(boxes.Count(), 1);
        const QString message = boxes.Texts()[0];
        // A failure message is "Backup failed: ", the step, a newline and then the error text.
        EXPECT_TRUE(message.startsWith("Backup failed: " + c.step + "\n")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.errorPart)) << message.toStdString();
        // The failing step is the last status, so no later step was reported.
        EXPECT_EQ(window.statusTexts.last(), c.step);
        OperationWorkersTest::ExpectNothingLeftBehind(window);
        EXPECT_EQ(WorkFoldersLeft(), QStringList{});
        // restore runs after every case, so the next one starts from the same state.
        restore();
    }
}

TEST_F(OperationWorkersTest, FailedStepStopsTheBackupAndSaysWhy)
{
    // A wrong MySQL password lets the job reach "Creating backup" and fail there with the server's
    // "Access denied"; no preparing or restoring is needed.
    ExpectBackupFailsAt({{"refused MySQL password", [] {}, "wrong-password", "Creating backup", "Access denied"}},
                        [] {});
}

// Links to a device, which a reserved name would not refuse, planted in
// /backups at every name the archive could take, lead nowhere: the archive
// is made in the job's own folder, where only the login user can reach it
// while it exists.
TEST_F(OperationWorkersTest, ArchiveIsMadeWhereNoOtherAccountReachesIt)
{
    QDir().mkpath("/backups");
    const QDateTime now = LocalNow();
    QStringList planted;
    // Seconds -5 to 119 around now, 125 links, cover every name a backup started now could take
    // within two minutes.
    for (int second = -5; second < 120; ++second) {
        planted << "/backups/" + BackupArchiveBaseName(OwnLending, now.addSecs(second)) + ".tar.gz";
        ASSERT_TRUE(QFile::link("/dev/null", planted.last()));
    }
    // Removes the links even when an assertion ends the test early.
    const auto removeLinks = qScopeGuard([&] {
        for (const QString& link : planted)
            QFile::remove(link);
    });
    FakeMainWindow window;
    MessageBoxScript boxes;
    QStringList archives;
    window.onStatus = [&](const QString& text) {
        if (text != "Downloading backup")
            return;
        // For each .tar.gz in a work folder under /tmp, records the folder's mode and the file's
        // mode, both in octal (base 8), and the file's owner.
        for (const QString& folder : WorkFoldersLeft())
            for (const QFileInfo& file : QDir("/tmp/" + folder).entryInfoList({"*.tar.gz"}, QDir::Files))
                archives << QString("%1 %2 %3")
                                .arg(ModeOf(file.path()), 0, 8)
                                .arg(ModeOf(file.filePath()), 0, 8)
                                .arg(file.owner());
    };
    RunToEnd<TBackupDB>(OwnLending);

    ASSERT_EQ(boxes.Count(), 1);
    // The lower bound is five seconds back, matching the first planted link.
    const QString fileName = ArchiveOf(boxes.Texts()[0], OwnLending, now.addSecs(-5), LocalNow());
    // Exactly one archive, in a folder of mode 700, with mode 600, owned by the SSH login.
    EXPECT_EQ(archives, QStringList{"700 600 " + LocalServer::SSHUser()});
    ExpectRestoresByHand(LocalBackupFolder() + "/" + fileName, OwnLending);
}

// The job's folder cannot take the archive (its mode is taken away just
// before it is packed).
TEST_F(OperationWorkersTest, ArchiveThatCannotBeWrittenStopsTheBackup)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    // At "Compressing backup", mode 0500 leaves each work folder readable and enterable but not
    // writable, so the archive cannot be created in it.
    window.onStatus = [](const QString& text) {
        if (text == "Compressing backup")
            for (const QString& folder : WorkFoldersLeft())
                QProcess::execute("chmod", {"0500", "/tmp/" + folder});
    };
    RunToEnd<TBackupDB>(OwnLending);

    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_TRUE(boxes.Texts()[0].startsWith("Backup failed: Compressing backup\n")) << boxes.Texts()[0].toStdString();
    EXPECT_TRUE(boxes.Texts()[0].contains("Permission denied")) << boxes.Texts()[0].toStdString();
    ExpectNothingLeftBehind(window);
}

// The archive cannot take its name in the backup folder (a folder stands in
// its way): both copies stay, and the message says where.
TEST_F(OperationWorkersTest, ArchiveThatCannotTakeItsNameIsKeptOnBothSides)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    QString inTheWay;
    window.onStatus = [&](const QString& text) {
        if (text != "Downloading backup")
            return;
        const QStringList reserved = QDir(LocalBackupFolder()).entryList({"*.part"}, QDir::Files);
        ASSERT_EQ(reserved.size(), 1);
        // chopped(5) removes ".part", giving the name the archive is meant to take; a folder that
        // is not empty is then made at that name.
        inTheWay = LocalBackupFolder() + "/" + reserved.first().chopped(5);
        ASSERT_TRUE(QDir().mkpath(inTheWay + "/occupied"));
    };
    RunToEnd<TBackupDB>(OwnLending);

    ASSERT_FALSE(inTheWay.isEmpty());
    const QString fileName = QFileInfo(inTheWay).fileName();
    // The server's copy is kept in the SSH login's home folder under the same file name.
    const QString onServer = "/home/" + LocalServer::SSHUser() + "/" + fileName;
    // Removes the server's copy even when an assertion fails.
    const auto removeIt = qScopeGuard([&] { QFile::remove(onServer); });
    ASSERT_EQ(boxes.Count(), 1);
    const QString message = boxes.Texts()[0];
    EXPECT_TRUE(message.startsWith("The backup was downloaded, but it could not take its name " + inTheWay + ": "))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith("\nIt is kept as " + inTheWay + ".part and on the server as " + onServer + "."))
        << message.toStdString();
    ExpectRestoresByHand(inTheWay + ".part", OwnLending);
    QFile server(onServer);
    QFile local(inTheWay + ".part");
    ASSERT_TRUE(server.open(QIODevice::ReadOnly) && local.open(QIODevice::ReadOnly));
    // Both kept copies must be identical byte for byte.
    EXPECT_EQ(server.readAll(), local.readAll());
}

TEST_F(OperationWorkersServerWide, ArchiveFolderThatCannotBeMadeStopsTheBackup)
{
    // Removes /backups whether it is a file or a folder; it runs before the case, after it, and
    // again at the end.
    const auto restore = [] { QFile::remove("/backups") || QDir("/backups").removeRecursively(); };
    const auto restoreAtEnd = qScopeGuard(restore);
    restore();
    ExpectBackupFailsAt(
        {
            {"/backups is a file", [] { QFile("/backups").open(QIODevice::WriteOnly); }, LocalServer::MySQLPassword,
             "Creating remote directory", "File exists"},
        },
        restore);
}

TEST_F(OperationWorkersTest, DownloadCutHalfWayLeavesNoArchive)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    // No file of this process may grow past 1 MB meanwhile: the download
    // stops there with a write error.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // 1 << 20 is 1048576 bytes, 1 MB; the hard limit stays as it was.
    const rlimit limited{1 << 20, previous.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    Start<TBackupDB>(BigDatabase);
    const bool ended = WaitForWorkers();
    // Limit and handler are put back before the ASSERT, so a failing check cannot leave them set
    // for later tests.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ASSERT_TRUE(ended);

    // A cut download gives this one message and leaves no archive anywhere.
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to download the file."});
    EXPECT_EQ(window.statusTexts.last(), "Downloading backup");
    ExpectNothingLeftBehind(window);
}

TEST_F(OperationWorkersTest, TwoBackupsOfOneDatabaseAtOnce)
{
    FakeMainWindow window;
    MessageBoxScript boxes;
    Start<TBackupDB>("zorvsoftdb_stale");
    // Two jobs for the same database start before either ends; their archive names must still
    // differ.
    Start<TBackupDB>("zorvsoftdb_stale");
    ASSERT_TRUE(WaitForWorkers());

    ASSERT_EQ(boxes.Count(), 2);
    QStringList archives;
    for (const QString& message : boxes.Texts())
        archives << ArchiveOf(message, "zorvsoftdb_stale", LocalNow().addSecs(-120), LocalNow().addSecs(120));
    archives.sort();
    EXPECT_NE(archives[0], archives[1]);
    EXPECT_EQ(FilesIn(LocalBackupFolder()), archives);
    for (const QString& archive : archives)
        ExpectRestoresByHand(LocalBackupFolder() + "/" + archive, "zorvsoftdb_stale");
}

TEST_F(OperationWorkersTest, ConnectionRefusedShowsOnlyTheConnectionMessage)
{
    // The only message every one of the three jobs may show.
    const QStringList failed{"Error connecting to ZorvLoans server!"};
    const struct {
        QString title;
        std::function<void(const Login&)> start;
        QStringList status;
    } cases[] = {
        {"Creating Backup", [](const Login& login) { Start<TBackupDB>(OwnLending, login); }, {}},
        {"Dropping database", [](const Login& login) { Start<TDropDB>(OwnLending, login); }, failed},
        {"Truncating database", [](const Login& login) { Start<TTruncateDB>(OwnLending, login); }, failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        FakeMainWindow window;
        WaitBoxWatcher watcher;
        MessageBoxScript boxes;
        boxes.OnShow([](const MessageBoxRecord&) { EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{}); });
        Login login;
        // A wrong SSH password makes the connection fail before any job step runs.
        login.sshPassword = "not-the-password";
        c.start(login);
        ASSERT_TRUE(WaitForWorkers());

        EXPECT_EQ(boxes.Texts(), failed);
        EXPECT_EQ(watcher.shown, QStringList{c.title});
        EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
        EXPECT_EQ(window.statusTexts, c.status);
        EXPECT_EQ(window.loanListLoads, 0);
    }
    // None of the failed jobs touched the database or wrote a backup.
    EXPECT_TRUE(ServerDatabases::Exists(OwnLending));
    EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList{});
}

TEST_F(OperationWorkersTest, ExceptionInsideAJobClosesItsBoxAndIsShown)
{
    FakeMainWindow window;
    WaitBoxWatcher watcher;
    MessageBoxScript boxes;
    boxes.OnShow([](const MessageBoxRecord&) { EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{}); });
    // Throwing from the status callback at "Compressing backup" makes the job fail there: its box
    // must close, and the exception's message must be the only box shown.
    window.onStatus = [](const QString& text) {
        if (text == "Compressing backup")
            throw Exception("The status label has gone.");
    };
    RunToEnd<TBackupDB>(OwnLending);

    EXPECT_EQ(boxes.Texts(), QStringList{"The status label has gone."});
    EXPECT_EQ(watcher.shown, QStringList{"Creating Backup"});
    EXPECT_EQ(WaitBoxWatcher::Visible(), QStringList{});
    ExpectNothingLeftBehind(window);
}

TEST_F(OperationWorkersTest, NamesWithQuotesBlanksAndShellCharactersAreData)
{
    // mydumper itself cannot dump a name with a backtick; the drop can.
    const QString dumpable = "zorvsoftdb_o'ps \"x\" $(touch quorvane-injected)";
    const QString droppable = "zorvsoftdb_o'ps `x` $(touch quorvane-injected)";
    // Backticks in a name are doubled inside a backtick-quoted identifier.
    const auto quoted = [](const QString& name) { return "`" + QString(name).replace("`", "``") + "`"; };
    for (const QString& name : {dumpable, droppable})
        LocalServer::RootSql("CREATE DATABASE " + quoted(name) + "; CREATE TABLE " + quoted(name)
                             + ".branch (id INT PRIMARY KEY, description VARCHAR(255)); INSERT INTO " + quoted(name)
                             + ".branch VALUES (1, 'Odd Branch');");
    const auto cleanUp = qScopeGuard([&] {
        for (const QString& name : {dumpable, droppable})
            LocalServer::RootSql("DROP DATABASE IF EXISTS " + quoted(name));
    });
    FakeMainWindow window;
    MessageBoxScript boxes;

    RunToEnd<TBackupDB>(dumpable);
    ASSERT_EQ(boxes.Count(), 1);
    const QString fileName = ArchiveOf(boxes.Texts()[0], dumpable, LocalNow().addSecs(-120), LocalNow());
    ExpectRestoresByHand(LocalBackupFolder() + "/" + fileName, dumpable);

    // Both names are dropped; each drop reloads the loan list once, giving the count of 2 below.
    for (const QString& name : {dumpable, droppable}) {
        RunToEnd<TDropDB>(name);
        EXPECT_EQ(boxes.Texts().last(), "Database successfully dropped!");
        EXPECT_FALSE(ServerDatabases::Exists(name)) << name.toStdString();
    }
    EXPECT_EQ(window.statusTexts.last(), "Database successfully dropped!");
    EXPECT_EQ(window.loanListLoads, 2);
    EXPECT_FALSE(QFileInfo::exists("/home/" + LocalServer::SSHUser() + "/quorvane-injected"));
}

TEST_F(OperationWorkersTest, RefusedStatementIsAFailureAndChangesNothing)
{
    // The limited MySQL user may read the lending databases, not change them.
    Login limited;
    limited.dbUser = LocalServer::MySQLLimitedUser;
    limited.dbPassword = LocalServer::MySQLLimitedPassword;
    const struct {
        QString prefix;
        std::function<void()> start;
    } cases[] = {
        {"Drop failed:\n", [&] { Start<TDropDB>(OwnLending, limited); }},
        {"Truncate failed:\n", [&] { Start<TTruncateDB>(OwnLending, limited); }},
    };
    // The row count before the jobs, to show afterwards that a refused statement changed nothing.
    const int accounts = ServerDatabases::RowCount(OwnLending, "acct");
    ASSERT_GT(accounts, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        FakeMainWindow window;
        // A status from earlier, so the check below can see what this job appends.
        window.statusTexts << "before";
        MessageBoxScript boxes;
        c.start();
        ASSERT_TRUE(WaitForWorkers());

        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(c.prefix)) << boxes.Texts()[0].toStdString();
        EXPECT_TRUE(boxes.Texts()[0].contains("denied")) << boxes.Texts()[0].toStdString();
        // The status label says that this job failed, not what an earlier
        // one did.
        EXPECT_EQ(window.statusTexts, QStringList({"before", c.prefix.trimmed()}));
        EXPECT_TRUE(ServerDatabases::Exists(OwnLending));
        EXPECT_EQ(ServerDatabases::RowCount(OwnLending, "acct"), accounts);
    }
}

// A connection of a logger's own, as a worker makes one.
ConnectionSettings LoggerSettings()
{
    ConnectionSettings settings;
    settings.Server = LocalServer::Host;
    settings.mySQLUsername = LocalServer::MySQLUser;
    settings.mySQLPassword = LocalServer::MySQLPassword;
    settings.mySQLPort = LocalServer::MySQLPort;
    return settings;
}

// Returns the server's thread id of the query's connection, the value INNODB_TRX shows as
// trx_mysql_thread_id.
QString ConnectionId(TFDQuery& query)
{
    query.SQL.SetText("SELECT CONNECTION_ID()");
    query.Open();
    const QString id = query.Fields(0).AsString();
    query.Close();
    return id;
}

TEST_F(OperationWorkersTest, ActivityLogStampsOneColumnAndKeepsTheRest)
{
    CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
    // Starts from no log row for this database, so the first stamp has to create it.
    LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname = 'zorvsoftdb_logged'");
    TFDConnection connection;
    ConfigureConnection(connection, LoggerSettings());
    TFDQuery query;
    query.Connection = &connection;
    // bname is wrapped in "<>" so an empty value still shows; restored is reduced to 1 when it is
    // set.
    const auto row = [] {
        return LocalServer::RootSql(
                   "SELECT CONCAT('<', bname, '>'), IFNULL(restored, 'NULL') <> 'NULL', IFNULL(dropped, 'NULL'),"
                   " IFNULL(truncated, 'NULL') FROM Redurero.logdata"
                   " WHERE dbname = 'zorvsoftdb_logged'")
            .trimmed();
    };

    // The first stamp creates the row with restored set and bname empty.
    RestoredLogger("zorvsoftdb_logged", "", &query).Log();
    EXPECT_EQ(row(), "<>\t1\tNULL\tNULL");
    // A fixed restored value, so the next check can show that the drop stamp leaves it alone.
    LocalServer::RootSql("UPDATE Redurero.logdata SET restored = '2020-01-02 03:04:05'"
                         " WHERE dbname = 'zorvsoftdb_logged'");
    // Although given a name, the drop stamp leaves bname empty and restored as it was, and sets
    // only dropped.
    DroppedLogger("zorvsoftdb_logged", "Never Written", &query).Log();
    EXPECT_EQ(LocalServer::RootSql(
                  "SELECT CONCAT('<', bname, '>'), restored, ABS(TIMESTAMPDIFF(SECOND, dropped, NOW())) < 60,"
                  " IFNULL(truncated, 'NULL') FROM Redurero.logdata"
                  " WHERE dbname = 'zorvsoftdb_logged'")
                  .trimmed(),
              "<>\t2020-01-02 03:04:05\t1\tNULL");
}

// Two restores of a database that the log has never seen stamp it at once:
// neither finds its row, and the first one's has not landed when the second
// one writes. A transaction of the test's own holds the place of that row
// (the gap between two rows of its own) until both stamps wait for it.
TEST_F(OperationWorkersTest, ActivityLogTakesTwoFirstStampsAtOnce)
{
    CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
    const QString dbName = QStringLiteral("zorvsoftdb_ops_twice_b");
    const QString own = QStringLiteral("dbname LIKE 'zorvsoftdb\\_ops\\_twice\\_%'");
    // Rows a and c bracket b, so the FOR UPDATE below, which finds no row for b, locks the gap
    // between them under REPEATABLE READ.
    LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE " + own
                         + "; INSERT INTO Redurero.logdata (dbname)"
                           " VALUES ('zorvsoftdb_ops_twice_a'), ('zorvsoftdb_ops_twice_c')");
    const auto cleanUp = qScopeGuard([&] { LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE " + own); });
    TFDConnection holder;
    ConfigureConnection(holder, LoggerSettings());
    TFDQuery hold;
    hold.Connection = &holder;
    // Set on the session before the transaction starts, so the transaction runs at this level.
    hold.SQL.SetText("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    hold.ExecSQL();
    holder.StartTransaction();
    hold.SQL.SetText("SELECT dbname FROM Redurero.logdata WHERE dbname = :dbName FOR UPDATE");
    hold.ParamByName("dbName").SetAsString(dbName);
    hold.Open();

    struct Stamp {
        TFDConnection connection;
        TFDQuery query;
        QString id;
        QString error;
    } stamps[2];
    QStringList ids;
    for (Stamp& stamp : stamps) {
        ConfigureConnection(stamp.connection, LoggerSettings());
        stamp.query.Connection = &stamp.connection;
        // The ids are taken before the threads start, on the same connections the stamps will use.
        ids << ConnectionId(stamp.query);
    }
    std::vector<std::thread> threads;
    for (Stamp& stamp : stamps)
        threads.emplace_back([&stamp, &dbName] {
            try {
                RestoredLogger(dbName, "", &stamp.query).Log();
            } catch (const Exception& e) {
                stamp.error = e.Message();
            }
        });
    QElapsedTimer waited;
    waited.start();
    QString waiting;
    // Polls every 20 ms, for up to 60000 ms, until both stamping connections are waiting on a
    // lock.
    while (waiting != "2" && waited.elapsed() < 60000) {
        QThread::msleep(20);
        waiting = LocalServer::RootSql("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state ="
                                       " 'LOCK WAIT' AND trx_mysql_thread_id IN ("
                                       + ids.join(", ") + ")")
                      .trimmed();
    }
    // The commit releases the gap lock, and both waiting stamps go ahead.
    holder.Commit();
    for (std::thread& thread : threads)
        thread.join();

    // Checked only after the join, so the threads are joined even when the wait ran out.
    EXPECT_EQ(waiting, "2");
    for (const Stamp& stamp : stamps)
        EXPECT_EQ(stamp.error, "");
    // Both stamps must leave exactly this one row, with restored recent and nothing else set.
    EXPECT_EQ(LocalServer::RootSql("SELECT CONCAT('<', bname, '>'), ABS(TIMESTAMPDIFF(SECOND, restored, NOW())) < 60,"
                                   " IFNULL(dropped, 'NULL'), IFNULL(truncated, 'NULL') FROM Redurero.logdata"
                                   " WHERE dbname = '"
                                   + dbName + "'")
                  .trimmed(),
              "<>\t1\tNULL\tNULL");
}

}
