/*
 * Exercises SSHClient against the local test server, which runs on this machine. It covers login,
 * commands, root commands through sudo, timeouts, thread stops, file transfers, resource installs,
 * the server date and known-hosts handling. SSHClientTest connects a client and makes a private
 * remote temporary folder; TearDown removes it over a fresh connection. Because the server is
 * local, remote files are written and checked with ordinary local file access. MessageBoxScript
 * captures the message boxes the client would show. RunEverywhere drives several connections at
 * once under a watchdog.
 */
#include "support/LocalServer.h"
#include "support/TestEnvironment.h"

#include "gui/Dialogs.h"
#include "platform/Resources.h"
#include "ssh/KnownHosts.h"
#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"

#include "platform/Thread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

// Collects each piece the callback gets, in order. The outcome is dropped, so only what the
// callback saw is tested.
QStringList Pieces(SSHClient& client, const QString& command)
{
    QStringList pieces;
    client.ExecuteCommand(command, [&pieces](const QString& piece) { pieces << piece; });
    return pieces;
}

// Fails the test, naming the command, when the command could not be started. The output is
// returned either way.
QString Output(SSHClient& client, const QString& command)
{
    QString output;
    EXPECT_TRUE(client.ExecuteCommandWithOutput(command, output).started) << command.toStdString();
    return output;
}

// One bounded(256) call per byte from the shared generator, so every value from 0 to 255 can
// occur, zero included.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// An ASSERT in a void helper ends only the helper, not the test. Later checks then see the failure
// as wrong contents.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A marker in place of the contents lets a missing file compare unequal to any real one, the
    // empty file included.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

mode_t ModeOf(const QString& path)
{
    struct stat status { };
    // Only the permission bits are kept, so 0600 compares directly; a failed stat gives 0.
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
        // mktemp -d makes the folder as the login user with mode 0700. The prefix check catches an
        // error text returned in place of a path.
        remoteDir = Output(client, "mktemp -d /tmp/quorvane-ssh-test.XXXXXX");
        ASSERT_TRUE(remoteDir.startsWith("/tmp/quorvane-ssh-test.")) << remoteDir.toStdString();
        localDir = TestEnvironment::Root() + "/transfers";
        ASSERT_TRUE(QDir().mkpath(localDir));
    }

    // On a connection of its own: a test may have broken its client's off.
    void TearDown() override
    {
        SSHClient cleaner(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
        // An empty remoteDir, left by a SetUp that failed early, removes nothing.
        if (!remoteDir.isEmpty() && cleaner.Connect())
            Output(cleaner, "rm -rf " + ShellQuote(remoteDir));
    }

    SSHClient client{LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword};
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
        SSHClient client(c.host, LocalServer::SSHPort, LocalServer::SSHUser(), c.password);
        EXPECT_EQ(client.Connect(), c.connects);
        // A refusal must also leave no session behind.
        EXPECT_EQ(client.GetSession() != nullptr, c.connects);
    }
}

TEST(SSHClientConnect, WithoutSessionEveryOperationFails)
{
    // Captures the boxes instead of showing them. Across all the failing calls below, exactly one
    // box is shown.
    MessageBoxScript boxes;
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), "wrong-password");
    ASSERT_FALSE(client.Connect());

    EXPECT_EQ(Pieces(client, "echo hi"), QStringList{"Session not initialized"});
    // The outputs are preset so the test can prove a failing call leaves them untouched.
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
    // A different $PPID shows that the second Connect opened a new server process.
    EXPECT_NE(Output(client, "echo $PPID"), firstSession);
    // Polls /proc for up to 60 s until the first session's process is gone. That proves the old
    // session was closed on the server.
    EXPECT_EQ(
        Output(client, "timeout 60 sh -c 'while [ -d /proc/" + firstSession + " ]; do sleep 0.1; done' && echo gone"),
        "gone");
    client.Disconnect();
    // After Disconnect the session is null, and commands fail with the same text as before any
    // Connect.
    EXPECT_EQ(client.GetSession(), nullptr);
    EXPECT_EQ(Pieces(client, "echo hi"), QStringList{"Session not initialized"});
    ASSERT_TRUE(client.Connect());
}

