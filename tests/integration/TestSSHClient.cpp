#include "support/LocalServer.h"
#include "support/TestEnvironment.h"

#include "gui/Dialogs.h"
#include "platform/Resources.h"
#include "ssh/KnownHosts.h"
#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The second login user of tests/server/start, allowed sudo.
const QString QuotingUser = QStringLiteral("tegvquote");
const QString QuotingPassword = QStringLiteral(R"(it's a $ecret "\n")");

QStringList Pieces(SSHClient& client, const QString& command)
{
    QStringList pieces;
    client.ExecuteCommand(command, [&pieces](const QString& piece) { pieces << piece; });
    return pieces;
}

QString Output(SSHClient& client, const QString& command)
{
    QString output;
    EXPECT_TRUE(client.ExecuteCommandWithOutput(command, output).started) << command.toStdString();
    return output;
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t ModeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A connected client for the test server's login user and a folder of that
// user's own on the server (which is this machine) for transfers.
class SSHClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        ASSERT_TRUE(client.Connect());
        remoteDir = Output(client, "mktemp -d /tmp/quorvane-ssh-test.XXXXXX");
        ASSERT_TRUE(remoteDir.startsWith("/tmp/quorvane-ssh-test.")) << remoteDir.toStdString();
        localDir = TestEnvironment::Root() + "/transfers";
        ASSERT_TRUE(QDir().mkpath(localDir));
    }

    void TearDown() override
    {
        if (!remoteDir.isEmpty())
            Output(client, "rm -rf " + ShellQuote(remoteDir));
    }

    SSHClient client{LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser, LocalServer::SSHPassword};
    QString remoteDir;
    QString localDir;
};

TEST(SSHClientConnect, LoginAcceptedOrRefused)
{
    LocalServer::RequireRunning();
    struct Case {
        QString host;
        QString password;
        bool connects;
    };
    const Case cases[] = {
        {LocalServer::Host, LocalServer::SSHPassword, true},
        {LocalServer::Host, "wrong-password", false},
        {"localhost", LocalServer::SSHPassword, false},   // names are never looked up
        {"", LocalServer::SSHPassword, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " / " + c.password.toStdString());
        SSHClient client(c.host, LocalServer::SSHPort, LocalServer::SSHUser, c.password);
        EXPECT_EQ(client.Connect(), c.connects);
        EXPECT_EQ(client.GetSession() != nullptr, c.connects);
    }
}

TEST(SSHClientConnect, WithoutSessionEveryOperationFails)
{
    MessageBoxScript boxes;
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser, "wrong-password");
    ASSERT_FALSE(client.Connect());

    EXPECT_EQ(Pieces(client, "echo hi"), QStringList{"Session not initialized"});
    QString output = "untouched";
    const CommandOutcome outcome = client.ExecuteCommandWithOutput("echo hi", output);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_EQ(output, "untouched");
    QString dateTime = "untouched", zone = "untouched";
    EXPECT_FALSE(client.GetServerDateTime(dateTime, zone));
    EXPECT_EQ(dateTime + zone, "untoucheduntouched");
    EXPECT_FALSE(client.UploadFile("/etc/hostname", "/tmp/never"));
    EXPECT_FALSE(client.DownloadFile("/etc/hostname", TestEnvironment::Root() + "/never"));
    EXPECT_FALSE(QFile::exists(TestEnvironment::Root() + "/never"));
    EXPECT_FALSE(client.UploadResourceFile("progress_monitoringv2", "/tmp/never"));
    EXPECT_EQ(boxes.Texts(), QStringList{"Invalid session"});
}

TEST_F(SSHClientTest, SecondConnectEndsTheFirstSession)
{
    // The shell's parent is the server's process for this connection.
    const QString firstSession = Output(client, "echo $PPID");
    ASSERT_TRUE(client.Connect());
    EXPECT_NE(Output(client, "echo $PPID"), firstSession);
    EXPECT_EQ(
        Output(client, "timeout 60 sh -c 'while [ -d /proc/" + firstSession + " ]; do sleep 0.1; done' && echo gone"),
        "gone");
    client.Disconnect();
    EXPECT_EQ(client.GetSession(), nullptr);
    EXPECT_EQ(Pieces(client, "echo hi"), QStringList{"Session not initialized"});
    ASSERT_TRUE(client.Connect());
}

TEST_F(SSHClientTest, OutputArrivesInPiecesOfAtMost1023Bytes)
{
    const QStringList pieces = Pieces(client, "yes 'line of text' | head -c 3000");
    EXPECT_GE(pieces.size(), 3);
    for (const QString& piece : pieces)
        EXPECT_LE(piece.toUtf8().size(), 1023);
    EXPECT_EQ(pieces.join(QString()), QString("line of text\n").repeated(231).left(3000));
}

