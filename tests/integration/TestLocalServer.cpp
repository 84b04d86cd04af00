// Proves the local test server with the stock clients: what the program will
// do over SSH and MySQL must work by hand first.

#include "support/LocalServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

// Outcome of one external run. exitCode stays -1 unless the program ended normally within the
// wait, so a crash or a hang reads as a failure.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the program and hands it all of input. It then closes standard input, so a program that
// reads to the end does not wait forever. Output is read even after a timed-out wait. Both streams
// are trimmed, so a one-line answer equals its text without the newline.
Result RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    Result result;
    if (process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return result;
}

// Secrets never go into a command line: a file only its owner may read,
// removed with this object.
class SecretFile {
public:
    // The file stays open and on disk for the object's lifetime. flush puts the contents on disk
    // before the path goes to another program.
    explicit SecretFile(const QString& contents)
    {
        // QTemporaryFile makes its file with mode 0600.
        EXPECT_TRUE(file.open());
        file.write(contents.toUtf8());
        file.flush();
    }
    QString Path() const { return file.fileName(); }

private:
    QTemporaryFile file;
};

// Host keys are neither checked nor recorded, logging is quiet and password is the only method
// tried. The login therefore rests on sshpass's password alone.
QStringList SshOptions()
{
    return {"-o", "StrictHostKeyChecking=no",          "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
            "-o", "PreferredAuthentications=password", "-o", "PubkeyAuthentication=no"};
}

// Runs a shell command as the login user over SSH with its password; input is
// the command's standard input (a sudo password line, for one).
Result Ssh(const QString& command, const QByteArray& input = {})
{
    // The file lives until RunProgram returns, which covers the whole ssh run.
    const SecretFile password(LocalServer::SSHPassword + "\n");
    return RunProgram("sshpass",
                      QStringList{"-f", password.Path(), "ssh"} + SshOptions()
                          + QStringList{"-p", QString::number(LocalServer::SSHPort),
                                        LocalServer::SSHUser() + "@" + LocalServer::Host, command},
                      input);
}

// The login user's sudo password line, for a command that runs sudo -S.
QByteArray SudoLine()
{
    // One line per sudo -S prompt: a command that runs sudo n times needs n lines, as the
    // repeated(4) in the clock test shows.
    return (LocalServer::SSHPassword + "\n").toUtf8();
}

// A MySQL option file's text with the user and password.
QString MySQLOptions(const QString& user, const QString& password)
{
    return "[client]\nuser=" + user + "\npassword=" + password + "\n";
}

// --defaults-file must come first on the client's command line to be honoured. -N -B print bare
// tab-separated rows without headings, so a single value comes back as just its text.
Result Mysql(const QString& user, const QString& password, const QStringList& connection, const QString& sql)
{
    const SecretFile options(MySQLOptions(user, password));
    return RunProgram("mariadb", QStringList{"--defaults-file=" + options.Path()} + connection
                                     + QStringList{"-N", "-B", "-e", sql});
}

Result MysqlTcp(const QString& user, const QString& password, const QString& sql)
{
    return Mysql(user, password, {"-h", LocalServer::Host, "-P", QString::number(LocalServer::MySQLPort)}, sql);
}

// A root command on the server whose MySQL credentials it reads from its
// standard input, after the sudo password line, into an option file of its
// own that only root can read and that goes with it.
Result SshWithMySQLOptions(const QString& command)
{
    // umask 077 leaves the folder and my.cnf to root alone. cat takes whatever sudo left on
    // standard input after the password line. status keeps the command's own exit code across the
    // cleanup.
    const QString withOptions = "umask 077; work=$(mktemp -d); cat > \"$work/my.cnf\"; " + command
                                + "; status=$?; rm -rf \"$work\"; exit $status";
    // The script sits inside single quotes, so command must contain none. -p '' keeps sudo's
    // prompt out of the error output.
    return Ssh("sudo -S -p '' sh -c '" + withOptions + "'",
               SudoLine() + MySQLOptions(LocalServer::MySQLUser, LocalServer::MySQLPassword).toUtf8());
}

class TestLocalServer : public ::testing::Test {
protected:
    void SetUp() override { LocalServer::RequireRunning(); }
};

// Reset, which puts the whole server back: alone.
class LocalServerServerWide : public TestLocalServer { };