TEST_F(SSHClientTest, OutputArrivesInPiecesOfAtMost1023Bytes)
{
    // 231 lines of 13 bytes are 3003 bytes, cut to 3000. They come back in at least three pieces
    // of at most 1023 bytes, and joined they equal the input.
    const QStringList pieces = Pieces(client, "yes 'line of text' | head -c 3000");
    EXPECT_GE(pieces.size(), 3);
    for (const QString& piece : pieces)
        EXPECT_LE(piece.toUtf8().size(), 1023);
    EXPECT_EQ(pieces.join(QString()), QString("line of text\n").repeated(231).left(3000));
}

TEST_F(SSHClientTest, ZeroByteEndsThePiecesText)
{
    // A piece is taken as text ending at its first zero byte, so def is lost.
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
    // Leading blanks, the tab, the control byte and the closing \r\n go; the double space inside
    // stays.
    EXPECT_EQ(Output(client, R"(printf '  \t\001 two  words \r\n')"), "two  words");
    // Trimming touches only the ends, so the inner newlines of a large output survive.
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

    // A shell killed by a signal has no exit status, so -1 is reported.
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
    // Five million o's plus echo's newline arrive through the callback. errorOutput holds all five
    // million e's, so neither stream stalled while the other filled its window.
    EXPECT_EQ(outputBytes, 5000001);
    EXPECT_EQ(outcome.exitStatus, 7);
    EXPECT_EQ(outcome.errorOutput, QString(5000000, 'e'));
}

TEST_F(SSHClientTest, RootCommandFeedsThePassword)
{
    QString output;
    // The root call supplies the password itself; id -u printing 0 shows the command ran as root.
    EXPECT_TRUE(client.ExecuteRootCommandWithOutput("id -u", output).Succeeded());
    EXPECT_EQ(output, "0");

    SSHClient wrong(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
    ASSERT_TRUE(wrong.Connect());
    // Builds the same call by hand with a wrong password. sudo refuses, leaving no output, a
    // failed status and an error message.
    const CommandOutcome outcome =
        wrong.ExecuteCommandWithOutput(SudoCommand("id -u"), output, SudoInput("wrong-password"));
    EXPECT_EQ(output, "");
    EXPECT_NE(outcome.exitStatus, 0);
    EXPECT_FALSE(outcome.errorOutput.isEmpty());
}

// The MySQL credentials of a root command reach mysql on its standard input,
// after sudo's password line, as an option file.
QByteArray MySQLOptionInput()
{
    return ("[client]\nuser=" + LocalServer::MySQLUser + "\npassword=" + LocalServer::MySQLPassword + "\n").toUtf8();
}

// While a slow root command runs, the whole process list of the server (this
// machine) holds no password; the command's output and exit status come
// back as they are. Passwords with quotes, blanks, "$", a backslash and a
// leading "-" reach sudo intact.
TEST(SSHClientSudo, PasswordsStayOutOfTheProcessList)
{
    LocalServer::RequireRunning();
    // (The demo login's password is also its name, which sshd shows in its
    // process titles: these two logins with awkward passwords stand for it.)
    for (const LocalServer::SSHLogin& c : {LocalServer::QuotingLogin(), LocalServer::DashLogin()}) {
        SCOPED_TRACE(c.user.toStdString());
        SSHClient client(LocalServer::Host, LocalServer::SSHPort, c.user, c.password);
        ASSERT_TRUE(client.Connect()) << c.user.toStdString();
        // The random number makes a marker that only this run's query carries, so finding it in ps
        // proves the command is running.
        const QString marker = "SLEEP(2.5" + QString::number(QRandomGenerator::global()->bounded(1000000)) + ")";
        QString output;
        std::future<CommandOutcome> running = std::async(std::launch::async, [&] {
            return client.ExecuteRootCommandWithOutput("mysql --defaults-extra-file=/dev/stdin -N -e 'SELECT " + marker
                                                           + ", CURRENT_USER()'; id -un; exit 3",
                                                       output, MySQLOptionInput());
        });
        QString processes;
        // Polls ps every 50 ms until the marker shows or the command ends. processes keeps the
        // last snapshot taken.
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            QProcess ps;
            ps.start("ps", {"-eo", "args"});
            ps.waitForFinished(60000);
            processes = QString::fromUtf8(ps.readAllStandardOutput());
            if (processes.contains(marker))
                break;
        }
        EXPECT_TRUE(processes.contains(marker)) << "the command was never seen running";
        // This is how sudo appears while it runs. -k drops any cached ticket, -S reads the
        // password from standard input, and the empty -p prompt shows as two spaces.
        EXPECT_TRUE(processes.contains("sudo -k -S -p  sh -c")) << processes.toStdString();
        EXPECT_FALSE(processes.contains("$ecret")) << processes.toStdString();
        EXPECT_FALSE(processes.contains(LocalServer::MySQLPassword)) << processes.toStdString();

        const CommandOutcome outcome = running.get();
        EXPECT_EQ(outcome.exitStatus, 3) << outcome.errorOutput.toStdString();
        // The query's tab-separated row comes first, then id -un's root. exit 3 comes back as is,
        // and standard error stays empty.
        EXPECT_EQ(output, "0\t" + LocalServer::MySQLUser + "@localhost\nroot");
        EXPECT_EQ(outcome.errorOutput, "");
    }
}

