/*
 * Tests the platform helpers: version string and product name, client id formatting and reading,
 * and the data and desktop folder lookups. The folder lookups depend on XDG environment variables,
 * which WithVariable changes only for the length of one action.
 */
#include "platform/BuildInfo.h"
#include "platform/ClientId.h"
#include "platform/KnownFolders.h"
#include "platform/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action with an environment variable set (or unset for a null value),
// then puts it back.
void WithVariable(const char* name, const QByteArray& value, const std::function<void()>& action)
{
    // qgetenv gives an empty value both when unset and when set empty, so had is what decides
    // between restoring and unsetting afterwards.
    const bool had = qEnvironmentVariableIsSet(name);
    const QByteArray old = qgetenv(name);
    // A null QByteArray means unset; an empty non-null one would set the variable to an empty
    // string.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
    action();
    if (had)
        qputenv(name, old);
    else
        qunsetenv(name);
}

TEST(VersionInfoTest, FourDottedNumbersAndTheProductName)
{
    const TFileVersion version = GetFileVersion();
    EXPECT_EQ(GetAppVersion(),
              QString("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build));
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)").match(GetAppVersion()).hasMatch());
    // The file version's fourth field is the build's tweak number.
    EXPECT_EQ(version.Build, BuildInfo::VersionTweak);
    EXPECT_EQ(GetProductName(), "Quorvane");
}

TEST(ClientIdTest, LowThirtyTwoBitsAsSignedDecimal)
{
    // Only the low 32 bits count, read as signed: 0x80000000 gives -2147483648, 0xFFFFFFFF gives
    // -1, and the high bits of 0xABCD00000000007B are dropped, giving 123.
    const std::pair<quint64, const char*> cases[] = {
        {0x7B, "123"},      {0x7FFFFFFF, "2147483647"},     {0x80000000, "-2147483648"},
        {0xFFFFFFFF, "-1"}, {0xABCD00000000007BULL, "123"}, {0, "0"},
    };
    for (const auto& [id, text] : cases)
        EXPECT_EQ(FormatClientId(id), text) << id;
}

TEST(ClientIdTest, ReadFromTheRootFileSystemOrNoSerial)
{
    bool isNumber = false;
    ReadClientId().toInt(&isNumber);
    EXPECT_TRUE(isNumber) << ReadClientId().toStdString();
    // A path that does not exist gives the fallback "NoSerial" instead of an error.
    EXPECT_EQ(ReadClientIdOf("/no/such/folder/anywhere"), "NoSerial");
}

TEST(KnownFoldersTest, RoamingAppDataFollowsXdgDataHome)
{
    const QString home = qEnvironmentVariable("HOME");
    // The trailing slash of the variable is dropped.
    WithVariable("XDG_DATA_HOME", "/srv/data/", [] { EXPECT_EQ(RoamingAppDataFolder(), "/srv/data"); });
    WithVariable("XDG_DATA_HOME", QByteArray(), [&] { EXPECT_EQ(RoamingAppDataFolder(), home + "/.local/share"); });
    // A relative XDG_DATA_HOME is ignored, falling back as if unset.
    WithVariable("XDG_DATA_HOME", "relative/path", [&] { EXPECT_EQ(RoamingAppDataFolder(), home + "/.local/share"); });
}

TEST(KnownFoldersTest, DesktopFromXdgUserDirsElseHomeDesktop)
{
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_EQ(DesktopFolder(), home + "/Desktop");
    // Without xdg-user-dir there is nothing to ask, so the rest is skipped.
    if (QStandardPaths::findExecutable("xdg-user-dir").isEmpty())
        return;
    // xdg-user-dir reads this file under XDG_CONFIG_HOME; the expected result shows $HOME inside
    // it is expanded.
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    {
        QFile file(dirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
    EXPECT_EQ(DesktopFolder(), home + "/Schreibtisch");
    // Removed so later lookups see the home Desktop again.
    QFile::remove(dirs);
}

}