TEST_F(TestLocalServer, SshLoginRunsCommandsAndSudoNeedsTheOwnPasswordEveryTime)
{
    const Result plain = Ssh("whoami");
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_EQ(plain.out, LocalServer::SSHUser());

    // Without -p '' sudo prints its default prompt on standard error, which proves it really
    // asked.
    const Result root = Ssh("sudo -S whoami", SudoLine());
    ASSERT_EQ(root.exitCode, 0) << root.err.toStdString();
    EXPECT_EQ(root.out, "root");
    EXPECT_TRUE(root.err.contains("[sudo] password for " + LocalServer::SSHUser())) << root.err.toStdString();

    // No cached sudo ticket: a wrong password right after a right one fails.
    const Result wrong = Ssh("sudo -S -p '' true && sudo -S -p '' whoami", SudoLine() + "wrong\n");
    // && runs the second sudo only after the first one succeeded. A failure here therefore comes
    // from the wrong second line.
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_FALSE(wrong.out.contains("root"));
}

TEST_F(TestLocalServer, SftpSubsystemMovesFiles)
{
    const QString local = QDir::current().absoluteFilePath("upload.txt");
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("payload\n");
    file.close();

    const SecretFile password(LocalServer::SSHPassword + "\n");
    QProcess sftp;
    // -b - reads sftp commands from standard input. Batch mode otherwise turns password login off,
    // so BatchMode=no lets sshpass answer.
    sftp.start("sshpass", QStringList{"-f", password.Path(), "sftp", "-o", "BatchMode=no"} + SshOptions()
                              + QStringList{"-b", "-", "-P", QString::number(LocalServer::SSHPort),
                                            LocalServer::SSHUser() + "@" + LocalServer::Host});
    sftp.write(("put " + local + " /tmp/zorv-ls-sftp-probe.txt\n").toUtf8());
    sftp.closeWriteChannel();
    ASSERT_TRUE(sftp.waitForFinished(120000));
    ASSERT_EQ(sftp.exitCode(), 0) << sftp.readAllStandardError().toStdString();

    // The server is this machine, so the uploaded file is read straight from the local /tmp.
    QFile landed("/tmp/zorv-ls-sftp-probe.txt");
    ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
    EXPECT_EQ(landed.readAll(), "payload\n");
    landed.remove();
}

TEST_F(TestLocalServer, MysqlUserLogsInOverTcpAndSocket)
{
    const Result tcp = MysqlTcp(LocalServer::MySQLUser, LocalServer::MySQLPassword, "SELECT CURRENT_USER()");
    ASSERT_EQ(tcp.exitCode, 0) << tcp.err.toStdString();
    EXPECT_EQ(tcp.out, LocalServer::MySQLUser + "@127.0.0.1");

    const Result socket = Mysql(LocalServer::MySQLUser, LocalServer::MySQLPassword, {"-S", LocalServer::MySQLSocket},
                                "SELECT CURRENT_USER()");
    ASSERT_EQ(socket.exitCode, 0) << socket.err.toStdString();
    EXPECT_EQ(socket.out, LocalServer::MySQLUser + "@localhost");

    const Result wrong = MysqlTcp(LocalServer::MySQLUser, "not-the-password", "SELECT 1");
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.err.contains("Access denied")) << wrong.err.toStdString();
}

TEST_F(TestLocalServer, LimitedUserReadsButCannotCreateDatabases)
{
    const Result read = MysqlTcp(LocalServer::MySQLLimitedUser, LocalServer::MySQLLimitedPassword,
                                 "SELECT description FROM zorvsoftdb_fresh.branch WHERE id = 1");
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    EXPECT_EQ(read.out, "Tagum Branch");

    const Result create = MysqlTcp(LocalServer::MySQLLimitedUser, LocalServer::MySQLLimitedPassword,
                                   "CREATE DATABASE IF NOT EXISTS `Redurero`");
    EXPECT_NE(create.exitCode, 0);
    // A non-zero exit alone could be any error; the Access denied text pins it to the missing
    // privilege.
    EXPECT_TRUE(create.err.contains("Access denied")) << create.err.toStdString();
}

TEST_F(TestLocalServer, ClockStandInsRecordSudoCallsAndLeaveTheClockAlone)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // The commands are joined by ; so each one runs whatever the last did. Each sudo takes one of
    // the four password lines in order.
    const Result set = Ssh("sudo -S -p '' timedatectl set-timezone Asia/Manila; "
                           "sudo -S -p '' date --set=\"2001-02-03 04:05:06\"; "
                           "sudo -S -p '' hwclock --systohc --utc; sudo -S -p '' date +%Y",
                           SudoLine().repeated(4));
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();

    // Reading the date still reaches the real date command.
    EXPECT_EQ(set.out, QString::number(QDate::currentDate().year()));
    // The record holds arguments after the shell removed the quotes, hence date --set=2001-02-03
    // 04:05:06 without them.
    EXPECT_EQ(LocalServer::ClockCalls(),
              QStringList({"timedatectl set-timezone Asia/Manila", "date --set=2001-02-03 04:05:06",
                           "hwclock --systohc --utc", "date +%Y"}));
    EXPECT_GE(QDateTime::currentDateTimeUtc(), before);
    // Had date --set reached the real clock, the year would read 2001.
    EXPECT_GT(QDate::currentDate().year(), 2001);
}