// Every sudo in the line runs as root without asking again, as a line that
// makes a folder and opens it up does.
TEST_F(SSHClientTest, ChainedRootCommandsAllRun)
{
    const QString folder = remoteDir + "/root-made";
    QString output;
    // The inner sudo calls run under a root shell, so they ask for nothing. stat then shows the
    // folder owned by root with mode 777.
    const CommandOutcome outcome =
        client.ExecuteRootCommandWithOutput("sudo mkdir -p " + ShellQuote(folder) + " && sudo chmod -R 777 "
                                                + ShellQuote(folder) + " && stat -c '%U %a' " + ShellQuote(folder),
                                            output);
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.errorOutput.toStdString();
    EXPECT_EQ(output, "root 777");
}

// Runs `command` `runs` times on each of `connections` connections at once,
// each run checked by `check`. Every run must return: when none has returned
// for a minute, the test fails and the connections are aborted.
void RunEverywhere(const QString& command, int connections, int runs,
                   const std::function<void(const QString&, const CommandOutcome&)>& check)
{
    // Every connection is made before any work starts, so a failed Connect ends the helper before
    // any thread runs.
    std::vector<std::unique_ptr<SSHClient>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<SSHClient>(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(),
                                                      LocalServer::SSHPassword));
        ASSERT_TRUE(clients.back()->Connect());
    }
    // Finished runs across all workers, read by the watchdog below.
    std::atomic<int> returned{0};
    std::vector<std::future<void>> workers;
    for (auto& client : clients)
        workers.push_back(std::async(std::launch::async, [&, ssh = client.get()] {
            for (int run = 0; run < runs && !ssh->Aborted(); ++run) {
                QString output;
                const CommandOutcome outcome = ssh->ExecuteCommandWithOutput(command, output);
                check(output, outcome);
                ++returned;
            }
        }));
    for (auto& worker : workers) {
        // Waits on each worker a minute at a time. seen is taken before each wait; a minute in
        // which the shared count did not move counts as a hang. The test then fails and every
        // client is aborted so the workers can end.
        for (int seen = returned; worker.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
             seen = returned) {
            if (seen == returned) {
                ADD_FAILURE() << "a run of '" << command.toStdString() << "' never returned, after " << returned.load()
                              << " runs";
                for (auto& client : clients)
                    client->Abort();
            }
        }
    }
}