TEST_F(SSHClientTest, ZeroByteEndsThePiecesText)
{
    EXPECT_EQ(Pieces(client, R"(printf 'abc\0def')"), QStringList{"abc"});
}

TEST_F(SSHClientTest, NoOutputCallsNothing)
{
    EXPECT_TRUE(Pieces(client, "true").isEmpty());
    QString output = "untouched";
    EXPECT_TRUE(client.ExecuteCommandWithOutput("true", output).Succeeded());
    EXPECT_EQ(output, "");
}

TEST_F(SSHClientTest, WholeOutputIsTrimmedOfBlanksAndControls)
{
    EXPECT_EQ(Output(client, R"(printf '  \t\001 two  words \r\n')"), "two  words");
    const QString large = Output(client, "seq 1 20000");
    EXPECT_TRUE(large.startsWith("1\n2\n")) << large.left(20).toStdString();
    EXPECT_TRUE(large.endsWith("\n20000"));
}

TEST_F(SSHClientTest, ExitStatusAndErrorOutputAreKept)
{
    QStringList pieces;
    CommandOutcome outcome =
        client.ExecuteCommand("echo out; echo err >&2; exit 3", [&pieces](const QString& piece) { pieces << piece; });
    EXPECT_EQ(pieces, QStringList{"out\n"});
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.errorOutput, "err\n");

    QString output;
    outcome = client.ExecuteCommandWithOutput("echo fine", output);
    EXPECT_EQ(output, "fine");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.errorOutput, "");

    EXPECT_EQ(client.ExecuteCommandWithOutput("kill -9 $$", output).exitStatus, -1);
}

TEST_F(SSHClientTest, LargeErrorOutputDoesNotStallStandardOutput)
{
    // Far more than the channel's 2 MiB window on each stream, interleaved.
    const QString command = "for i in 1 2 3 4 5; do head -c 1000000 /dev/zero | tr '\\0' e >&2; "
                            "head -c 1000000 /dev/zero | tr '\\0' o; done; echo; exit 7";
    qsizetype outputBytes = 0;
    const CommandOutcome outcome =
        client.ExecuteCommand(command, [&outputBytes](const QString& piece) { outputBytes += piece.size(); });
    EXPECT_EQ(outputBytes, 5000001);
    EXPECT_EQ(outcome.exitStatus, 7);
    EXPECT_EQ(outcome.errorOutput, QString(5000000, 'e'));
}

TEST_F(SSHClientTest, RootCommandFeedsThePassword)
{
    QString output;
    EXPECT_TRUE(client.ExecuteRootCommandWithOutput("id -u", output).Succeeded());
    EXPECT_EQ(output, "0");

    SSHClient wrong(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser, LocalServer::SSHPassword);
    ASSERT_TRUE(wrong.Connect());
    const CommandOutcome outcome =
        wrong.ExecuteCommandWithOutput(SudoCommand("id -u"), output, SudoInput("wrong-password"));
    EXPECT_EQ(output, "");
    EXPECT_NE(outcome.exitStatus, 0);
    EXPECT_FALSE(outcome.errorOutput.isEmpty());
}

TEST(SSHClientSudo, PasswordWithQuoteBlankAndDollarReachesSudo)
{
    LocalServer::RequireRunning();
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, QuotingUser, QuotingPassword);
    ASSERT_TRUE(client.Connect()) << "tests/server/start creates " << QuotingUser.toStdString();
    QString output;
    const CommandOutcome outcome = client.ExecuteRootCommandWithOutput("id -un", output);
    EXPECT_EQ(output, "root") << outcome.errorOutput.toStdString();
    EXPECT_EQ(outcome.exitStatus, 0);
}

TEST_F(SSHClientTest, EmptyFileRoundTrip)
{
    const QString local = localDir + "/empty";
    const QString remote = remoteDir + "/empty";
    WriteFile(local, {});
    ASSERT_TRUE(client.UploadFile(local, remote));
    EXPECT_EQ(QFileInfo(remote).size(), 0);
    EXPECT_EQ(ModeOf(remote), 0600u);

    const QString back = localDir + "/empty.back";
    ASSERT_TRUE(client.DownloadFile(remote, back));
    EXPECT_TRUE(QFileInfo::exists(back));
    EXPECT_EQ(QFileInfo(back).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(remote));
}

TEST_F(SSHClientTest, LargeFileRoundTripIsByteForByte)
{
    const QByteArray bytes = RandomBytes(10 * 1024 * 1024 + 1);
    const QString local = localDir + "/large";
    const QString remote = remoteDir + "/large";
    WriteFile(local, bytes);
    ASSERT_TRUE(client.UploadFile(local, remote));
    EXPECT_EQ(ReadFile(remote), bytes);

    const QString back = localDir + "/large.back";
    WriteFile(back, "older and longer contents than nothing");
    ASSERT_TRUE(client.DownloadFile(remote, back));
    EXPECT_EQ(ReadFile(back), bytes);
    EXPECT_FALSE(QFileInfo::exists(remote));
}

