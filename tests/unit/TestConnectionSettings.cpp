/*
 * Checks how connection settings are seeded, read and reported: the first-run defaults, leaving an
 * existing key untouched, case-insensitive reading, the failure messages, and the trimming of a
 * leading prefix from connection errors. Each fixture test starts from an empty store.
 * MessageBoxScript captures the boxes the code under test would show, so their count and texts can
 * be asserted.
 */
#include "app/frm_Main.h"
#include "common/ConnectionSettings.h"
#include "gui/Dialogs.h"
#include "platform/Registry.h"
#include "support/TestSettings.h"

#include <gtest/gtest.h>

namespace {

class ConnectionSettingsTest : public ::testing::Test {
protected:
    // Every fixture test begins with no settings store at all, so the first-run paths are taken.
    void SetUp() override { TestSettings::Remove(); }

public:
    // Opens SettingsKey for writing, creating it when absent, and hands it to edit. A failed
    // ASSERT returns from this helper only, not from the calling test.
    static void change(const std::function<void(TRegistry&)>& edit)
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
        edit(registry);
    }
};

TEST_F(ConnectionSettingsTest, FirstRunWritesExactlyTheTenDefaults)
{
    MessageBoxScript boxes;
    // No key exists at this point, so this takes the first-run path.
    CreateDefaultConnectionSettings();

    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    struct Expected {
        const char* name;
        TRegDataType type;
        QVariant value;
    };
    const std::vector<Expected> expected = {
        {"Server", TRegDataType::rdString, DefaultServerAddress},
        {"SSHUsername", TRegDataType::rdString, "tegv"},
        {"SSHPassword", TRegDataType::rdString, "tegv"},
        {"SSHPort", TRegDataType::rdInteger, 3306},
        {"mySQLUsername", TRegDataType::rdString, "qz7wk"},
        {"mySQLPassword", TRegDataType::rdString, "93r7b0xw6p1165"},
        {"mySQLPort", TRegDataType::rdInteger, 3306},
        {"defaultDatabase", TRegDataType::rdString, "mysql"},
        {"defaultThemes", TRegDataType::rdString, "Glossy"},
        {"AutoBackupEnabled", TRegDataType::rdInteger, 1},
    };
    // Comparing the count catches any extra value beyond the ten listed.
    EXPECT_EQ(registry.GetValueNames().size(), static_cast<qsizetype>(expected.size()));
    for (const Expected& value : expected) {
        SCOPED_TRACE(value.name);
        // ASSERT, so a wrong type stops the test before the value is read with the wrong accessor.
        ASSERT_EQ(registry.GetDataType(value.name), value.type);
        if (value.type == TRegDataType::rdInteger)
            EXPECT_EQ(registry.ReadInteger(value.name), value.value.toInt());
        else
            EXPECT_EQ(registry.ReadString(value.name), value.value.toString());
    }
    // Seeding the defaults must show no message box.
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ConnectionSettingsTest, DefaultServerIsPrivateRange)
{
    const QStringList parts = DefaultServerAddress.split('.');
    ASSERT_EQ(parts.size(), 4);
    const int first = parts[0].toInt();
    const int second = parts[1].toInt();
    // Accepts only 10.x, 172.16 to 172.31 and 192.168.x, the private IPv4 ranges.
    EXPECT_TRUE(first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168));
}

TEST_F(ConnectionSettingsTest, ExistingKeyGetsNothingAdded)
{
    // Any single value makes the key exist, and that alone keeps the defaults from being written.
    change([](TRegistry& r) { r.WriteString("Server", "127.0.0.1"); });
    CreateDefaultConnectionSettings();

    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(registry.GetValueNames(), QStringList{"Server"});
}

TEST_F(ConnectionSettingsTest, ReadsAllValuesWhateverTheCaseOfTheirNames)
{
    TestSettings::WriteLocalServer();
    // Writes the server name in lower case; the read must still find it and return 127.0.0.2.
    change([](TRegistry& r) { r.WriteString("server", "127.0.0.2"); });

    MessageBoxScript boxes;
    ConnectionSettings settings;
    EXPECT_TRUE(ReadConnectionSettings(settings, SettingsScope::All));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(settings.Server, "127.0.0.2");
    // The remaining values come from WriteLocalServer, so the port is the local server's 22.
    EXPECT_EQ(settings.SSHPort, 22);
    EXPECT_EQ(settings.mySQLPassword, "93r7b0xw6p1165");
    EXPECT_EQ(settings.defaultThemes, "Glossy");
}

TEST_F(ConnectionSettingsTest, MissingKeyLeavesTheCopyAndSaysSo)
{
    MessageBoxScript boxes;
    ConnectionSettings settings;
    settings.Server = "kept";
    // No key exists after SetUp, so the read fails and exactly one box says so.
    EXPECT_FALSE(ReadConnectionSettings(settings, SettingsScope::All));
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to open registry key for reading."});
    EXPECT_EQ(settings.Server, "kept");
}

TEST_F(ConnectionSettingsTest, ReadingStopsAtTheFirstBadValue)
{
    struct Case {
        const char* name;
        std::function<void(TRegistry&)> spoil;
        QString message;
        bool portsRead;   // whether SSHPort was read before the failure
    };
    const std::vector<Case> cases = {
        {"missing SSHPort", [](TRegistry& r) { r.DeleteValue("SSHPort"); },
         "Error accessing the registry: Failed to get data for 'SSHPort'", false},
        {"mySQLPort as text", [](TRegistry& r) { r.WriteString("mySQLPort", "3306"); },
         "Error accessing the registry: Invalid data type for 'mySQLPort'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh store holding every value, then spoils one of them.
        TestSettings::Remove();
        TestSettings::WriteLocalServer();
        change(c.spoil);

        MessageBoxScript boxes;
        ConnectionSettings settings;
        settings.defaultDatabase = "before";
        EXPECT_FALSE(ReadConnectionSettings(settings, SettingsScope::All));
        EXPECT_EQ(boxes.Texts(), QStringList{c.message});
        // Values read before the bad one stay in the copy; SSHPassword is read before SSHPort.
        EXPECT_EQ(settings.SSHPassword, "tegv");
        // 0 when SSHPort itself is the missing value, since it is never assigned.
        EXPECT_EQ(settings.SSHPort, c.portsRead ? 22 : 0);
        // defaultDatabase is never reached, so the value set before the call survives, and
        // defaultThemes stays empty.
        EXPECT_EQ(settings.defaultDatabase, "before");
        EXPECT_EQ(settings.defaultThemes, "");
    }
}

TEST(ConnectionFailedText, RemovesOnlyALeadingPrefix)
{
    // Only a bracketed prefix at the very start is cut. The space after it stays, which is why the
    // first case has two spaces after the colon.
    const std::vector<std::pair<QString, QString>> cases = {
        {"[FireDAC][Phys][MySQL] Access denied", "Connection failed:  Access denied"},
        {"[FireDAC][Phys][MySQL]Access denied", "Connection failed: Access denied"},
        {"Access denied", "Connection failed: Access denied"},
        {"Error [FireDAC][Phys][MySQL] later", "Connection failed: Error [FireDAC][Phys][MySQL] later"},
        {"", "Connection failed: "},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ConnectionFailedText(message), shown) << message.toStdString();
}

}
