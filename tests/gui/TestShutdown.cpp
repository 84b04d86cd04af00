// Closing the main window while jobs still wait on the server: the jobs are
// stopped and waited for, and the process ends cleanly. The program runs in
// a child process of this test; build with -DQUORVANE_SANITIZE=ON to run it
// under AddressSanitizer as well.

#include "app/Application.h"
#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "platform/Thread.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The clock fetch that showing the window starts runs the login user's own
// date, the set-clock job first timedatectl through sudo: both stand-ins
// are held up on the server.
const QStringList HeldUp = {"date", "timedatectl"};

TEST(Shutdown, ClosingTheMainWindowStopsTheJobsThatWaitAndEndsCleanly)
{
    LocalServer::RequireRunning();
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), HeldUp);

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ShutdownChild.*", "--gtest_also_run_disabled_tests"});
    const bool ended = child.waitForFinished(180000);
    LocalServer::WriteNames(LocalServer::CommandSleepFile(), {});   // lets the stand-ins go
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_TRUE(output.contains("jobs waiting on the server: yes")) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ] ShutdownChild.")) << output.toStdString();
    for (const char* trouble : {"did not stop", "QThread", "Sanitizer", "runtime error"})
        EXPECT_FALSE(output.contains(trouble)) << output.toStdString();
    // The set-clock job went no further than the command it waited in.
    EXPECT_EQ(LocalServer::ClockCalls(), QStringList{"timedatectl set-timezone Asia/Manila"});
}

// Disabled: run only as the child process of the test above.
TEST(ShutdownChild, DISABLED_MainWindowClosesWhileClockJobsWait)
{
    TestSettings::WriteLocalServer();
    MessageBoxScript boxes;
    QTimer::singleShot(0, [] {
        // Showing the window has started a clock fetch; add a set-clock job.
        Form1->Label4DblClick();
        const bool waiting = QTest::qWaitFor(
            [] {
                const QStringList sleeping = LocalServer::ReadNames(LocalServer::CommandSleepingFile());
                return std::all_of(HeldUp.begin(), HeldUp.end(),
                                   [&](const QString& name) { return sleeping.contains(name); });
            },
            60000);
        std::printf("jobs waiting on the server: %s\n", waiting ? "yes" : "no");
        std::fflush(stdout);
        Form1->close();
    });
    EXPECT_EQ(RunApplication(*qApp), 0);
    // By then no job was left running, and their late reports (the local
    // clock, "Update failed") were dropped.
    EXPECT_TRUE(TThread::StopAll(std::chrono::milliseconds(0)));
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

}
