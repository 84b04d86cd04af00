/*
 * Drives the update window (TForm6) end to end against a local https test server and checks what
 * it shows: status text and colour, button states, message boxes, the requests it makes and the
 * files it leaves in the desktop folder. The fixture's SetUp empties the desktop folder, serves a
 * 204 probe and points the update addresses and trusted certificates at the server; TearDown ends
 * any sleeping process and resets both. Each test serves a version list with List, then clicks the
 * window's buttons and processes events until the expected boxes appear. Downloads are followed
 * from confirmation through progress to the replacement of the installed file. Failures, cancels
 * and closes are checked to leave the desktop empty. A last test runs the startup check from a
 * worker thread.
 */
#include "support/HttpTestServer.h"
#include "support/ProcessEvents.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

#include "gui/Dialogs.h"
#include "gui/TextContrast.h"
#include "platform/KnownFolders.h"
#include "platform/Thread.h"
#include "platform/VersionInfo.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateHttp.h"
#include "tools/UpdateReplace.h"
#include "tools/frm_Update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// The status hues the window is expected to pick per outcome; tests compare them only after Shown
// has adjusted them to the label's background.
const QColor Blue(0, 0, 255);
const QColor Grey(128, 128, 128);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor Navy(0, 0, 128);

QColor StatusColour(const TForm6& window)
{
    // Polishing first applies the active style, so the palette read back is the one the label
    // paints with and not an unstyled default.
    window.lblStatus->ensurePolished();
    return window.lblStatus->palette().color(QPalette::WindowText);
}

// A status colour as the label shows it: the same hue, made legible on the
// label's background in the active style.
QColor Shown(const TForm6& window, const QColor& wanted)
{
    // Passing both sides through the same adjustment lets the colour checks hold under any style.
    return LegibleTextColour(wanted, BackgroundBehind(window.lblStatus));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, so a comparison with the expected bytes fails
    // instead of aborting the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture shared by the window tests: boxes collects the message boxes the window raises, and
// server answers the probe, list and download requests.
class UpdateWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        product = GetProductName();
        desktop = DesktopFolder();
        // Each test starts from an empty desktop folder, because several tests expect
        // DesktopEntries to be empty or to hold only the downloaded file.
        QDir(desktop).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(desktop));
        // The probe answers 204 with no body, which the window takes as being online; the offline
        // cases point the probe at a closed port instead.
        server.Serve("/probe", {204, {}});
        SetUpdateAddresses(server.Url("/list.csv"), server.Url("/probe"));
        // Trusting the test server's certificate is what lets the https requests to it succeed.
        SetTrustedCertificates(HttpTestServer::Certificate());
    }

    void TearDown() override
    {
        // Kills a still-running process before the next test, then clears the addresses and
        // certificates so that no later test reaches this server.
        EndStandIn();
        SetUpdateAddresses({}, {});
        SetTrustedCertificates({});
    }

    // Lists version for this program with a download link (by default /new).
    void List(const QString& version, const QString& link = {})
    {
        server.Serve("/list.csv", {200, ("AppName,Version,Link\n" + product + "," + version + ","
                                         + (link.isEmpty() ? server.Url("/new") : link))
                                            .toUtf8()});
    }

    // Points the window's replacement at a stand-in for the running program:
    // a file in a folder of the test's own and a live process.
    void StandInForTheProgram(TForm6& window)
    {
        const QString folder = TestEnvironment::Root() + "/installed";
        ASSERT_TRUE(QDir().mkpath(folder));
        // An empty file is enough, because the tests only check whether it stays or is removed.
        oldProgram = folder + "/quorvane";
        QFile old(oldProgram);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.close();
        // Ends the process from an earlier case of the same test before a new one replaces it.
        EndStandIn();
        running = std::make_unique<QProcess>();
        // sleep 60 gives the window a live process id to wait on; DownloadReplacesTheProgram kills
        // it when it wants the replacement to go ahead.
        running->start("sleep", {"60"});
        ASSERT_TRUE(running->waitForStarted());
        // The replacement is given the file path and the process id; the third member is left at
        // its default.
        window.replacedProgram = {oldProgram, running->processId(), {}};
    }

    void EndStandIn()
    {
        // There is nothing to end before the first StandInForTheProgram call, or in tests that
        // never make one.
        if (!running)
            return;
        running->kill();
        running->waitForFinished();
    }

    // Hidden entries count too, so a hidden partial file left by a download would also make the
    // list non-empty.
    QStringList DesktopEntries() const { return QDir(desktop).entryList(QDir::Files | QDir::Hidden); }

    // A window whose check found version 2.0.0.0 listed.
    std::unique_ptr<TForm6> WindowWithUpdate()
    {
        List("2.0.0.0");
        auto window = std::make_unique<TForm6>(nullptr);
        window->btnCheckUpdate->click();
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value; a failed check still returns the window.
        EXPECT_EQ(window->lblStatus->text(), "UPDATE AVAILABLE!");
        return window;
    }

    MessageBoxScript boxes;
    HttpTestServer server;
    QString product;
    QString desktop;
    QString oldProgram;
    // The sleeping process whose id the window's replacement waits on; tests kill it to let the
    // replacement proceed.
    std::unique_ptr<QProcess> running;
};

