// The program's entry point under the application object the program uses:
// this test brings its own main, which makes that object instead of the
// plain one of the shared test main.

#include "app/Application.h"
#include "app/frm_Main.h"
#include "gui/ApplicationObject.h"
#include "gui/Dialogs.h"
#include "operations/WorkerFrame.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"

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
            jobsAfterNo = TOperationWorker::Running();
            Form1->windowHandle()->close();
        });
    });
    const Watchdog watchdog;

    EXPECT_EQ(RunApplication(*qApp), 0);
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(jobsAfterNo, 1);
    EXPECT_EQ(TOperationWorker::Running(), 0);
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