// A stream that ends while the other still has nothing to say must not leave
// the client waiting for data that never comes.
TEST(SSHClientReadLoop, EveryRunReturnsWhicheverStreamsTheCommandUses)
{
    LocalServer::RequireRunning();
    struct Case {
        QString command;
        QString output;
        QString errorOutput;
    };
    // output comes trimmed, while errorOutput keeps its newline. The cases cover each stream
    // alone, both streams in either order, and neither.
    const Case cases[] = {
        {"echo x >&2", "", "x\n"},          {"echo y", "y", ""}, {"echo x >&2; echo y", "y", "x\n"},
        {"echo y; echo x >&2", "y", "x\n"}, {"true", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        std::atomic<int> wrong{0};
        // Four connections at 500 runs each give many chances for one stream to end before the
        // other speaks.
        RunEverywhere(c.command, 4, 500, [&](const QString& output, const CommandOutcome& outcome) {
            if (output != c.output || outcome.errorOutput != c.errorOutput || outcome.exitStatus != 0)
                ++wrong;
        });
        // Mismatches are counted rather than asserted, so 2000 runs cannot flood the log.
        EXPECT_EQ(wrong, 0);
    }
}

// The input is written while the output is read, and ended: a command may
// read all of it, answer before reading it, or never read it.
TEST_F(SSHClientTest, InputIsWrittenBesideTheOutputAndEnded)
{
    // Five million random bytes, more than the channel window, are hashed on the server and
    // compared with the hash made here.
    const QByteArray input = RandomBytes(5'000'000);
    QString output;
    CommandOutcome outcome = client.ExecuteCommandWithOutput("sha256sum", output, input);
    EXPECT_EQ(outcome.exitStatus, 0);
    // sha256sum prints the hex digest, two spaces and - for standard input.
    EXPECT_EQ(output, QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex() + "  -");

    // Far more output than the channel's window before a byte is read.
    qsizetype outputBytes = 0;
    QString last;
    // wc -c reads the input only after the five million a's are out. The output must therefore be
    // drained while input is still waiting to be written.
    outcome = client.ExecuteCommand(
        "head -c 5000000 /dev/zero | tr '\\0' a; wc -c",
        [&](const QString& piece) {
            outputBytes += piece.size();
            last = piece;
        },
        input);
    EXPECT_EQ(outcome.exitStatus, 0);
    // The five million a's plus wc's line: 5000000 and a newline, eight characters.
    EXPECT_EQ(outputBytes, 5000000 + 8);
    EXPECT_TRUE(last.endsWith("5000000\n")) << last.right(20).toStdString();

    // echo never reads its input, yet the call still finishes with the output.
    outcome = client.ExecuteCommandWithOutput("echo unread", output, input);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(output, "unread");
}

TEST_F(SSHClientTest, CommandTimeOutGivesUpAndBreaksTheConnectionOff)
{
    // 500 ms is far below the five-second sleep, so the timeout fires after the first line has
    // arrived.
    client.SetCommandTimeout(std::chrono::milliseconds(500));
    QString output;
    const CommandOutcome outcome = client.ExecuteCommandWithOutput("echo started; sleep 5", output);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.exitStatus, -1);
    EXPECT_EQ(output, "started");
    // The timeout ends the connection, so commands fail to open a channel until Connect is called
    // again.
    EXPECT_EQ(Pieces(client, "echo hi"), QStringList{"Failed to open channel"});

    ASSERT_TRUE(client.Connect());
    EXPECT_EQ(Output(client, "echo again"), "again");
}

TEST_F(SSHClientTest, DateQueryWithoutAnAnswerGivesUp)
{
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), {"date"});
    client.SetCommandTimeout(std::chrono::milliseconds(500));
    QString dateTime = "untouched", zone = "untouched";
    EXPECT_FALSE(client.GetServerDateTime(dateTime, zone));
    // The file is emptied again before the checks, so a failed check cannot leave date listed for
    // later tests.
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), {});
    EXPECT_EQ(dateTime + zone, "untoucheduntouched");
}