TEST_F(TestLocalServer, MydumperDumpLoadsBackIntoAFreshSchema)
{
    // $work is expanded by the remote sh, so the credentials point at the root-only option file
    // made for each command.
    const QString credentials = "--defaults-file=\"$work/my.cnf\"";
    const QString dumpFolder = QStringLiteral("/tmp/zorvsoftdb_ls_dump");
    // A dump folder or copy left from an earlier run is cleared first.
    QDir(dumpFolder).removeRecursively();
    LocalServer::RootSql("DROP DATABASE IF EXISTS zorvsoftdb_ls_copy");
    // Without the global read lock, which would hold up the other tests'
    // statements: nobody writes the fixture.
    const Result dump =
        SshWithMySQLOptions("mydumper " + credentials + " --no-locks -B zorvsoftdb_fresh -o " + dumpFolder);
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    // The dump folder is on this machine too, so its metadata file is checked locally as the sign
    // of a finished dump.
    ASSERT_TRUE(QFile::exists(dumpFolder + "/metadata"));

    LocalServer::RootSql("CREATE DATABASE zorvsoftdb_ls_copy");
    // -s names the source schema in the dump, so the tables land in the copy rather than back in
    // zorvsoftdb_fresh.
    const Result load = SshWithMySQLOptions("myloader " + credentials + " -s zorvsoftdb_fresh -B zorvsoftdb_ls_copy"
                                            + " --directory=" + dumpFolder);
    EXPECT_EQ(load.exitCode, 0) << load.err.toStdString();

    // The count, total and largest value of one ledger table compare content cheaply. The table
    // lists then show that every table was made.
    const QString count = "SELECT COUNT(*), SUM(trx_debit), MAX(trx_ref) FROM %1.trx_ledger";
    EXPECT_EQ(LocalServer::RootSql(count.arg("zorvsoftdb_ls_copy")),
              LocalServer::RootSql(count.arg("zorvsoftdb_fresh")));
    EXPECT_EQ(LocalServer::RootSql("SHOW TABLES FROM zorvsoftdb_ls_copy"),
              LocalServer::RootSql("SHOW TABLES FROM zorvsoftdb_fresh"));

    LocalServer::RootSql("DROP DATABASE zorvsoftdb_ls_copy");
    QDir(dumpFolder).removeRecursively();
}

TEST_F(LocalServerServerWide, ResetRestoresFixturesAndClearsServerFolders)
{
    // Each change is one that reset must undo: a fixture dropped, plus an extra schema and
    // Redurero added.
    LocalServer::RootSql("DROP DATABASE zorvsoftdb_stale; CREATE DATABASE zorvsoftdb_extra;"
                         "CREATE DATABASE IF NOT EXISTS Redurero");
    ASSERT_TRUE(QDir().mkpath("/backups/leftover"));
    ASSERT_TRUE(QDir().mkpath("/tmp/zorvsoftdb_leftover"));
    // Turning NTP off is a recorded clock call, so an empty ClockCalls after reset shows the
    // record was cleared.
    ASSERT_EQ(Ssh("sudo -S -p '' timedatectl set-ntp false", SudoLine()).exitCode, 0);

    ASSERT_EQ(LocalServer::RunScript("reset"), 0);

    // zorvsoftdb_stale must be back, and neither zorvsoftdb_extra nor Redurero may remain.
    EXPECT_EQ(LocalServer::RootSql("SELECT GROUP_CONCAT(schema_name ORDER BY schema_name) "
                                   "FROM information_schema.schemata "
                                   "WHERE schema_name LIKE 'zorv%' OR schema_name = 'Redurero'")
                  .trimmed(),
              "zorvposdb_cafe,zorvposdb_store,zorvsoftdb_broken,zorvsoftdb_empty,"
              "zorvsoftdb_fresh,zorvsoftdb_nobranch,zorvsoftdb_stale");
    EXPECT_FALSE(QFile::exists("/backups"));
    EXPECT_FALSE(QFile::exists("/tmp/zorvsoftdb_leftover"));
    EXPECT_TRUE(LocalServer::ClockCalls().isEmpty());
}

}
