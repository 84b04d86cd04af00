// The program's entry point under the application object the program uses:
// this test brings its own main, which makes that object instead of the
// plain one of the shared test main.

#include "app/Application.h"
#include "app/frm_Main.h"
#include "gui/ApplicationObject.h"
#include "gui/Dialogs.h"
#include "operations/WorkerFrame.h"
#include "platform/KnownFolders.h"
#include "platform/Thread.h"
#include "platform/VersionInfo.h"
#include "support/HttpTestServer.h"
#include "support/ProcessEvents.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateHttp.h"
#include "tools/frm_Update.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <thread>

namespace {

// A loopback address on which nothing listens: MySQL and SSH are refused at
// once, so the window opens unconnected and Reload fails.
const QString UnusedAddress = QStringLiteral("127.0.0.2");

void WriteUnreachableSettings()
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = UnusedAddress;
    TestSettings::Write(values);
}

// Ends the message loop with status 1 should a test's own steps not end it.
struct Watchdog {
    Watchdog()
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        timer.start(120000);
    }
    QTimer timer;
};

// An operation that runs until it is stopped.
class WaitingJob final : public TOperationWorker {
public:
    WaitingJob() : TOperationWorker("Waiting", UnusedAddress, {}, {}, {}, {}, false) { AfterConstruction(); }

protected:
    void Work(SSHClient&) override
    {
        while (!Terminated())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

// The update window's downloads: version 2.0.0.0 of this program listed
// with the stand-in new version behind its link, on a local https server.
class ServedUpdate {
public:
    ServedUpdate()
    {
        QFile program(QStringLiteral(QUORVANE_STAND_IN_PROGRAM));
        EXPECT_TRUE(program.open(QIODevice::ReadOnly));
        server.Serve("/new", {200, program.readAll()});
        server.Serve("/probe", {204, {}});
        server.Serve("/list.csv",
                     {200, ("AppName,Version,Link\n" + GetProductName() + ",2.0.0.0," + server.Url("/new")).toUtf8()});
        SetUpdateAddresses(server.Url("/list.csv"), server.Url("/probe"));
        SetTrustedCertificates(HttpTestServer::Certificate());
    }
    ~ServedUpdate()
    {
        SetUpdateAddresses({}, {});
        SetTrustedCertificates({});
    }

private:
    HttpTestServer server;
};

// What an update replaces: a file in a folder of the test's own, run by a
// live process that stands in for this one.
struct ProgramStandIn {
    ProgramStandIn()
    {
        const QString folder = TestEnvironment::Root() + "/installed";
        EXPECT_TRUE(QDir().mkpath(folder));
        path = folder + "/quorvane";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        process.start("sleep", {"60"});
        EXPECT_TRUE(process.waitForStarted());
    }
    ~ProgramStandIn()
    {
        process.kill();
        process.waitForFinished();
    }
    QString path;
    QProcess process;
};

// An update whose download completes while a job runs asks the main
// window's close question first. No keeps the program and its job, starts
// no replacement, drops the download and says so; run again and answered
// Yes, the update goes on as without a job: the replacement starts and the
// program ends.
//
// Worker threads' reports reach the windows only during the first run of the
// program in a process (its end marks the application as shutting down), so
// this test comes first.
TEST(ApplicationObject, UpdateWhileAJobRunsIsAskedAndNoKeepsTheJob)
{
    ASSERT_FALSE(TThread::ApplicationShuttingDown()) << "the program has run before in this process";
    WriteUnreachableSettings();
    const QString confirmation = QStringLiteral("Download New Version");
    const QString question = QStringLiteral("An operation is still running. Close anyway?");
    const QString notInstalled = QStringLiteral(
        "The update was not installed: an operation is still running.\nRun the update again once it has ended.");
    const QString desktop = DesktopFolder();
    ASSERT_TRUE(QDir().mkpath(desktop));
    // The replacement script is written under the temporary folder: one of
    // this test's own shows whether one was written.
    const QString temporary = TestEnvironment::Root() + "/tmp";
    ASSERT_TRUE(QDir().mkpath(temporary));
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const ServedUpdate update;
    ProgramStandIn installed;
    MessageBoxScript boxes;
    for (const TModalResult answer : {mrYes, mrNo, mrYes, mrYes})
        boxes.Answer(answer);

    bool declined = false;
    bool openAfterNo = false;
    int jobsAfterNo = 0;
    QStringList desktopAfterNo;
    QStringList temporaryAfterNo;
    QString statusAfterNo;
    bool offeredAfterNo = false;
    QString installedDownload;
    QTimer::singleShot(0, [&] {
        new WaitingJob;
        Form6->replacedProgram = {installed.path, installed.process.processId(), {}};
        Form6->show();
        Form6->btnDownload->click();
        const QString declinedDownload = Form6->downloadPath;
        declined = ProcessEventsUntil(
            [&] { return boxes.Texts().contains(notInstalled) && !QFile::exists(declinedDownload); });
        openAfterNo = Form1->isVisible();
        jobsAfterNo = RunningOperation::Count();
        desktopAfterNo = QDir(desktop).entryList(QDir::Files);
        temporaryAfterNo = QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        statusAfterNo = Form6->lblStatus->text();
        offeredAfterNo = Form6->btnDownload->isEnabled() && Form6->btnDownload->text() == "Download Update";

        Form6->btnDownload->click();
        installedDownload = Form6->downloadPath;
    });
    const Watchdog watchdog;

    EXPECT_EQ(RunApplication(*qApp), 0);
    EXPECT_TRUE(watchdog.timer.isActive()) << "the update did not end the program";
    EXPECT_TRUE(declined) << "the message was not shown or the download was kept";
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(jobsAfterNo, 1);
    EXPECT_EQ(desktopAfterNo, QStringList());
    EXPECT_EQ(temporaryAfterNo, QStringList()) << "a replacement script was written";
    EXPECT_EQ(statusAfterNo, "Download cancelled");
    EXPECT_TRUE(offeredAfterNo);
    EXPECT_EQ(RunningOperation::Count(), 0);

    // The boxes from the first confirmation on, which stands for the
    // confirmations by its first line.
    QStringList shown;
    for (const QString& text : boxes.Texts()) {
        if (text.startsWith(confirmation))
            shown << confirmation;
        else if (!shown.isEmpty())
            shown << text;
    }
    EXPECT_EQ(shown, QStringList({confirmation, question, notInstalled, confirmation, question,
                                  "Update starting...\n\nClick Ok to restart the application..."}))
        << boxes.Texts().join('\n').toStdString();

    // Once the old program's process has ended, the replacement starts the
    // new version.
    installed.process.kill();
    installed.process.waitForFinished();
    EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(installedDownload + ".started"); }, 20000))
        << "the new version did not start";
}

