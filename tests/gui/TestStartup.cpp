#include "app/frm_Main.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "gui/Dialogs.h"
#include "gui/Label.h"
#include "gui/StyleManager.h"
#include "platform/VersionInfo.h"
#include "ssh/KnownHosts.h"
#include "support/LocalServer.h"
#include "support/StallingForwarder.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A loopback port that nothing listens on.
constexpr int ClosedPort = 1;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        TestSettings::Remove();
    }

    static std::unique_ptr<TForm1> start(const TestSettings::Values& values)
    {
        TestSettings::Write(values);
        return std::make_unique<TForm1>(nullptr);
    }

    // Earlier tests leave Glossy active: another style must be active before
    // the start-up, or a check for Glossy proves nothing about its choice.
    static void ActivateAnotherStyleThanGlossy() { TStyleManager::SetStyle(TStyleManager::SystemStyleName); }
};

// Without the activity log's schema, which every program on the server
// shares: start-up makes it, or says why it could not.
class StartupServerWide : public StartupTest { };

TEST_F(StartupServerWide, ConnectsAndCreatesTheLogSchema)
{
    LocalServer::RootSql("DROP DATABASE IF EXISTS Redurero");
    MessageBoxScript boxes;
    auto form = start(TestSettings::LocalServer());
    form->show();

    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_TRUE(form->connected);
    EXPECT_EQ(form->windowTitle(), "Quorvane v" + GetAppVersion());
    EXPECT_EQ(form->settings.Server, LocalServer::Host);
    EXPECT_EQ(form->FDConnection1.Params.Values("Database"), "mysql");
    EXPECT_EQ(form->FDConnection1.Params.Values("Port"), "3306");

    const QString columns = LocalServer::RootSql(
        "SELECT column_name, column_type, is_nullable, IFNULL(column_default, 'NULL'), column_key"
        " FROM information_schema.columns WHERE table_schema = 'Redurero' AND table_name = 'logdata'"
        " ORDER BY ordinal_position");
    EXPECT_EQ(columns.trimmed(), "dbname\tvarchar(250)\tNO\t''\tPRI\n"
                                 "bname\tvarchar(250)\tYES\t''\t\n"
                                 "restored\tdatetime\tYES\t'0000-00-00 00:00:00'\t\n"
                                 "dropped\tdatetime\tYES\t'0000-00-00 00:00:00'\t\n"
                                 "truncated\tdatetime\tYES\t'0000-00-00 00:00:00'");
    EXPECT_EQ(LocalServer::RootSql("SELECT engine, table_collation FROM information_schema.tables"
                                   " WHERE table_schema = 'Redurero' AND table_name = 'logdata'")
                  .trimmed(),
              "InnoDB\tlatin1_swedish_ci");

    // A second start finds everything in place and says nothing.
    form.reset();
    auto again = start(TestSettings::LocalServer());
    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_TRUE(again->connected);
}

TEST_F(StartupTest, UnreachableServerOpensUnconnected)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.mySQLPort = ClosedPort;
    MessageBoxScript boxes;
    auto form = start(values);
    form->show();

    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.startsWith("Connection failed: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("[FireDAC]")) << text.toStdString();
    EXPECT_TRUE(text.contains("127.0.0.1")) << text.toStdString();
    EXPECT_FALSE(form->connected);
    EXPECT_EQ(form->windowTitle(), "Quorvane v" + GetAppVersion());
    EXPECT_EQ(form->Label4->text(), "Server Date/Time");
    EXPECT_FALSE(form->Timer1.isActive());
}

