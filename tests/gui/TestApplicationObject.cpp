// The program's entry point under the application object the program uses:
// this test brings its own main, which makes that object instead of the
// plain one of the shared test main.

#include "app/Application.h"
#include "app/frm_Main.h"
#include "gui/ApplicationObject.h"
#include "gui/Dialogs.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A loopback address on which nothing listens: MySQL and SSH are refused at
// once, so the window opens unconnected and Reload fails.
const QString UnusedAddress = QStringLiteral("127.0.0.2");

TEST(ApplicationObject, ExceptionLeavingAHandlerIsShownInTheExceptionBoxAndTheProgramGoesOn)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = UnusedAddress;
    TestSettings::Write(values);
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
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(120000);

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

}

int main(int argc, char** argv)
{
    TestEnvironment::Install();
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
