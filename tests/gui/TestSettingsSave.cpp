#include "app/frm_Main.h"
#include "common/ConnectionSettings.h"
#include "db/FDQuery.h"
#include "gui/Dialogs.h"
#include "gui/Label.h"
#include "platform/Registry.h"
#include "platform/Thread.h"
#include "support/LocalServer.h"
#include "support/LoopbackSocket.h"
#include "support/StallingForwarder.h"
#include "support/ServerDatabases.h"
#include "support/TestSettings.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

const QString Success = QStringLiteral("Connection settings updated successfully.");
const QString SavedAnyway =
    QStringLiteral("\n\nThe new settings were saved. Press Reload once the server can be reached.");
const QString DateCall = QStringLiteral("date +%a %b %d, %Y %H:%M:%S");
const QString ExtraPosSchema = QStringLiteral("zorvposdb_settings_save");

// A loopback port held by a bound socket that does not listen, so a
// connection there is refused, until Start() makes it pass every connection
// on to the test server's MySQL port: the server "comes back".
class MySQLForwarder {
public:
    // Once started, the forwarder owns the socket.
    ~MySQLForwarder()
    {
        if (!forwarder)
            ::close(reserved);
    }
    int Port() const { return LoopbackSocket::PortOf(reserved); }
    void Start() { forwarder.emplace(LocalServer::MySQLPort, QByteArray(), std::chrono::seconds(0), reserved); }

private:
    const int reserved = LoopbackSocket::Bound(0);
    std::optional<StallingForwarder> forwarder;
};

// This machine's clock as the server's date command shows it (the server is
// this machine), to the second.
QDateTime ServerNow()
{
    QProcess date;
    date.start("date", {"+%Y-%m-%d %H:%M:%S"});
    EXPECT_TRUE(date.waitForFinished(30000));
    QDateTime now =
        QDateTime::fromString(QString::fromUtf8(date.readAllStandardOutput()).trimmed(), "yyyy-MM-dd HH:mm:ss");
    now.setTimeSpec(Qt::UTC);
    return now;
}

int StoredInteger(const QString& name)
{
    TRegistry registry(KEY_READ);
    EXPECT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    return registry.ReadInteger(name);
}

QStringList StoredValueNames()
{
    TRegistry registry(KEY_READ);
    EXPECT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    return registry.GetValueNames();
}

QStringList GridColumn(QTableView* grid, int column)
{
    QStringList cells;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        cells << grid->model()->index(row, column).data().toString();
    return cells;
}

QString CurrentMySQLUser(TFDConnection& connection)
{
    TFDQuery query;
    query.Connection = &connection;
    query.SQL.SetText("SELECT CURRENT_USER()");
    query.Open();
    return query.Fields(0).AsString();
}

// The program as start-up leaves it, connected to the local test server, with
// the menu's settings editor open over it.
class SettingsSave : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LocalServer::RequireRunning(); }

    void SetUp() override
    {
        TestSettings::Remove();
        TestSettings::WriteLocalServer();
        form = std::make_unique<TForm1>(nullptr);
        ASSERT_TRUE(form->connected);
        SystemInformation = new TSystemInformation(nullptr);
        editor = new TSettings(form.get());
        ASSERT_EQ(boxes.Texts(), QStringList{});
        dateCallsBefore = LocalServer::ClockCalls().count(DateCall);
    }

    void TearDown() override
    {
        // A save starts a clock fetch on a thread of its own.
        EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(60)));
        delete SystemInformation;
        SystemInformation = nullptr;
        delete editor;
        form.reset();
        LocalServer::RootSql("DROP DATABASE IF EXISTS " + ExtraPosSchema);
    }

    // A point-of-sale schema that only a reload of the lists can show.
    static void AddPosSchema() { LocalServer::RootSql("CREATE DATABASE " + ExtraPosSchema); }

    QStringList PosGrid() const { return GridColumn(form->DBGrid2, 0); }

    // The fixtures that the lending list shows, in its order.
    QStringList LendingFixtures() const
    {
        QStringList listed;
        for (int row = 0; row < form->ClientDataSet1.RecordCount(); ++row)
            listed << form->ClientDataSet1.TextAt(row, "database_name");
        return ServerDatabases::FixturesAnd(listed, {});
    }

    qsizetype NewDateCalls() const { return LocalServer::ClockCalls().count(DateCall) - dateCallsBefore; }

    MessageBoxScript boxes;
    std::unique_ptr<TForm1> form;
    TSettings* editor = nullptr;
    qsizetype dateCallsBefore = 0;
};