// The stand-in new version, padded so that its download takes many pieces.
QByteArray NewProgram(qsizetype paddedSize)
{
    QFile file(QStringLiteral(QUORVANE_STAND_IN_PROGRAM));
    QByteArray program = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_FALSE(program.isEmpty());
    // Pads with zero bytes up to paddedSize; qMax makes the count zero when the program is already
    // that large, so NewProgram(0) returns it unchanged.
    program.append(qMax<qsizetype>(0, paddedSize - program.size()), '\0');
    return program;
}

TEST_F(UpdateWindow, ChecksShowTheirOutcome)
{
    // One check outcome: the list reply to serve, whether the probe is reachable, and the labels,
    // colour and download button state expected after a click.
    struct Case {
        const char* name;
        bool online;
        HttpTestServer::Reply list;
        QString status;
        QColor colour;
        QString latest;
        bool downloadEnabled;
    };
    // The link is only compared as text and is never fetched in this test.
    const QByteArray newer = ("AppName,Version,Link\n" + product + ",2.0.0.0,https://127.0.0.1:9/new").toUtf8();
    // The cases run in this order on a single window, so each starts from the state the previous
    // one left; the last repeats the first to show that a match is found again after the error and
    // offline cases.
    const Case cases[] = {
        {"update available", true, {200, newer}, "UPDATE AVAILABLE!", Green, "Latest Version: 2.0.0.0", true},
        {"no information",
         true,
         {200, "Other,9.0,http://h"},
         "No update information found",
         Grey,
         "Latest Version: Unknown",
         false},
        {"up to date",
         true,
         {200, (product + ",1.0.0.0,https://127.0.0.1:9/new").toUtf8()},
         "You have the latest version",
         Blue,
         "Latest Version: 1.0.0.0",
         false},
        {"error page", true, {404, newer}, "Error checking updates", Red, "Latest Version: Error", false},
        {"offline", false, {200, newer}, "Offline - No internet connection", Grey, "Latest Version: Offline", false},
        {"listed again", true, {200, newer}, "UPDATE AVAILABLE!", Green, "Latest Version: 2.0.0.0", true},
    };
    TForm6 window(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Serve("/list.csv", c.list);
        // Offline is produced by pointing the probe at a port nothing listens on, while the list
        // stays served.
        SetUpdateAddresses(server.Url("/list.csv"),
                           c.online ? server.Url("/probe")
                                    : QString("http://127.0.0.1:%1/").arg(HttpTestServer::ClosedPort()));
        window.btnCheckUpdate->click();
        EXPECT_EQ(window.lblStatus->text(), c.status);
        EXPECT_EQ(StatusColour(window), Shown(window, c.colour));
        EXPECT_EQ(window.lblLatestVersion->text(), c.latest);
        EXPECT_TRUE(window.btnCheckUpdate->isEnabled());
        EXPECT_EQ(window.btnDownload->isEnabled(), c.downloadEnabled);
        // The link of the earlier match stays when no row matches.
        EXPECT_EQ(window.downloadUrl, "https://127.0.0.1:9/new");
    }
    // None of these outcomes raises a message box; they show only in the labels.
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(UpdateWindow, OpensWithTheOutcomeOfItsFirstCheck)
{
    List("2.0.0.0");
    TForm6 window(nullptr);
    // Showing the window is enough to run a check: no button is clicked, yet the status and the
    // requests show that one happened.
    window.show();
    EXPECT_EQ(window.lblStatus->text(), "UPDATE AVAILABLE!");
    EXPECT_TRUE(window.btnDownload->isEnabled());
    // The probe is asked for first, then the list, each exactly once.
    EXPECT_EQ(server.RequestedPaths(), QStringList({"/probe", "/list.csv"}));
}

TEST_F(UpdateWindow, DownloadRefusedWithoutLinkOrConnection)
{
    TForm6 window(nullptr);
    // Called before any check, so downloadUrl is still empty and the first box is the missing-link
    // one.
    window.btnDownloadClick();
    window.downloadUrl = server.Url("/new");
    // The probe now points at a closed port, so the second call fails at the connection check.
    SetUpdateAddresses(server.Url("/list.csv"), QString("https://127.0.0.1:%1/").arg(HttpTestServer::ClosedPort()));
    window.btnDownloadClick();
    EXPECT_EQ(boxes.Texts(), QStringList({"No download link available. Please check for updates first.",
                                          "No internet connection. Please connect to the internet to download "
                                          "updates."}));
    // After the refused connection the status keeps its connection-check text.
    EXPECT_EQ(window.lblStatus->text(), "Checking connection...");
    // Neither refusal reaches the server: the first stops before any request, the second asks the
    // closed port.
    EXPECT_TRUE(server.RequestedPaths().isEmpty());
}

// A list line whose link is plain http: the download is refused before
// anything is asked for.
TEST_F(UpdateWindow, PlainHttpLinkIsRefused)
{
    HttpTestServer plain(HttpTestServer::Scheme::Http);
    plain.Serve("/new", {200, NewProgram(0)});
    List("2.0.0.0", plain.Url("/new"));
    TForm6 window(nullptr);
    window.btnCheckUpdate->click();
    EXPECT_EQ(window.lblStatus->text(), "UPDATE AVAILABLE!");
    // Clears the check's requests, so the empty-request check below covers only the download
    // click.
    server.ClearRequests();
    window.btnDownload->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"The update list gives a download address that is not https, so the "
                                         "update is not downloaded:\n"
                                         + plain.Url("/new")});
    // The refusal leaves the status from the check untouched and no download running.
    EXPECT_EQ(window.lblStatus->text(), "UPDATE AVAILABLE!");
    EXPECT_FALSE(window.isDownloading);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_EQ(DesktopEntries(), QStringList());
}

