#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "platform/Resources.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString Folder = QStringLiteral("/VexoCommands");

QStringList FolderFiles()
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden);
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
    EXPECT_EQ(run.error(), QProcess::UnknownError) << "not executable";
    EXPECT_TRUE(run.readAllStandardOutput().contains("USAGE:"));
}

// It removes the folder that every program on the server shares: alone.
class ProgressScriptInstallServerWide : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        ASSERT_EQ(LocalServer::RunScript("reset"), 0);   // no /VexoCommands
        TestSettings::WriteLocalServer();
    }

    void TearDown() override
    {
        LocalServer::WriteNames(LocalServer::PlainFailFile(), {});
        QFile::setPermissions(Folder, QFileDevice::Permissions(0x7777));
    }
};

// A failed step leaves nothing at the script's path, not even a temporary
// file, and says nothing; the next start installs a working script.
TEST_F(ProgressScriptInstallServerWide, FailedInstallationIsRepairedByTheNextStart)
{
    struct Case {
        QString name;
        std::function<void()> breakIt;
        std::function<void()> mendIt;
    };
    const Case cases[] = {
        {"chmod fails", [] { LocalServer::WriteNames(LocalServer::PlainFailFile(), {"chmod"}); },
         [] { LocalServer::WriteNames(LocalServer::PlainFailFile(), {}); }},
        {"upload fails",
         [] {
             ASSERT_TRUE(QDir().mkpath(Folder));
             // Root's folder, closed to the login user.
             ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::Permissions(0x7755)));
         },
         [] { ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::Permissions(0x7777))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_EQ(LocalServer::RunScript("reset"), 0);
        c.breakIt();
        MessageBoxScript boxes;
        auto form = std::make_unique<TForm1>(nullptr);
        const QString script = ProgressScriptPath(form->volumeSerial);
        EXPECT_FALSE(QFileInfo::exists(script));
        EXPECT_EQ(FolderFiles(), QStringList{});
        form.reset();

        c.mendIt();
        form = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(FolderFiles(), QStringList{QFileInfo(script).fileName()});
        ExpectWorkingScript(script);
        EXPECT_EQ(boxes.Texts(), QStringList{});
    }
}

}