TEST_F(SettingsSave, MovesTheProgramToAnotherMySQLUserAndBack)
{
    const QString user = QStringLiteral("quorvane_second");
    const QString password = QStringLiteral("second-pass");
    LocalServer::RootSql(QString("CREATE USER '%1'@'localhost' IDENTIFIED BY '%2';"
                                 "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
                                 "GRANT ALL PRIVILEGES ON *.* TO '%1'@'localhost', '%1'@'127.0.0.1';")
                             .arg(user, password));
    const auto dropUser =
        qScopeGuard([&] { LocalServer::RootSql(QString("DROP USER '%1'@'localhost', '%1'@'127.0.0.1'").arg(user)); });
    AddPosSchema();
    ASSERT_FALSE(PosGrid().contains(ExtraPosSchema));

    // What the program holds while the success message stands open.
    QDateTime clockShown;
    bool tickRunning = false;
    boxes.OnShow([&](const MessageBoxRecord& box) {
        if (box.text == Success) {
            clockShown = form->serverClock;
            tickRunning = form->Timer1.isActive();
        }
    });

    const QDateTime before = ServerNow();
    editor->txtmySQLUsername->setText(user);
    editor->txtmySQLPassword->setText(password);
    editor->btnSave->click();
    const QDateTime after = ServerNow();

    EXPECT_EQ(boxes.Texts(), QStringList{Success});
    EXPECT_EQ(form->settings.mySQLUsername, user);
    EXPECT_EQ(CurrentMySQLUser(form->FDConnection1), user + "@127.0.0.1");
    EXPECT_EQ(editor->txtmySQLUsername->text(), user);
    EXPECT_TRUE(PosGrid().contains(ExtraPosSchema));
    // The server's date was read as root (the date stand-in is on sudo's
    // path only) and set the clock before the success message.
    EXPECT_EQ(NewDateCalls(), 1);
    EXPECT_TRUE(tickRunning);
    EXPECT_LE(before, clockShown);
    EXPECT_LE(clockShown, after);

    LocalServer::RootSql("DROP DATABASE " + ExtraPosSchema);
    editor->txtmySQLUsername->setText(LocalServer::MySQLUser);
    editor->txtmySQLPassword->setText(LocalServer::MySQLPassword);
    editor->btnSave->click();

    EXPECT_EQ(boxes.Texts(), QStringList({Success, Success}));
    EXPECT_EQ(CurrentMySQLUser(form->FDConnection1), LocalServer::MySQLUser + "@127.0.0.1");
    EXPECT_FALSE(PosGrid().contains(ExtraPosSchema));
    // One server value, still read as Server.
    EXPECT_EQ(StoredValueNames().filter(QRegularExpression("^server$", QRegularExpression::CaseInsensitiveOption)),
              QStringList{"Server"});
}