// A client made on a TThread breaks off whatever it waits for when the
// thread is asked to stop, and connects no more.
TEST(SSHClientStop, TerminateBreaksARunningCommandAndConnectRefusesAfterwards)
{
    LocalServer::RequireRunning();
    // The promises carry results out of the thread: when output starts flowing, the command's
    // outcome, and whether a later Connect worked.
    std::promise<void> ticking;
    std::promise<CommandOutcome> outcome;
    std::promise<bool> reconnected;
    class TJob final : public TThread {
    public:
        explicit TJob(std::function<void()> job) : TThread(false), job(std::move(job)) { AfterConstruction(); }

    protected:
        void Execute() override { job(); }

    private:
        std::function<void()> job;
    };
    TJob job([&] {
        SSHClient ssh(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
        // Every promise is set even when Connect fails, so the waits below cannot block forever.
        if (!ssh.Connect()) {
            ticking.set_value();
            outcome.set_value({});
            reconnected.set_value(false);
            return;
        }
        bool first = true;
        // Ends on the server too once nobody reads its output.
        outcome.set_value(ssh.ExecuteCommand("while echo tick; do sleep 0.1; done", [&](const QString&) {
            // std::exchange lets only the first piece set ticking, since a second set_value on the
            // same promise throws.
            if (std::exchange(first, false))
                ticking.set_value();
        }));
        reconnected.set_value(ssh.Connect());
    });
    ticking.get_future().wait();
    // Stopping the thread mid-loop must end ExecuteCommand with started true, exit status -1 and
    // no timeout. A later Connect must then refuse.
    job.Terminate();
    job.WaitFor();
    const CommandOutcome ended = outcome.get_future().get();
    EXPECT_TRUE(ended.started);
    EXPECT_EQ(ended.exitStatus, -1);
    EXPECT_FALSE(ended.timedOut);
    EXPECT_FALSE(reconnected.get_future().get());
}

TEST_F(SSHClientTest, RemotePathExists)
{
    // The server is this machine, so WriteFile puts the file straight into the remote folder.
    WriteFile(remoteDir + "/file", "x");
    for (const QString& path : {remoteDir, remoteDir + "/file"})
        EXPECT_EQ(client.RemotePathExists(path), std::optional<bool>(true)) << path.toStdString();
    EXPECT_EQ(client.RemotePathExists(remoteDir + "/missing"), std::optional<bool>(false));
    client.Disconnect();
    // Without a session the answer is unknown, nullopt, rather than false.
    EXPECT_EQ(client.RemotePathExists(remoteDir), std::nullopt);
}

// The resource lands at a temporary name beside the path and is renamed
// into place: the path holds the whole file or nothing.
TEST_F(SSHClientTest, ResourceIsInstalledWholeOrNotAtAll)
{
    MessageBoxScript boxes;
    const QString target = remoteDir + "/script.sh";
    const QByteArray resource = FindResourceData("progress_monitoringv2");
    // Hidden files are listed too, so a leftover temporary name would show up.
    const auto leftovers = [&] { return QDir(remoteDir).entryList(QDir::Files | QDir::Hidden); };

    ASSERT_TRUE(client.UploadResourceFile("progress_monitoringv2", target));
    EXPECT_EQ(ReadFile(target), resource);
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(leftovers(), QStringList{"script.sh"});

    // A folder the login user may not write into.
    Output(client, "rm -f " + ShellQuote(target) + "; chmod 555 " + ShellQuote(remoteDir));
    EXPECT_FALSE(client.UploadResourceFile("progress_monitoringv2", target));
    EXPECT_EQ(ReadFile(target), "<unreadable>");
    Output(client, "chmod 700 " + ShellQuote(remoteDir));
    EXPECT_EQ(leftovers(), QStringList{});
    // Unlike a missing resource, this failure shows no message box.
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(SSHClientTest, EmptyFileRoundTrip)
{
    const QString local = localDir + "/empty";
    const QString remote = remoteDir + "/empty";
    WriteFile(local, {});
    ASSERT_TRUE(client.UploadFile(local, remote));
    EXPECT_EQ(QFileInfo(remote).size(), 0);
    // An empty upload still makes a file, with mode 0600.
    EXPECT_EQ(ModeOf(remote), 0600u);

    const QString back = localDir + "/empty.back";
    ASSERT_TRUE(client.DownloadFile(remote, back));
    EXPECT_TRUE(QFileInfo::exists(back));
    EXPECT_EQ(QFileInfo(back).size(), 0);
    // A successful download removes the server's copy.
    EXPECT_FALSE(QFileInfo::exists(remote));
}

TEST_F(SSHClientTest, LargeFileRoundTripIsByteForByte)
{
    // Ten MiB plus one byte, so the size is not a round multiple of any buffer.
    const QByteArray bytes = RandomBytes(10 * 1024 * 1024 + 1);
    const QString local = localDir + "/large";
    const QString remote = remoteDir + "/large";
    WriteFile(local, bytes);
    ASSERT_TRUE(client.UploadFile(local, remote));
    EXPECT_EQ(ReadFile(remote), bytes);

    const QString back = localDir + "/large.back";
    // A longer existing local file must be replaced whole, with no old tail left behind.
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

    // A missing local folder, a write error on /dev/full and a missing remote file each fail. None
    // of them creates the local file or touches the server's copy.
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
    // An existing file keeps its 0640 instead of the 0600 given to new files.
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
    // A file already at the target makes the install fail, and the file is kept as it was.
    EXPECT_FALSE(client.UploadResourceFile("progress_monitoringv2", target));
    EXPECT_EQ(ReadFile(target), "installed earlier");

    EXPECT_FALSE(client.UploadResourceFile("no_such_resource", remoteDir + "/other"));
    EXPECT_FALSE(QFileInfo::exists(remoteDir + "/other"));
    // Only the missing resource shows a box; the refused install over an existing file shows none.
    EXPECT_EQ(boxes.Texts(), QStringList{"Resource not found: no_such_resource"});
    // No temporary copy of the resource is left in the working folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("temp_resource_file.dat")));
}

TEST_F(SSHClientTest, ServerDateComesBackWholeWithUnknownZone)
{
    QString dateTime, zone;
    ASSERT_TRUE(client.GetServerDateTime(dateTime, zone));
    // The date comes back whole: date, time, zone abbreviation and numeric offset.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+ [+-]\d{4}$)").match(dateTime).hasMatch())
        << dateTime.toStdString();
    EXPECT_EQ(zone, "Unknown");
}

// A key of another server, in the known-hosts line format.
// "type base64" of an OpenSSH public key file, without its comment.
QString PublicKeyIn(const QString& publicKeyFile)
{
    // Splits on single spaces and keeps the type and the key, dropping the comment. An unreadable
    // file gives one field, so the result is empty.
    const QStringList fields = QString::fromUtf8(ReadFile(publicKeyFile)).split(' ');
    return fields.size() >= 2 ? fields[0] + ' ' + fields[1] : QString();
}

// A new key of the given type, as a known-hosts line holds it.
QString ForeignHostKey(const QString& type = "ed25519")
{
    const QString keyFile = TestEnvironment::Root() + "/foreign_key";
    // Old key files are removed first, since ssh-keygen would otherwise ask before overwriting.
    QFile::remove(keyFile);
    QFile::remove(keyFile + ".pub");
    QProcess keygen;
    // -N "" gives the key no passphrase, and -q keeps ssh-keygen quiet.
    keygen.start("ssh-keygen", {"-q", "-t", type, "-N", "", "-f", keyFile});
    EXPECT_TRUE(keygen.waitForFinished(60000) && keygen.exitCode() == 0);
    return PublicKeyIn(keyFile + ".pub");
}

QString ServerPublicKeyFile()
{
    return LocalServer::StateDir() + "/ssh/ssh_host_ed25519_key.pub";
}

// "SHA256:..." of the test server's host key, from ssh-keygen.
QString ServerKeyFingerprint()
{
    QProcess keygen;
    keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", ServerPublicKeyFile()});
    EXPECT_TRUE(keygen.waitForFinished(60000) && keygen.exitCode() == 0);
    // ssh-keygen -l prints bits, fingerprint, comment and type; field 1 is the fingerprint.
    const QString fingerprint = QString::fromUtf8(keygen.readAllStandardOutput()).section(' ', 1, 1);
    EXPECT_TRUE(fingerprint.startsWith("SHA256:")) << fingerprint.toStdString();
    return fingerprint;
}

TEST(SSHClientHostKey, FirstKeyIsRecordedAndAChangedKeyIsRefused)
{
    LocalServer::RequireRunning();
    const QString knownHosts = KnownHosts::FilePath();
    // Starts with no known-hosts file, so the first Connect must record the key.
    QFile::remove(knownHosts);
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);

    ASSERT_TRUE(client.Connect());
    const QString recorded = QString::fromUtf8(ReadFile(knownHosts));
    EXPECT_TRUE(recorded.startsWith(LocalServer::Host + " ssh-")) << recorded.toStdString();
    EXPECT_EQ(ModeOf(knownHosts), 0600u);
    ASSERT_TRUE(client.Connect());
    // A second Connect with the same key leaves the file unchanged.
    EXPECT_EQ(QString::fromUtf8(ReadFile(knownHosts)), recorded);

    // A changed key is refused with one message per attempt: the server,
    // the new key's fingerprint (as ssh-keygen gives it) and the file.
    WriteFile(knownHosts, (LocalServer::Host + ' ' + ForeignHostKey() + '\n').toUtf8());
    MessageBoxScript boxes;
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSession(), nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    const QString message = boxes.Texts().first();
    for (const QString& part : {LocalServer::Host, ServerKeyFingerprint(), knownHosts})
        EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\nlacks " << part.toStdString();
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(boxes.Count(), 2);
    // A client told not to show refusals refuses alike, without a message.
    client.SetHostKeyRefusalsShown(false);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(QString::fromUtf8(ReadFile(knownHosts)).count('\n'), 1) << "the file is left as it was";
    QFile::remove(knownHosts);
}

// A first key is added to the hosts already in the file, in every form
// OpenSSH writes them: a name, a name or address with its port (here the test
// server's own address on another port) and a hashed name.
TEST(SSHClientHostKey, RecordingAFirstKeyKeepsEveryOtherHost)
{
    LocalServer::RequireRunning();
    const QString knownHosts = KnownHosts::FilePath();
    // An entry in OpenSSH's hashed |1|salt|hash form, with random salt and hash.
    const QString hashedName = "|1|" + RandomBytes(20).toBase64() + '|' + RandomBytes(20).toBase64();
    const QStringList others = {
        "db.example.test " + ForeignHostKey(),
        "[backup.example.test]:2222 " + ForeignHostKey("rsa"),
        "[" + LocalServer::Host + "]:2200 " + ForeignHostKey("ecdsa"),
        hashedName + ' ' + ForeignHostKey(),
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(knownHosts).absolutePath()));
    WriteFile(knownHosts, (others.join('\n') + '\n').toUtf8());
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);

    ASSERT_TRUE(client.Connect());
    const QStringList lines = QString::fromUtf8(ReadFile(knownHosts)).split('\n', Qt::SkipEmptyParts);
    for (const QString& other : others)
        EXPECT_TRUE(lines.contains(other)) << "lost: " << other.toStdString();
    EXPECT_TRUE(lines.contains(LocalServer::Host + ' ' + PublicKeyIn(ServerPublicKeyFile())))
        << lines.join('\n').toStdString();
    // Exactly one line is added, holding the server's address and key, and every other line stays.
    EXPECT_EQ(lines.size(), others.size() + 1) << lines.join('\n').toStdString();
    QFile::remove(knownHosts);
}

