/*
 * Exercises TRegistry, a store of keys and typed values that persists as one JSON file under
 * XDG_CONFIG_HOME. The helpers read and write that file directly, so tests can check its JSON
 * shape and plant files as other tools would write them. RegistryTest deletes the store folder
 * before and after each test, so every test starts with no file. The tests cover the KEY_READ,
 * KEY_WRITE and default access modes, case-insensitive lookup, paths relative to the open key,
 * ERegistryException messages, and writes that fail while leaving the file byte for byte
 * unchanged.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// Backslash-separated with no leading backslash; later tests also reach it with leading, doubled
// and trailing separators.
const QString Key = QStringLiteral("Software\\VexoQuorvane\\SSHConnection");

// Removing this folder removes the whole store, which is how each test resets state.
QString StoreFolder()
{
    return QFileInfo(TRegistry::StorePath()).absolutePath();
}

QByteArray StoreBytes()
{
    QFile file(TRegistry::StorePath());
    // A missing or unreadable file gives empty bytes, so before-and-after comparisons still work
    // when no file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject StoreJson()
{
    // Content that is not a JSON object gives an empty object, so value lookups simply find
    // nothing.
    return QJsonDocument::fromJson(StoreBytes()).object();
}

void WriteStore(const QByteArray& bytes)
{
    // mkpath is needed because SetUp deleted the folder. A failing ASSERT_TRUE below returns only
    // from this helper; the calling test carries on with the failure recorded.
    QDir().mkpath(StoreFolder());
    QFile file(TRegistry::StorePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The message of the ERegistryException that action raises, empty when none.
QString RegistryError(const std::function<void()>& action)
{
    // Only ERegistryException is caught; any other exception escapes and fails the test.
    try {
        action();
    } catch (const ERegistryException& error) {
        return error.Message();
    }
    return QString();
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(StoreFolder()).removeRecursively(); }
    // Cleaning up after the test too keeps a store from leaking into the next suite.
    void TearDown() override { QDir(StoreFolder()).removeRecursively(); }
};

TEST_F(RegistryTest, StoreLivesInXdgConfigHome)
{
    // Relies on the test environment setting XDG_CONFIG_HOME.
    EXPECT_EQ(TRegistry::StorePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/VexoQuorvane/HKEY_CURRENT_USER.json");
}

// With KEY_READ even OpenKey with create set fails, and none of these lookups may create the
// folder.
TEST_F(RegistryTest, MissingFileHoldsNoKeyAndReadingWritesNothing)
{
    TRegistry registry(KEY_READ);
    EXPECT_FALSE(registry.KeyExists(Key));
    EXPECT_FALSE(registry.OpenKeyReadOnly(Key));
    EXPECT_FALSE(registry.OpenKey(Key, false));
    EXPECT_FALSE(registry.OpenKey(Key, true)) << "read access cannot create";
    EXPECT_FALSE(QFileInfo::exists(StoreFolder()));
}

TEST_F(RegistryTest, CreatingAKeyWritesItPrivatelyAndAtomically)
{
    {
        // The writer goes out of its scope before the file is inspected.
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.CloseKey();
    }
    EXPECT_TRUE(StoreJson().value(Key).isObject());
    TRegistry reader(KEY_READ);
    EXPECT_TRUE(reader.KeyExists(Key));
    EXPECT_TRUE(reader.KeyExists("Software\\VexoQuorvane")) << "a key above an existing key exists";
    // Matching goes by whole path segments, so a truncated last segment names no key.
    EXPECT_FALSE(reader.KeyExists("Software\\VexoQuorvan"));

    struct stat info { };
    ASSERT_EQ(stat(QFile::encodeName(TRegistry::StorePath()).constData(), &info), 0);
    // Only owner read and write bits may be set.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // QDir::Hidden also lists dot-files, so a leftover temporary file of any name would show up
    // here.
    EXPECT_EQ(QDir(StoreFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"HKEY_CURRENT_USER.json"})
        << "no temporary file is left beside the store";
}

TEST_F(RegistryTest, ValuesRoundTripInTheDocumentedShape)
{
    {
        // Default access can both create keys and write values.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.WriteString("Server", "127.0.0.1");
        registry.WriteInteger("SSHPort", 22);
        registry.WriteInteger("Negative", -5);
        registry.WriteString("Empty", "");
        registry.WriteExpandString("Path", "%HOME%/x");
    }
    const QJsonObject values = StoreJson().value(Key).toObject();
    // Strings are stored as REG_SZ and integers as REG_DWORD with a JSON number as data.
    EXPECT_EQ(values.value("Server").toObject(), (QJsonObject{{"type", "REG_SZ"}, {"data", "127.0.0.1"}}));
    EXPECT_EQ(values.value("SSHPort").toObject(), (QJsonObject{{"type", "REG_DWORD"}, {"data", 22}}));

    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKeyReadOnly(Key));
    EXPECT_EQ(reader.ReadString("Server"), "127.0.0.1");
    EXPECT_EQ(reader.ReadInteger("SSHPort"), 22);
    EXPECT_EQ(reader.ReadInteger("Negative"), -5);
    EXPECT_EQ(reader.ReadString("Empty"), "");
    EXPECT_EQ(reader.ReadString("Path"), "%HOME%/x");
    // An unknown value name gives rdUnknown rather than an exception.
    EXPECT_EQ(reader.GetDataType("Server"), TRegDataType::rdString);
    EXPECT_EQ(reader.GetDataType("Path"), TRegDataType::rdExpandString);
    EXPECT_EQ(reader.GetDataType("SSHPort"), TRegDataType::rdInteger);
    EXPECT_EQ(reader.GetDataType("Missing"), TRegDataType::rdUnknown);
}

TEST_F(RegistryTest, ReadsAFileWrittenByOtherTools)
{
    // The store is planted by hand, as another tool would write it.
    WriteStore(R"({"Software\\VexoQuorvane\\SSHConnection": {
        "Server": {"type": "REG_SZ", "data": "127.0.0.1"},
        "SSHPort": {"type": "REG_DWORD", "data": 22},
        "Unsigned": {"type": "REG_DWORD", "data": 4294967295}}})");
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(Key));
    EXPECT_EQ(registry.ReadString("Server"), "127.0.0.1");
    EXPECT_EQ(registry.ReadInteger("SSHPort"), 22);
    // 4294967295 is 0xFFFFFFFF, which as a signed 32-bit integer is -1.
    EXPECT_EQ(registry.ReadInteger("Unsigned"), -1) << "a DWORD's 32 bits read as a signed number";
}

TEST_F(RegistryTest, KeysAndValueNamesCompareWithoutCase)
{
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.WriteString("Server", "127.0.0.9");
    }
    TRegistry registry;
    // Leading, doubled and trailing separators and any letter case still resolve to the one stored
    // key.
    ASSERT_TRUE(registry.OpenKey("\\software\\VEXOQUORVANE\\\\sshconnection\\", false));
    EXPECT_EQ(registry.CurrentPath(), Key) << "the stored spelling is kept";
    registry.WriteString("server", "127.0.0.1");
    // Writing "server" replaced the existing "Server" value and kept its stored spelling.
    EXPECT_EQ(registry.GetValueNames(), QStringList{"Server"}) << "one value, not two";
    EXPECT_EQ(registry.ReadString("SERVER"), "127.0.0.1");
    EXPECT_TRUE(registry.ValueExists("sErVeR"));
    EXPECT_EQ(StoreJson().size(), 1) << "no second key";
}

TEST_F(RegistryTest, ReadErrorsNameTheValue)
{
    // Each value breaks one reading rule: a wrong type, a fraction, more than 32 bits (5000000000
    // exceeds 4294967295), or a binary read as text.
    WriteStore(R"({"Software\\VexoQuorvane\\SSHConnection": {
        "mySQLPort": {"type": "REG_SZ", "data": "3306"},
        "SSHPort": {"type": "REG_DWORD", "data": 22},
        "Fraction": {"type": "REG_DWORD", "data": 1.5},
        "Huge": {"type": "REG_DWORD", "data": 5000000000},
        "Binary": {"type": "REG_BINARY", "data": "00ff"}}})");
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(Key));
    struct Case {
        const char* what;
        std::function<void()> read;
        QString message;
    };
    // ReadInteger on a missing value throws "Failed to get data", while ReadString on a missing
    // value returns an empty string with no exception.
    const Case cases[] = {
        {"missing number", [&] { registry.ReadInteger("SSHPorts"); }, "Failed to get data for 'SSHPorts'"},
        {"number stored as text", [&] { registry.ReadInteger("mySQLPort"); }, "Invalid data type for 'mySQLPort'"},
        {"text stored as number", [&] { registry.ReadString("SSHPort"); }, "Invalid data type for 'SSHPort'"},
        {"not a whole number", [&] { registry.ReadInteger("Fraction"); }, "Invalid data type for 'Fraction'"},
        {"more than 32 bits", [&] { registry.ReadInteger("Huge"); }, "Invalid data type for 'Huge'"},
        {"binary as text", [&] { registry.ReadString("Binary"); }, "Invalid data type for 'Binary'"},
        {"missing text", [&] { EXPECT_EQ(registry.ReadString("Nothing"), ""); }, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryError(c.read), c.message) << c.what;
}

TEST_F(RegistryTest, WritesThatCannotBeMadeFailAndLeaveTheStoreAsItWas)
{
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(Key, true));
        registry.WriteString("Server", "127.0.0.1");
    }
    const QByteArray before = StoreBytes();

    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly(Key));
    // A key opened with OpenKeyReadOnly refuses writes even under default access, and DeleteValue
    // reports false instead of throwing.
    EXPECT_EQ(RegistryError([&] { readOnly.WriteString("Server", "x"); }), "Failed to set data for 'Server'");
    EXPECT_FALSE(readOnly.DeleteValue("Server"));

    TRegistry readAccess(KEY_READ);
    ASSERT_TRUE(readAccess.OpenKey(Key, false));
    // Under KEY_READ a key opened by OpenKey is still not writable.
    EXPECT_EQ(RegistryError([&] { readAccess.WriteInteger("SSHPort", 1); }), "Failed to set data for 'SSHPort'");
    EXPECT_EQ(StoreBytes(), before);

    WriteStore("not json at all");
    TRegistry writer;
    // A store that fails to parse is treated as empty for lookups, and creating a key in it fails.
    EXPECT_FALSE(writer.OpenKey("Software\\Other", true));
    EXPECT_FALSE(writer.KeyExists(Key)) << "an unreadable store holds no key";
    EXPECT_EQ(StoreBytes(), "not json at all") << "an unreadable store is never overwritten";
}

TEST_F(RegistryTest, UnwritableStoreFolderFailsCreateAndWrite)
{
    // A file where the store's folder belongs: nothing can be saved there.
    const QString folder = StoreFolder();
    {
        // The blocker is closed when this scope ends, before TRegistry tries to use the path.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(Key, true));
    // A write with no key opened also raises the set-data error.
    EXPECT_EQ(RegistryError([&] { registry.WriteString("Server", "x"); }), "Failed to set data for 'Server'");
    // removeRecursively in TearDown does not remove a plain file, so the blocker is deleted here,
    // or later tests could not create the folder.
    QFile::remove(folder);
}

TEST_F(RegistryTest, KeysOpenFromTheRootOrRelativeToTheOpenKey)
{
    TRegistry registry;
    // A leading backslash resolves from the root; a path without one is appended to the key now
    // open.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Classes\\Vexo Quorvane", true));
    // The empty name addresses the key's unnamed value.
    registry.WriteString("", "Vexo Quorvane");
    ASSERT_TRUE(registry.OpenKey("shell\\open\\command", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Classes\\Vexo Quorvane\\shell\\open\\command");
    registry.WriteString("", "/usr/bin/quorvane \"%1\"");
    ASSERT_TRUE(registry.OpenKey("\\Software\\Classes\\.gz", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Classes\\.gz");

    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\Classes\\Vexo Quorvane"));
    EXPECT_EQ(reader.ReadString(""), "Vexo Quorvane") << "the unnamed value";
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Software\\Classes\\Vexo Quorvane\\shell\\open\\command"));
    EXPECT_EQ(reader.ReadString(""), "/usr/bin/quorvane \"%1\"");
    // The key is missing, and the false result leaves the reader on its previous key.
    EXPECT_FALSE(reader.OpenKeyReadOnly("\\Software\\Classes\\Missing"));
    EXPECT_EQ(reader.CurrentPath(), "Software\\Classes\\Vexo Quorvane\\shell\\open\\command")
        << "a failed open keeps the current key";
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(Key, true));
    registry.WriteInteger("AutoBackupEnabled", 1);
    registry.WriteString("Server", "127.0.0.1");
    // Deletion matches the name without case; a second delete finds nothing and returns false.
    EXPECT_TRUE(registry.DeleteValue("autobackupenabled"));
    EXPECT_FALSE(registry.DeleteValue("AutoBackupEnabled"));
    EXPECT_EQ(registry.GetValueNames(), QStringList{"Server"});
    EXPECT_TRUE(registry.KeyExists("\\" + Key));
    // Resolved against the open key, this path would point to the key repeated under itself, which
    // does not exist.
    EXPECT_FALSE(registry.KeyExists(Key)) << "a key without a backslash is relative to the open key";
}

}