TEST(ApplicationObject, ExceptionLeavingAHandlerIsShownInTheExceptionBoxAndTheProgramGoesOn)
{
    WriteUnreachableSettings();
    MessageBoxScript boxes;

    // Once the message loop runs: Reload, whose list load raises the
    // database layer's error out of the click handler; then close the main
    // window, which ends the loop only if the program went on.
    bool closed = false;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(Form1->btnReload, Qt::LeftButton);
        QTimer::singleShot(0, [&] {
            closed = true;
            Form1->close();
        });
    });
    const Watchdog watchdog;

    EXPECT_EQ(RunApplication(*qApp), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Form1, nullptr);

    std::vector<MessageBoxRecord> exceptionBoxes;
    for (const MessageBoxRecord& record : boxes.Records()) {
        if (record.kind == MessageBoxRecord::Kind::Exception)
            exceptionBoxes.push_back(record);
    }
    ASSERT_EQ(exceptionBoxes.size(), 1u) << boxes.Texts().join('\n').toStdString();
    const QString text = exceptionBoxes.front().text;
    EXPECT_TRUE(text.startsWith("[FireDAC][Phys][MySQL]")) << text.toStdString();
    EXPECT_TRUE(text.contains(UnusedAddress)) << text.toStdString();
    EXPECT_EQ(boxes.Texts().last(), text) << "the click's exception is the last box";
}

// The desktop asks the main window to close while a job runs: the question
// is shown and answered, No leaves the program and its job running, Yes
// stops the job and ends the program.
TEST(ApplicationObject, CloseRequestWhileAJobRunsIsAskedAndNoKeepsTheProgramRunning)
{
    WriteUnreachableSettings();
    MessageBoxScript boxes;
    boxes.Answer(mrNo);
    boxes.Answer(mrYes);
    bool openAfterNo = false;
    int jobsAfterNo = 0;
    QTimer::singleShot(0, [&] {
        new WaitingJob;
        Form1->windowHandle()->close();
        QTimer::singleShot(0, [&] {
            openAfterNo = Form1->isVisible();
            jobsAfterNo = RunningOperation::Count();
            Form1->windowHandle()->close();
        });
    });
    const Watchdog watchdog;

    EXPECT_EQ(RunApplication(*qApp), 0);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(jobsAfterNo, 1);
    EXPECT_EQ(RunningOperation::Count(), 0);
    const QString question = QStringLiteral("An operation is still running. Close anyway?");
    EXPECT_EQ(boxes.Texts().filter(question).size(), 2) << boxes.Texts().join('\n').toStdString();
}

}

int main(int argc, char** argv)
{
    TestEnvironment::Install();
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