TEST_F(SSHClientTest, FailedDownloadKeepsTheServersCopy)
{
    const QString remote = remoteDir + "/kept";
    Output(client, "head -c 300000 /dev/urandom > " + ShellQuote(remote));
    const QByteArray before = ReadFile(remote);
    ASSERT_EQ(before.size(), 300000);

    EXPECT_FALSE(client.DownloadFile(remote, localDir + "/no-such-folder/file"));
    EXPECT_FALSE(client.DownloadFile(remote, "/dev/full"));   // a disk that is full
    EXPECT_FALSE(client.DownloadFile(remoteDir + "/missing", localDir + "/missing"));
    EXPECT_FALSE(QFileInfo::exists(localDir + "/missing"));
    EXPECT_EQ(ReadFile(remote), before);
}

TEST_F(SSHClientTest, UploadIntoExistingFileKeepsItsMode)
{
    const QString remote = remoteDir + "/existing";
    Output(client,
           "printf 'a much longer old content' > " + ShellQuote(remote) + " && chmod 640 " + ShellQuote(remote));
    const QString local = localDir + "/new";
    WriteFile(local, "new");
    ASSERT_TRUE(client.UploadFile(local, remote));
    EXPECT_EQ(ReadFile(remote), "new");
    EXPECT_EQ(ModeOf(remote), 0640u);

    EXPECT_FALSE(client.UploadFile(localDir + "/missing", remote));
    EXPECT_EQ(ReadFile(remote), "");   // emptied before the local file was found missing
}

TEST_F(SSHClientTest, UploadResourceFileInstallsOnlyWhereNothingIs)
{
    MessageBoxScript boxes;
    const QString target = remoteDir + "/script.sh";
    ASSERT_TRUE(client.UploadResourceFile("progress_monitoringv2", target));
    EXPECT_EQ(ReadFile(target), FindResourceData("progress_monitoringv2"));
    EXPECT_EQ(ModeOf(target), 0600u);

    WriteFile(target, "installed earlier");
    EXPECT_FALSE(client.UploadResourceFile("progress_monitoringv2", target));
    EXPECT_EQ(ReadFile(target), "installed earlier");

    EXPECT_FALSE(client.UploadResourceFile("no_such_resource", remoteDir + "/other"));
    EXPECT_FALSE(QFileInfo::exists(remoteDir + "/other"));
    EXPECT_EQ(boxes.Texts(), QStringList{"Resource not found: no_such_resource"});
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("temp_resource_file.dat")));
}

TEST_F(SSHClientTest, ServerDateComesBackWholeWithUnknownZone)
{
    QString dateTime, zone;
    ASSERT_TRUE(client.GetServerDateTime(dateTime, zone));
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+ [+-]\d{4}$)").match(dateTime).hasMatch())
        << dateTime.toStdString();
    EXPECT_EQ(zone, "Unknown");
}

// A key of another server, in the known-hosts line format.
QString ForeignHostKey()
{
    const QString keyFile = TestEnvironment::Root() + "/foreign_key";
    QFile::remove(keyFile);
    QFile::remove(keyFile + ".pub");
    QProcess keygen;
    keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", keyFile});
    EXPECT_TRUE(keygen.waitForFinished(60000) && keygen.exitCode() == 0);
    const QStringList fields = QString::fromUtf8(ReadFile(keyFile + ".pub")).split(' ');
    return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QString();
}

TEST(SSHClientHostKey, FirstKeyIsRecordedAndAChangedKeyIsRefused)
{
    LocalServer::RequireRunning();
    const QString knownHosts = KnownHosts::FilePath();
    QFile::remove(knownHosts);
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser, LocalServer::SSHPassword);

    ASSERT_TRUE(client.Connect());
    const QString recorded = QString::fromUtf8(ReadFile(knownHosts));
    EXPECT_TRUE(recorded.startsWith(LocalServer::Host + " ssh-")) << recorded.toStdString();
    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(QString::fromUtf8(ReadFile(knownHosts)), recorded);

    WriteFile(knownHosts, (LocalServer::Host + ' ' + ForeignHostKey() + '\n').toUtf8());
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSession(), nullptr);
    QFile::remove(knownHosts);
}

TEST(SSHClientTimeOut, SilentServerEndsTheHandshake)
{
    // Accepts connections (the kernel does) but never speaks SSH.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SSHClient client(LocalServer::Host, silent.serverPort(), LocalServer::SSHUser, LocalServer::SSHPassword);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSession(), nullptr);
}

}
