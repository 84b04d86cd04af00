/*
 * Checks on a live local server that starting the main form installs the progress-monitoring
 * script into a shared folder as root's. Each case of the first test clears the folder and lets a
 * lambda leave some earlier state at the script's path. It may plant another PC's script, then
 * constructs TForm1 and checks owner, mode, content, that no box appeared and that no temporary
 * install file remains. The second test checks that a reload and a later start leave an installed
 * script untouched. Both touch a server-wide folder, which TearDown removes after each test.
 */
#include "app/frm_Main.h"
#include "common/ProgressScriptInstall.h"
#include "gui/Dialogs.h"
#include "platform/ClientId.h"
#include "platform/Resources.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// Absolute path of the shared folder; TearDown removes it recursively, so tests using it must not
// run beside others that use it.
const QString Folder = QStringLiteral("/VexoCommands");

void RunProgram(const QString& program, const QStringList& arguments)
{
    // QProcess::execute gives the exit code, or a negative value when the program cannot start or
    // crashes, so both fail here; the ASSERT only returns from this helper, and the caller carries
    // on.
    ASSERT_EQ(QProcess::execute(program, arguments), 0) << program.toStdString();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Truncate makes shorter new content replace a longer old file completely.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A file of the login user's, as an older installation or another account
// left it.
void WriteAsLoginUser(const QString& path, const QByteArray& bytes, const QString& mode)
{
    Write(path, bytes);
    // Hands the file to the SSH login user, as user and group of the same name, so installation
    // must replace a non-root owner.
    RunProgram("chown", {LocalServer::SSHUser() + ":" + LocalServer::SSHUser(), path});
    RunProgram("chmod", {mode, path});
}

struct Owned {
    // The -1 defaults mark a path lstat could not read, so a missing file fails every check
    // against root's 0.
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    int mode = -1;
    bool link = false;
};

Owned OwnedOf(const QString& path)
{
    struct stat status { };
    // lstat, not stat, so a symlink at the path reports itself as a link with its own owner, not
    // its target's.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    // Only permission and special bits are kept: a regular file of mode 0100755 yields 0755.
    return {status.st_uid, status.st_gid, int(status.st_mode & 07777), S_ISLNK(status.st_mode)};
}

// The installed script runs: without arguments it explains how to call it.
void ExpectWorkingScript(const QString& script)
{
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << script.toStdString();
    EXPECT_EQ(file.readAll(), FindResourceData("progress_monitoringv2"));
    QProcess run;
    run.start(script, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    // UnknownError after the run means starting did not fail, which here means the file was
    // executable.
    EXPECT_EQ(run.error(), QProcess::UnknownError) << "not executable";
    EXPECT_TRUE(run.readAllStandardOutput().contains("USAGE:"));
}

// It removes and plants files in the folder that every program on the
// server shares: alone.
class ProgressScriptInstallServerWide : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        TestSettings::WriteLocalServer();
    }

    void TearDown() override { QDir(Folder).removeRecursively(); }
};

// Whatever an earlier installation or another account left at the script's
// place, the next start puts the program's script there, root's and closed
// to everyone else, in a folder of root's; another PC's script stays.
TEST_F(ProgressScriptInstallServerWide, NextStartPutsTheProgramsScriptInPlaceAsRoots)
{
    const QByteArray ours = FindResourceData("progress_monitoringv2");
    const QString otherPc = Folder + "/progress_monitoring@other-pc.sh";
    struct Case {
        QString name;
        std::function<void(const QString& script)> leave;
    };
    const Case cases[] = {
        {"no folder", [](const QString&) {}},
        {"an older installation, open to all",
         [](const QString& script) {
             ASSERT_TRUE(QDir().mkpath(Folder));
             RunProgram("chmod", {"0777", Folder});
             WriteAsLoginUser(script, "#!/bin/bash\necho 100\n", "0700");
         }},
        {"the program's script, planted by the login user",
         [&](const QString& script) {
             ASSERT_TRUE(QDir().mkpath(Folder));
             WriteAsLoginUser(script, ours, "0755");
         }},
        {"a link to a copy of root's",
         [&](const QString& script) {
             ASSERT_TRUE(QDir().mkpath(Folder));
             Write(Folder + "/.copy", ours);
             RunProgram("chmod", {"0755", Folder + "/.copy"});
             ASSERT_TRUE(QFile::link(Folder + "/.copy", script));
         }},
    };
    // Each case starts from nothing, since the folder and all it holds are removed first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QDir(Folder).removeRecursively();
        const QString script = ProgressScriptPath(ReadClientId());
        c.leave(script);
        // Another PC's script is planted only when the case made the folder, so "no folder" still
        // tests creating it from scratch.
        if (QFileInfo(Folder).isDir())
            WriteAsLoginUser(otherPc, "another PC's\n", "0700");

        MessageBoxScript boxes;
        // Constructing the main form performs the installation; the boxes script records any
        // message box it raises.
        TForm1 form(nullptr);

        EXPECT_EQ(boxes.Texts(), QStringList{});
        const Owned folder = OwnedOf(Folder);
        EXPECT_EQ(folder.owner, 0u);
        EXPECT_EQ(folder.group, 0u);
        EXPECT_EQ(folder.mode, 0755);
        const Owned installed = OwnedOf(script);
        EXPECT_FALSE(installed.link);
        EXPECT_EQ(installed.owner, 0u);
        EXPECT_EQ(installed.group, 0u);
        EXPECT_EQ(installed.mode, 0755);
        ExpectWorkingScript(script);
        // Another PC's script must keep its non-root owner and 0700 mode: only this PC's script is
        // replaced.
        if (QFileInfo::exists(otherPc)) {
            EXPECT_NE(OwnedOf(otherPc).owner, 0u);
            EXPECT_EQ(OwnedOf(otherPc).mode, 0700);
        }
        // No hidden .install.* file may be left behind by the installation.
        EXPECT_EQ(QDir(Folder).entryList({".install.*"}, QDir::Files | QDir::Hidden), QStringList{});
    }
}

// The program's own script, root's, is not written again.
TEST_F(ProgressScriptInstallServerWide, InstalledScriptIsLeftAlone)
{
    MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>(nullptr);
    // The path comes from the form's own volumeSerial, so it names the script the form installed.
    const QString script = ProgressScriptPath(form->volumeSerial);
    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &before), 0);

    // A reload and a second start both get the chance to rewrite; an unchanged inode and
    // nanosecond mtime show neither replaced nor wrote the file.
    form->btnReloadClick();
    form = std::make_unique<TForm1>(nullptr);

    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

}