// Start-up's first SSH connection says why the server's host key is
// refused; the clock fetch that follows falls back to the PC's clock without
// saying it again.
TEST_F(StartupTest, UnreadableKnownHostsFileIsToldOnce)
{
    const QString knownHosts = KnownHosts::FilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(knownHosts).absolutePath()));
    QFile file(knownHosts);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_GT(file.write((LocalServer::Host + '\n').toUtf8()), 0);
    file.close();
    MessageBoxScript boxes;
    auto form = start(TestSettings::LocalServer());
    form->show();

    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Label4->text().startsWith("Local Date/Time: "); }, 120000))
        << form->Label4->text().toStdString();
    const QStringList texts = boxes.Texts();
    EXPECT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.value(0).startsWith("The known-hosts file\n" + knownHosts + "\ncannot be read: line 1 "))
        << texts.value(0).toStdString();
    EXPECT_EQ(texts.value(1), "Failed to connect to the server.");
    // Later start-ups of this program need a file they can read.
    QFile::remove(knownHosts);
}

TEST_F(StartupServerWide, UserWhoMayNotCreateDatabasesIsToldAndStartupGoesOn)
{
    LocalServer::RootSql("DROP DATABASE IF EXISTS Redurero");
    TestSettings::Values values = TestSettings::LocalServer();
    values.mySQLUser = LocalServer::MySQLLimitedUser;
    values.mySQLPassword = LocalServer::MySQLLimitedPassword;
    MessageBoxScript boxes;
    auto form = start(values);

    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.startsWith("Connection failed:  Access denied for user")) << text.toStdString();
    EXPECT_TRUE(form->connected);
    EXPECT_EQ(LocalServer::RootSql("SHOW DATABASES LIKE 'Redurero'").trimmed(), "");
}

// The server stops answering once the lending list's first statement has
// reached it: the window gives up after the connection's read time-out
// (shortened here from its ten minutes, but not below what start-up's
// other statements may take on a server that other test programs keep
// busy) and says so, instead of waiting for ever. The forwarder lets go of the connection itself only after two
// minutes, so a window that waited would be told by it.
TEST_F(StartupTest, ServerThatStopsAnsweringDuringTheListLoadGivesTheErrorBox)
{
    struct ShortReadTimeout {
        ShortReadTimeout() { TFDConnection::SetReadTimeout(std::chrono::seconds(10)); }
        ~ShortReadTimeout() { TFDConnection::SetReadTimeout(TFDConnection::ReadTimeout); }
    } shortReadTimeout;
    StallingForwarder forwarder(LocalServer::MySQLPort, "SHOW DATABASES LIKE 'zorvsoftdb%'", std::chrono::minutes(2));
    TestSettings::Values values = TestSettings::LocalServer();
    values.mySQLPort = forwarder.Port();
    MessageBoxScript boxes;
    auto form = start(values);

    EXPECT_TRUE(forwarder.Stalled());
    EXPECT_TRUE(forwarder.ClientGaveUp()) << "the window waited until the forwarder let go";
    ASSERT_EQ(boxes.Count(), 1) << boxes.Texts().join(" | ").toStdString();
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.startsWith("Connection failed: ")) << text.toStdString();
}

TEST_F(StartupTest, UnknownSavedStyleFallsBackToGlossy)
{
    for (const QString& saved : {QStringLiteral("No Such Style"), QString()}) {
        TestSettings::Values values = TestSettings::LocalServer();
        values.defaultThemes = saved;
        ActivateAnotherStyleThanGlossy();
        MessageBoxScript boxes;
        auto form = start(values);
        EXPECT_EQ(boxes.Texts(), QStringList{"Style '" + saved + "' not found"});
        EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
        EXPECT_TRUE(form->connected);
    }
}

TEST_F(StartupTest, StyleNameIsMatchedWithoutCase)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.defaultThemes = "gLOSSY";
    ActivateAnotherStyleThanGlossy();
    MessageBoxScript boxes;
    auto form = start(values);
    EXPECT_EQ(boxes.Texts(), QStringList{});
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
}

TEST_F(StartupTest, LibraryFolderBecomesCurrent)
{
    MessageBoxScript boxes;
    auto form = start(TestSettings::LocalServer());
    EXPECT_EQ(QDir::currentPath(), qEnvironmentVariable("XDG_DATA_HOME") + "/Vexo Department DLL");
    EXPECT_FALSE(form->volumeSerial.isEmpty());
    EXPECT_EQ(form->Label3->text(), form->volumeSerial);
}

}