TEST_F(SettingsSave, UnreachableMySQLKeepsTheSavedValuesAndTheProgramUsable)
{
    MySQLForwarder forwarder;
    const QStringList lendingShown = LendingFixtures();
    const QStringList posShown = PosGrid();
    ASSERT_FALSE(lendingShown.isEmpty());
    ASSERT_FALSE(posShown.isEmpty());

    editor->txtmySQLPort->setText(QString::number(forwarder.Port()));
    editor->btnSave->click();

    ASSERT_EQ(boxes.Count(), 1);
    const QString text = boxes.Texts().first();
    EXPECT_TRUE(text.startsWith("Connection failed: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("[FireDAC]")) << text.toStdString();
    EXPECT_TRUE(text.contains("127.0.0.1")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(SavedAnyway)) << text.toStdString();
    // Nothing after the connection: no clock, no lists.
    EXPECT_EQ(NewDateCalls(), 0);
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_EQ(StoredInteger("mySQLPort"), forwarder.Port());
    EXPECT_EQ(form->settings.mySQLPort, forwarder.Port());
    EXPECT_EQ(editor->txtmySQLPort->text(), QString::number(forwarder.Port()));
    EXPECT_EQ(LendingFixtures(), lendingShown);
    EXPECT_EQ(PosGrid(), posShown);

    // The server answers on that port again: Reload picks the lists up.
    AddPosSchema();
    forwarder.Start();
    boxes.Clear();
    form->btnReloadClick();
    EXPECT_EQ(boxes.Texts(), QStringList{});
    QStringList reloaded = ServerDatabases::FixturesAnd(PosGrid(), {ExtraPosSchema});
    reloaded.sort();
    QStringList expected = ServerDatabases::FixturesAnd(posShown, {ExtraPosSchema}) + QStringList{ExtraPosSchema};
    expected.sort();
    EXPECT_EQ(reloaded, expected);
    EXPECT_EQ(LendingFixtures(), lendingShown);
}

// SSH is made unreachable with a wrong SSH password: the login is refused
// while MySQL, which does not use it, still answers.
TEST_F(SettingsSave, UnreachableSSHStillReloadsTheLists)
{
    AddPosSchema();
    editor->txtSSHPassword->setText("not-the-password");
    editor->btnSave->click();

    EXPECT_EQ(boxes.Texts(),
              QStringList({"Unable to connect to ZorvLoans server!", "Failed to connect to the server.", Success}));
    EXPECT_EQ(NewDateCalls(), 0);
    EXPECT_TRUE(PosGrid().contains(ExtraPosSchema));
    EXPECT_EQ(form->settings.SSHPassword, "not-the-password");
}

TEST_F(SettingsSave, PortTextsThatAreNotNumbersSaveTheDefaultPorts)
{
    struct PortCase {
        const char* name;
        QString text;
        bool keyDeleted;
    };
    const PortCase cases[] = {{"letters", "abc", false}, {"empty, key deleted meanwhile", "", true}};
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        {
            TRegistry registry(KEY_WRITE);
            ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
            registry.WriteInteger("SSHPort", 2222);
            registry.WriteInteger("mySQLPort", 3307);
        }
        if (c.keyDeleted)
            TestSettings::Remove();
        editor->txtSSHPort->setText(c.text);
        editor->txtmySQLPort->setText(c.text);
        editor->btnSave->click();

        EXPECT_EQ(boxes.Texts(), QStringList{Success});
        EXPECT_EQ(StoredInteger("SSHPort"), 22);
        EXPECT_EQ(StoredInteger("mySQLPort"), 3306);
        EXPECT_EQ(editor->txtSSHPort->text(), "22");
        EXPECT_EQ(editor->txtmySQLPort->text(), "3306");
        if (c.keyDeleted) {
            // The eight values, and not the theme or the auto-backup flag.
            QStringList names = StoredValueNames();
            names.sort();
            EXPECT_EQ(names, QStringList({"SSHPassword", "SSHPort", "SSHUsername", "defaultDatabase", "mySQLPassword",
                                          "mySQLPort", "mySQLUsername", "server"}));
            EXPECT_EQ(form->settings.Server, LocalServer::Host);
        }
    }
}

TEST_F(SettingsSave, LogSchemaRefusedStillEndsWithSuccess)
{
    editor->txtmySQLUsername->setText(LocalServer::MySQLLimitedUser);
    editor->txtmySQLPassword->setText(LocalServer::MySQLLimitedPassword);
    editor->btnSave->click();

    const QStringList texts = boxes.Texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts[0].startsWith("Connection failed:  Access denied for user")) << texts[0].toStdString();
    EXPECT_EQ(texts[1], Success);
    EXPECT_EQ(NewDateCalls(), 1);
    EXPECT_EQ(CurrentMySQLUser(form->FDConnection1), LocalServer::MySQLLimitedUser + "@127.0.0.1");
}

// Without the activity log's schema, which every program on the server
// shares: the save makes it.
class SettingsSaveServerWide : public SettingsSave { };

TEST_F(SettingsSaveServerWide, SaveMakesTheLogSchemaAgain)
{
    LocalServer::RootSql("DROP DATABASE IF EXISTS Redurero");
    editor->btnSave->click();

    EXPECT_EQ(boxes.Texts(), QStringList{Success});
    EXPECT_EQ(LocalServer::RootSql("SHOW TABLES IN Redurero").trimmed(), "logdata");
}

TEST_F(SettingsSave, UnwritableKeyWritesAndRefreshesNothing)
{
    // A store that is not valid JSON is never overwritten.
    QFile store(TRegistry::StorePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("not json");
    store.close();
    editor->txtHost->setText("127.0.0.2");
    editor->btnSave->click();

    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to open registry key for writing."});
    EXPECT_EQ(form->settings.Server, LocalServer::Host);
    EXPECT_EQ(NewDateCalls(), 0);
}

}