// Passwords tried for this program's login, as the test server's sshd logs
// them.
int PasswordAttempts()
{
    QFile log(LocalServer::StateDir() + "/ssh/sshd.log");
    EXPECT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    // Counts the Accepted and Failed password lines logged for the login user.
    const QRegularExpression attempt("^(Accepted|Failed) password for (invalid user )?"
                                         + QRegularExpression::escape(LocalServer::SSHUser()) + " from ",
                                     QRegularExpression::MultilineOption);
    return int(QString::fromUtf8(log.readAll()).count(attempt));
}

// A file or a folder with everything in it, if it is there.
void RemoveAll(const QString& path)
{
    // Errors are ignored, so a path that is not there is not a failure.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path).toStdString(), ignored);
}

// Puts an environment variable back as it was when it goes.
class EnvironmentRestorer {
public:
    explicit EnvironmentRestorer(const char* name) : name(name), value(qgetenv(name)) { }
    ~EnvironmentRestorer() { qputenv(name, value); }
    EnvironmentRestorer(const EnvironmentRestorer&) = delete;
    EnvironmentRestorer& operator=(const EnvironmentRestorer&) = delete;

private:
    const char* name;
    QByteArray value;
};

TEST(SSHClientHostKey, AnUnusableFileRefusesWithAMessageNamingItAndSendsNoPassword)
{
    LocalServer::RequireRunning();
    const QString plainFile = TestEnvironment::Root() + "/plain_file";
    WriteFile(plainFile, "not a folder");
    const QString otherServer = "[" + LocalServer::Host + "]:2222 " + ForeignHostKey() + "\n";
    // Each case breaks the known-hosts file in its own way and names the text the refusal message
    // must carry.
    const struct {
        const char* fault;
        std::function<void()> breakFile;
        QString told;
    } cases[] = {
        {"a host without a key, after a comment, a blank line and a good line",
         [&] {
             // The fourth line is the server's address with no key after it.
             WriteFile(KnownHosts::FilePath(), ("# by hand\n\n" + otherServer + LocalServer::Host + "\n").toUtf8());
         },
         "line 4 "},
        {"a folder in the file's place", [] { QDir().mkpath(KnownHosts::FilePath()); }, "cannot be opened: "},
        {"a settings folder that cannot be made under a plain file",
         [&] { qputenv("XDG_CONFIG_HOME", QFile::encodeName(plainFile + "/config")); }, "Not a directory"},
    };
    SSHClient client(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
    SSHClient quiet(LocalServer::Host, LocalServer::SSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
    quiet.SetHostKeyRefusalsShown(false);
    // A refusal must come before any password is sent, so sshd's count of attempts must not
    // change.
    const int attemptsBefore = PasswordAttempts();
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.fault);
        // Restores XDG_CONFIG_HOME when each case ends, undoing the third case's change.
        const EnvironmentRestorer configHome("XDG_CONFIG_HOME");
        RemoveAll(KnownHosts::FilePath());
        QDir().mkpath(QFileInfo(KnownHosts::FilePath()).absolutePath());
        broken.breakFile();
        // Read after breakFile, since the third case moves where the file lives.
        const QString knownHosts = KnownHosts::FilePath();
        const QByteArray before = ReadFile(knownHosts);

        MessageBoxScript boxes;
        EXPECT_FALSE(client.Connect());
        EXPECT_EQ(client.GetSession(), nullptr);
        EXPECT_EQ(boxes.Count(), 1);
        const QString message = boxes.Texts().value(0);
        for (const QString& part : {knownHosts, broken.told, LocalServer::Host})
            EXPECT_TRUE(message.contains(part)) << message.toStdString() << "\nlacks " << part.toStdString();
        EXPECT_FALSE(quiet.Connect());
        EXPECT_EQ(boxes.Count(), 1) << "a client told not to show refusals shows none";
        EXPECT_EQ(ReadFile(knownHosts), before) << "the file is left as it was";
        RemoveAll(knownHosts);
    }
    EXPECT_EQ(PasswordAttempts(), attemptsBefore);
}

TEST(SSHClientTimeOut, SilentServerEndsTheHandshake)
{
    // Accepts connections (the kernel does) but never speaks SSH.
    QTcpServer silent;
    // The kernel completes the TCP connection, so only the client's handshake timeout can end
    // Connect.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    SSHClient client(LocalServer::Host, silent.serverPort(), LocalServer::SSHUser(), LocalServer::SSHPassword);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSession(), nullptr);
}

}
