/*
 * Checks that start-up looks for updates only when the main window has a connection. Each test
 * serves an update list and a probe from a local HTTPS test server. SetUp points the update check
 * at that server and trusts its certificate. A connected start must open the update window by
 * itself; an unconnected one must send no request at all.
 */
#include "support/HttpTestServer.h"
#include "support/LocalServer.h"
#include "support/ProcessEvents.h"
#include "support/TestSettings.h"

#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "platform/VersionInfo.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateHttp.h"
#include "tools/frm_Update.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A loopback port that nothing listens on.
constexpr int ClosedPort = 1;

class StartupUpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        server.Serve("/probe", {204, {}});
        server.Serve("/list.csv", {200, (GetProductName() + ",9.0.0.0," + server.Url("/new")).toUtf8()});
        SetUpdateAddresses(server.Url("/list.csv"), server.Url("/probe"));
        SetTrustedCertificates(HttpTestServer::Certificate());
    }

    void TearDown() override
    {
        // The addresses and the certificate are emptied because the server they name ends with the
        // fixture.
        SetUpdateAddresses({}, {});
        SetTrustedCertificates({});
    }

    MessageBoxScript boxes;
    HttpTestServer server;
};

TEST_F(StartupUpdateCheckTest, ConnectedMainWindowOpensTheUpdateWindow)
{
    TestSettings::WriteLocalServer();
    auto form = std::make_unique<TForm1>(nullptr);
    form->show();
    ASSERT_TRUE(form->connected);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->findChildren<TForm6*>().isEmpty(); }, 30000));
    const QList<TForm6*> windows = form->findChildren<TForm6*>();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows.first()->isVisible());
    EXPECT_FALSE(windows.first()->isModal());
    EXPECT_EQ(windows.first()->lblLatestVersion->text(), "Latest Version: 9.0.0.0");
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(StartupUpdateCheckTest, UnconnectedMainWindowDoesNotCheck)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.mySQLPort = ClosedPort;
    TestSettings::Write(values);
    auto form = std::make_unique<TForm1>(nullptr);
    form->show();
    ASSERT_FALSE(form->connected);
    // The condition is never true, so this waits the full second, giving any update check time to
    // reach the server before the requests are counted.
    ProcessEventsUntil([] { return false; }, 1000);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(form->findChildren<TForm6*>().isEmpty());
}

}   // namespace
