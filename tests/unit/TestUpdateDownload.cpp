#include "support/HttpTestServer.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include "platform/Thread.h"
#include "tools/UpdateDownload.h"
#include "tools/UpdateHttp.h"
#include "tools/UpdateReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>

#include <elf.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

QByteArray Body(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    return body;
}

// The start of this test's own executable: what a program for this machine
// begins with.
QByteArray OwnHead()
{
    QFile self("/proc/self/exe");
    return self.open(QIODevice::ReadOnly) ? self.read(64) : QByteArray();
}

// A body of `size` bytes that begins like a program for this machine.
QByteArray Program(qsizetype size)
{
    return OwnHead() + Body(size - 64);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The owner, group and other bits of a file's mode, as in 0750.
int ModeBits(const QFileInfo& info)
{
    const int p = info.permissions().toInt();
    return (p & 0x7000) >> 6 | (p & 0x0070) >> 1 | (p & 0x0007) >> 0;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder =
            TestEnvironment::Root() + "/download-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        SetTrustedCertificates(HttpTestServer::Certificate());
    }

    void TearDown() override { SetTrustedCertificates({}); }

    QStringList FolderEntries() const { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    HttpTestServer server;
    QString folder;
};

// Runs one download and keeps every progress report.
struct DownloadRun {
    DownloadOutcome outcome;
    QString message;
    std::vector<DownloadProgress> reports;
};

DownloadRun Download(const DownloadRequest& request)
{
    DownloadRun run;
    run.outcome = DownloadUpdateFile(
        request, [&](const DownloadProgress& p) { run.reports.push_back(p); }, run.message);
    return run;
}

TEST_F(UpdateDownload, SavesTheWholeBodyWithAndWithoutAnnouncedSize)
{
    const QByteArray body = Program(300 * 1024);
    struct Case {
        const char* name;
        bool announceLength;
        qint64 announcedSize;   // from the size query before the download
    };
    const Case cases[] = {
        {"announced", true, body.size()},
        {"not announced", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/new", {200, body, c.announceLength});
        const DownloadRun run = Download({server.Url("/new"), folder, "Quorvane_v2.0", c.announcedSize});
        ASSERT_EQ(run.outcome, DownloadOutcome::Succeeded) << run.message.toStdString();
        EXPECT_EQ(ReadAll(folder + "/Quorvane_v2.0"), body);
        EXPECT_EQ(FolderEntries(), QStringList{"Quorvane_v2.0"});
        // Reports during the transfer, and the last one at 100%.
        ASSERT_GE(run.reports.size(), 2u);
        for (size_t i = 0; i + 1 < run.reports.size(); ++i) {
            const DownloadProgress& p = run.reports[i];
            EXPECT_LE(p.downloaded, body.size());
            EXPECT_EQ(p.total, c.announcedSize);
            EXPECT_EQ(p.percent, c.announcedSize > 0 ? int(p.downloaded * 100 / body.size()) : 0);
            EXPECT_GT(p.bytesPerSecond, 0);
        }
        EXPECT_LT(run.reports.front().downloaded, body.size());
        EXPECT_EQ(run.reports.back().downloaded, body.size());
        EXPECT_EQ(run.reports.back().percent, 100);
    }
    EXPECT_EQ(server.Requests().front().userAgent, "FileDownloader");
}

TEST_F(UpdateDownload, FailuresSaveNothingAndKeepAnEarlierFile)
{
    const QByteArray body = Program(20 * 1024);
    const QByteArray earlier = "the earlier download";
    const QString closed = QString("https://127.0.0.1:%1/new").arg(HttpTestServer::ClosedPort());
    // Nothing may be asked of a plain http server, directly or through a
    // redirect.
    HttpTestServer plain(HttpTestServer::Scheme::Http);
    plain.Serve("/new", {200, body});
    const QString refused = "Refused an address that is not https: " + plain.Url("/new");
    // A sign-in page of a file host, of just the announced length.
    const QByteArray page = "<!DOCTYPE html><html><body>Sign in to download</body></html>" + QByteArray(20 * 1024, ' ');
    const QString notProgram = "The downloaded file is not a program for this computer";
    QByteArray otherMachine = body;
    otherMachine[18] = char(otherMachine[18] ^ 0x40);   // e_machine
    QByteArray library = body;
    library[16] = char(ET_REL);   // e_type: an object file, not a program
    struct Case {
        const char* name;
        HttpTestServer::Reply reply;
        qint64 announcedSize;
        QString fileName;
        QString message;
        QString url;
    };
    const Case cases[] = {
        {"not found", {404, "<html>Not Found</html>"}, 0, "Quorvane_v2.0", "Server answered 404", {}},
        {"server error", {500, "oops"}, 0, "Quorvane_v2.0", "Server answered 500", {}},
        {"cut off before the announced length",
         {200, body, true, 5000},
         body.size(),
         "Quorvane_v2.0",
         "Download incomplete",
         {}},
        {"fewer bytes than the size query announced",
         {200, body, false},
         body.size() + 1,
         "Quorvane_v2.0",
         "Download incomplete",
         {}},
        {"more bytes than the size query announced",
         {200, body, false},
         body.size() - 1,
         "Quorvane_v2.0",
         "Download incomplete",
         {}},
        {"empty body", {200, {}}, 0, "Quorvane_v2.0", "No data received", {}},
        {"name leaving the folder",
         {200, body},
         0,
         "Quorvane_v../../x",
         "Failed to create file: " + folder + "/Quorvane_v../../x",
         {}},
        {"no server", {200, body}, 0, "Quorvane_v2.0", "Failed to connect to URL. Error: 7", closed},
        {"plain http link", {200, body}, 0, "Quorvane_v2.0", refused, plain.Url("/new")},
        {"redirect to plain http", {302, {}, true, -1, false, plain.Url("/new")}, 0, "Quorvane_v2.0", refused, {}},
        {"page of the announced length", {200, page}, page.size(), "Quorvane_v2.0", notProgram, {}},
        {"program for another machine", {200, otherMachine}, 0, "Quorvane_v2.0", notProgram, {}},
        {"object file", {200, library}, 0, "Quorvane_v2.0", notProgram, {}},
        {"shorter than a program's header", {200, OwnHead().left(10)}, 0, "Quorvane_v2.0", notProgram, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder + "/Quorvane_v2.0");
        QFile file(folder + "/Quorvane_v2.0");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
        file.close();
        server.Serve("/new", c.reply);
        const DownloadRun run =
            Download({c.url.isEmpty() ? server.Url("/new") : c.url, folder, c.fileName, c.announcedSize});
        EXPECT_EQ(run.outcome, DownloadOutcome::Failed);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(FolderEntries(), QStringList{"Quorvane_v2.0"});
        EXPECT_EQ(ReadAll(folder + "/Quorvane_v2.0"), earlier);
        for (const DownloadProgress& p : run.reports)
            EXPECT_LE(p.percent, 100);
    }
    EXPECT_TRUE(plain.Requests().empty());
    // A folder that does not exist.
    server.Serve("/new", {200, body});
    const DownloadRun run = Download({server.Url("/new"), folder + "/missing", "Quorvane_v2.0", 0});
    EXPECT_EQ(run.message, "Failed to create file: " + folder + "/missing/Quorvane_v2.0");
}

// A download on its own thread, stopped by Terminate while the server holds
// the transfer open halfway.
class TDownloadWorker final : public TThread {
public:
    explicit TDownloadWorker(DownloadRequest request) : TThread(false), request(std::move(request))
    {
        AfterConstruction();
    }

    std::atomic<qint64> received{0};
    std::atomic<pid_t> threadId{0};
    DownloadOutcome outcome = DownloadOutcome::Succeeded;

protected:
    void Execute() override
    {
        threadId = gettid();
        QString message;
        outcome = DownloadUpdateFile(
            request, [this](const DownloadProgress& p) { received = p.downloaded; }, message);
    }

private:
    DownloadRequest request;
};

// Whether the thread `id` of this process is blocked in poll(), where
// libcurl waits for data.
bool WaitsInPoll(pid_t id)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool isNumber = false;
    const long call = file.readLine().split(' ').value(0).toLong(&isNumber);
    return isNumber && (call == SYS_poll || call == SYS_ppoll);
}

// The server sends the first piece of the body, smaller than one read, alone
// and later than the progress interval after the request, so that its
// arrival is reported; then nothing more. Once the download thread has gone
// on from that piece to wait in poll() for more, the stop can only be
// noticed there, and it must end the transfer long before the transfer's own
// limit, a minute without data, would.
TEST_F(UpdateDownload, TerminateStopsTheTransferAndRemovesThePartialFile)
{
    const QByteArray body = Program(2 * 1024 * 1024);
    const qint64 firstPiece = DownloadPieceSize / 2;
    HttpTestServer::Reply reply{200, body};
    reply.sendBytes = firstPiece;
    reply.holdOpen = true;
    reply.bodyDelay = std::chrono::milliseconds(2 * ProgressIntervalMs);
    server.Serve("/new", reply);
    TDownloadWorker worker({server.Url("/new"), folder, "Quorvane_v2.0", body.size()});
    const auto stopped = qScopeGuard([&worker] {
        worker.Terminate();
        worker.WaitFor();
    });
    ASSERT_TRUE(WaitFor([&] { return worker.received == firstPiece; }, 30000)) << worker.received.load();
    ASSERT_TRUE(WaitFor([&] { return WaitsInPoll(worker.threadId); }, 30000));

    worker.Terminate();
    ASSERT_TRUE(WaitFor([&] { return worker.Finished(); }, 30000)) << "the stop did not end the waiting transfer";
    EXPECT_EQ(worker.outcome, DownloadOutcome::Cancelled);
    EXPECT_EQ(FolderEntries(), QStringList());
}

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The old program's file and process stand in for the running program; the
// new program notes that it was started, and either goes on running or
// fails at once. The old one is deleted only when the new one started; else
// it is put back and started again.
TEST(ReplacementScript, ReplacesTheOldProgramOnlyOnceTheNewOneRuns)
{
    const QString tmp = TestEnvironment::Root() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(tmp));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // Blanks and a quote in the folder's name must reach the script intact.
    const QString folder = TestEnvironment::Root() + "/it's a program folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString oldProgram = folder + "/quorvane";
    const QString newProgram = folder + "/Quorvane_v2.0";
    const QString newStarted = folder + "/new-started";
    const QString oldStarted = folder + "/old-started";
    const QByteArray notes = "#!/bin/sh\necho \"$0\" > \"$(dirname \"$0\")/";
    const QByteArray oldText = notes + "old-started\"\n";
    struct Case {
        const char* name;
        QByteArray newText;
        bool replaced;
    };
    const Case cases[] = {
        {"new version runs", notes + "new-started\"\nsleep 10\n", true},
        {"new version fails at once", notes + "new-started\"\nexit 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& file : {oldProgram, AsidePath(oldProgram), newProgram, newStarted, oldStarted})
            QFile::remove(file);
        WriteFile(oldProgram, oldText);
        QFile::setPermissions(oldProgram, QFile::permissions(oldProgram) | QFileDevice::ExeOwner);
        WriteFile(newProgram, c.newText);
        ASSERT_FALSE(QFileInfo(newProgram).isExecutable());

        QProcess running;   // stands in for the program being replaced
        running.start("sleep", {"60"});
        ASSERT_TRUE(running.waitForStarted());

        const QDateTime now(QDate(2026, 1, 29), QTime(14, 3, 7));
        const QString script = WriteReplacementScript({oldProgram, running.processId(), newProgram}, now);
        ASSERT_FALSE(script.isEmpty());
        const QFileInfo scriptInfo(script);
        EXPECT_EQ(scriptInfo.fileName(), "update_20260129_140307.sh");
        const QFileInfo scriptFolder(scriptInfo.path());
        EXPECT_EQ(scriptFolder.path(), tmp);
        EXPECT_EQ(ModeBits(scriptFolder), 0700);
        EXPECT_EQ(ModeBits(scriptInfo), 0700);

        ASSERT_TRUE(StartReplacementScript(script));
        // While the process lives nothing is replaced (the script waits two
        // seconds before its first look).
        QThread::msleep(3000);
        EXPECT_TRUE(QFile::exists(oldProgram));
        EXPECT_FALSE(QFile::exists(newStarted));

        running.kill();
        running.waitForFinished();
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(newStarted); }, 20000)) << "the new program did not start";
        EXPECT_EQ(ReadAll(newStarted).trimmed(), QFile::encodeName(newProgram));
        EXPECT_TRUE(QFileInfo(newProgram).isExecutable());
        EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(scriptInfo.path()); }, 20000))
            << "the script did not remove itself and its folder";
        EXPECT_FALSE(QFile::exists(AsidePath(oldProgram)));
        EXPECT_EQ(QFile::exists(oldProgram), !c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(ReadAll(oldProgram), oldText);
            EXPECT_TRUE(WaitFor([&] { return QFile::exists(oldStarted); }, 10000)) << "the old program was not started";
        }
    }
    qunsetenv("TMPDIR");
}

}   // namespace