TEST_F(UpdateWindow, DownloadReplacesTheProgram)
{
    // About 300 KB, so the progress line can show several values and the confirmation reads "Size:
    // 300.0 KB".
    const QByteArray program = NewProgram(300 * 1024);
    // The launched new version is expected to create this file and write into it the path it was
    // started from.
    const QString marker = desktop + "/" + product + "_v2.0.0.0.started";
    // With no announced length the confirmation has no size line, and progress shows only the
    // amount downloaded so far.
    struct Case {
        const char* name;
        bool announceLength;
        QString sizeLine;
        QString progressPart;   // seen in the progress line while it runs
    };
    const Case cases[] = {
        {"size announced", true, "Size: 300.0 KB\n", " / 300.0 KB ("},
        {"no size announced", false, "", " downloaded \u2022 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        QFile::remove(marker);
        // c.announceLength decides whether the reply announces the body's length.
        server.Serve("/new", {200, program, c.announceLength});
        auto window = WindowWithUpdate();
        StandInForTheProgram(*window);

        // Clears the check's requests, so the agent list below covers only the download.
        server.ClearRequests();
        window->btnDownload->click();
        EXPECT_EQ(window->lblStatus->text(), "Downloading...");
        EXPECT_EQ(StatusColour(*window), Shown(*window, Navy));
        EXPECT_FALSE(window->btnCheckUpdate->isEnabled());
        EXPECT_EQ(window->btnDownload->text(), "Cancel");
        QStringList progressLines;
        // Records every progress text seen while events run, until both the confirmation and the
        // restart box are recorded.
        ASSERT_TRUE(ProcessEventsUntil([&] {
            progressLines.append(window->lblProgressInfo->text());
            return boxes.Count() == 2;
        }));

        // The first box is the confirmation; the download goes on after it, so it is taken as
        // accepted.
        const MessageBoxRecord confirmation = boxes.Records().at(0);
        EXPECT_EQ(confirmation.type, mtConfirmation);
        EXPECT_EQ(confirmation.buttons, mbYesNo);
        EXPECT_EQ(confirmation.text, "Download New Version\n\nApplication: " + product + "\nVersion: 2.0.0.0\n"
                                         + c.sizeLine + "Filename: " + product
                                         + "_v2.0.0.0\n\nAfter downloading, you can:\n"
                                           "\u2022 Manually replace the old .exe with the new one\n"
                                           "\u2022 Run the new version and close this one\n\nStart download?");
        EXPECT_EQ(boxes.Texts().at(1), "Update starting...\n\nClick Ok to restart the application...");
        EXPECT_TRUE(progressLines.filter(c.progressPart).size() > 0) << progressLines.join(" | ").toStdString();
        EXPECT_EQ(window->lblStatus->text(), "Download completed successfully!");
        EXPECT_EQ(StatusColour(*window), Shown(*window, Green));
        EXPECT_EQ(window->lblProgressInfo->text(), "Download complete!");
        EXPECT_EQ(window->ProgressBar1->value(), 100);
        EXPECT_TRUE(window->btnCheckUpdate->isEnabled());
        EXPECT_FALSE(window->btnDownload->isEnabled());
        EXPECT_EQ(window->downloadPath, desktop + "/" + product + "_v2.0.0.0");
        EXPECT_EQ(ReadAll(window->downloadPath), program);
        std::vector<std::string> agents;
        for (const HttpTestServer::Request& request : server.Requests())
            agents.push_back(request.userAgent.toStdString());
        // Three requests in this order, told apart by their user agents: the connection probe, a
        // size request, then the download itself.
        EXPECT_EQ(agents, (std::vector<std::string>{"ConnectionCheck", "FileSizeChecker", "FileDownloader"}));

        // Once the old program's process has ended, the script starts the
        // new one and, as it ran, deletes the old one.
        EXPECT_TRUE(QFile::exists(oldProgram));
        // Ending the process is what lets the replacement go ahead; until then the old file stays
        // in place.
        running->kill();
        running->waitForFinished();
        EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(marker); }, 20000))
            << "the new version did not start";
        EXPECT_EQ(ReadAll(marker).trimmed(), QFile::encodeName(window->downloadPath));
        // The replacement is finished once the file at AsidePath(oldProgram) is gone as well as
        // the old program itself.
        EXPECT_TRUE(ProcessEventsUntil([&] { return !QFile::exists(AsidePath(oldProgram)); }, 20000));
        EXPECT_FALSE(QFile::exists(oldProgram));
    }
}

TEST_F(UpdateWindow, FailedDownloadsSaveNothingAndKeepTheProgram)
{
    const QByteArray body = NewProgram(64 * 1024);
    HttpTestServer plain(HttpTestServer::Scheme::Http);
    plain.Serve("/new", {200, body});
    // What a file host may answer instead of the file, of the announced size.
    const QByteArray page = "<!DOCTYPE html><html><body>Sign in</body></html>" + QByteArray(64 * 1024, ' ');
    struct Case {
        const char* name;
        QString version;
        HttpTestServer::Reply reply;
        QString message;
    };
    // Each case must end with a second box reading "Error downloading file:" and its message; the
    // version "2.0/1" puts a slash into the file name, so the file cannot be created.
    const Case cases[] = {
        {"not found", "2.0.0.0", {404, "<html>Not Found</html>"}, "Server answered 404"},
        {"cut off", "2.0.0.0", {200, body, true, 1000}, "Download incomplete"},
        {"version that is no file name",
         "2.0/1",
         {200, body},
         "Failed to create file: " + desktop + "/" + GetProductName() + "_v2.0/1"},
        {"page instead of the program",
         "2.0.0.0",
         {200, page},
         "The downloaded file is not a program for this computer"},
        {"redirect to plain http",
         "2.0.0.0",
         {302, {}, true, -1, false, plain.Url("/new")},
         "Refused an address that is not https: " + plain.Url("/new")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        List(c.version);
        server.Serve("/new", c.reply);
        TForm6 window(nullptr);
        StandInForTheProgram(window);
        window.btnCheckUpdateClick();
        window.btnDownload->click();
        // Two boxes: the confirmation and the error.
        ASSERT_TRUE(ProcessEventsUntil([&] { return boxes.Count() == 2; }));
        EXPECT_EQ(boxes.Texts().at(1), "Error downloading file:\n" + c.message);
        EXPECT_EQ(window.lblStatus->text(), "Download error");
        EXPECT_EQ(StatusColour(window), Shown(window, Red));
        EXPECT_TRUE(window.btnCheckUpdate->isEnabled());
        EXPECT_FALSE(window.btnDownload->isEnabled());
        EXPECT_EQ(window.btnDownload->text(), "Download Update");
        // Nothing stays on the desktop in any of these cases, whether partial, rejected or never
        // created.
        EXPECT_EQ(DesktopEntries(), QStringList());
        // The installed file stays, so none of these failures starts a replacement.
        EXPECT_TRUE(QFile::exists(oldProgram));
        // A new check offers the download again.
        window.btnCheckUpdate->click();
        // The failure disables the download button, and a fresh check enables it again.
        EXPECT_TRUE(window.btnDownload->isEnabled());
    }
    // The plain http redirect target is refused from its address alone and is never requested.
    EXPECT_TRUE(plain.Requests().empty());
}

// The three ways a running download is stopped.
enum class Stop { CancelButton, CloseWindow, DestroyWindow };

// Takes the pointer by reference so that DestroyWindow can reset it, and the caller then sees a
// null window.
void StopDownload(std::unique_ptr<TForm6>& window, Stop stop)
{
    switch (stop) {
    case Stop::CancelButton: window->btnDownload->click(); break;
    case Stop::CloseWindow: window->close(); break;
    case Stop::DestroyWindow: window.reset(); break;
    }
}

TEST_F(UpdateWindow, CancelOrClosingStopsTheDownload)
{
    // Half the program arrives, then the server holds the connection.
    const QByteArray body = NewProgram(2 * 1024 * 1024);
    server.Serve("/new", {200, body, true, 256 * 1024, true});
    for (const Stop stop : {Stop::CancelButton, Stop::CloseWindow, Stop::DestroyWindow}) {
        SCOPED_TRACE(int(stop));
        boxes.Clear();
        auto window = WindowWithUpdate();
        window->show();
        window->btnDownload->click();
        // Waits until the progress shows the 2.0 MB total, so the stop lands mid-download with
        // data already received.
        ASSERT_TRUE(ProcessEventsUntil([&] { return window->lblProgressInfo->text().contains(" / 2.0 MB ("); }));
        EXPECT_GT(window->ProgressBar1->value(), 0);

        StopDownload(window, stop);
        EXPECT_EQ(DesktopEntries(), QStringList());
        // A stop raises no error box and no restart box; the only box is the one before the
        // download.
        EXPECT_EQ(boxes.Count(), 1) << "only the confirmation";
        // After DestroyWindow there is no window left to inspect.
        if (!window)
            continue;
        // Closing hides the window; only the cancel button leaves it visible.
        EXPECT_EQ(window->isVisible(), stop == Stop::CancelButton);
        EXPECT_FALSE(window->isDownloading);
        EXPECT_EQ(window->lblStatus->text(), "Download cancelled");
        EXPECT_EQ(window->lblProgressInfo->text(), "Ready");
        EXPECT_EQ(window->ProgressBar1->value(), 0);
        EXPECT_TRUE(window->btnCheckUpdate->isEnabled());
        EXPECT_EQ(window->btnDownload->text(), "Download Update");
        EXPECT_TRUE(window->btnDownload->isEnabled());
        // Nothing from the stopped download arrives later.
        QCoreApplication::processEvents();
        // The status is still the cancelled one after the pending events have been handled.
        EXPECT_EQ(window->lblStatus->text(), "Download cancelled");
    }
}

// Stopped once the whole file is saved, while the download makes sure it can
// be read: the file goes too.
TEST_F(UpdateWindow, StopAfterTheWholeFileArrivedRemovesIt)
{
    server.Serve("/new", {200, NewProgram(64 * 1024)});
    for (const Stop stop : {Stop::CancelButton, Stop::CloseWindow, Stop::DestroyWindow}) {
        SCOPED_TRACE(int(stop));
        boxes.Clear();
        auto window = WindowWithUpdate();
        StandInForTheProgram(*window);
        window->show();
        window->btnDownload->click();
        // The file appears once it is written, while the download is still checking it, and the
        // stop comes at that point.
        ASSERT_TRUE(ProcessEventsUntil([&] { return QFile::exists(window->downloadPath); }));

        StopDownload(window, stop);
        EXPECT_EQ(DesktopEntries(), QStringList());
        EXPECT_EQ(boxes.Count(), 1) << "only the confirmation";
        // The installed file is kept, so a stop at this point starts no replacement.
        EXPECT_TRUE(QFile::exists(oldProgram));
        if (window) {
            EXPECT_EQ(window->lblStatus->text(), "Download cancelled");
        }
    }
}

TEST_F(UpdateWindow, StartupCheckOpensAWindowOnlyForANewerVersion)
{
    struct Case {
        const char* name;
        QString listed;
        // Whether the owner widget still exists when the worker's check finishes.
        bool ownerStays;
        bool opens;
    };
    const Case cases[] = {
        {"newer", "2.0.0.0", true, true},
        {"same", "1.0.0.0", true, false},
        {"owner gone meanwhile", "2.0.0.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List(c.listed);
        auto owner = std::make_unique<QWidget>();
        // QPointer becomes null when the owner is destroyed, so the check can find out that the
        // owner is gone.
        const QPointer<QWidget> watched(owner.get());
        std::atomic<bool> done{false};
        // StartupUpdateCheck runs on a worker thread, and done tells the test when it has
        // returned.
        TThread::CreateAnonymousThread([watched, &done] {
            StartupUpdateCheck(watched);
            done = true;
        })->Start();
        // Destroying the owner right after the start races the check; for this case the test only
        // waits for the check to finish.
        if (!c.ownerStays)
            owner.reset();
        ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }));
        if (!owner)
            continue;
        // A window opened by the check is a child of the owner, so it is found here.
        const QList<TForm6*> windows = owner->findChildren<TForm6*>();
        ASSERT_EQ(windows.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_TRUE(windows.first()->isVisible());
            // The window opens non-modal, so it does not block the owner.
            EXPECT_FALSE(windows.first()->isModal());
            EXPECT_EQ(windows.first()->lblStatus->text(), "UPDATE AVAILABLE!");
        }
    }
    // None of these startup checks raises a message box.
    EXPECT_EQ(boxes.Count(), 0);
}

}   // namespace
