/*
 * Tests the main window's menu actions, what it writes at start-up, its clock tick and its look.
 * Settings point the server at an address where nothing listens, so every window opens without a
 * connection, and the fixture's Start clears the message box of that refused connection before a
 * test acts. TriggerModal catches modal tool windows from a zero-delay timer. SiblingListener
 * waits where a running sibling program would receive its notice. The command-line test runs this
 * same test binary again as a child process, and an environment variable tells the child what it
 * should expect.
 */
#include "app/frm_Main.h"
#include "app/ServerClock.h"
#include "app/ShellIntegration.h"
#include "common/ConnectionSettings.h"
#include "gui/Dialogs.h"
#include "gui/Label.h"
#include "gui/StyleManager.h"
#include "platform/Registry.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"
#include "tools/frm_Update.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A loopback address on which nothing listens: MySQL and SSH are refused at
// once, so the window opens unconnected without the test server.
const QString UnusedAddress = QStringLiteral("127.0.0.2");
// An absolute archive path; the child must receive it unchanged.
const QString ChildArchive = QStringLiteral("/data/backups/zorvsoftdb_main 2026-01-29.sql.gz");
// When this variable is set, the process is the child run. Its value is the expected archive path,
// with "<start>" standing for the child's start folder.
const char* const ChildVariable = "QUORVANE_COMMAND_LINE_CHILD";

// Returns an empty string when the file cannot be opened, so a missing file compares equal to "".
QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// ASSERT_TRUE in a void helper returns only from the helper, and the calling test goes on.
void WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Built from XDG_DATA_HOME alone; if the variable is unset, the path starts at the root.
QString DesktopFilePath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/applications/vexo-quorvane.desktop";
}

QString MimeAppsPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list";
}

class MainMenu : public ::testing::Test {
protected:
    // Each test starts from settings that were removed and written again, with only the server
    // changed to the unused address.
    void SetUp() override
    {
        TestSettings::Remove();
        TestSettings::Values values = TestSettings::LocalServer();
        values.server = UnusedAddress;
        TestSettings::Write(values);
    }

    // A fresh window for each call. Clear drops the box that the refused connection raised during
    // construction, so only boxes from the test's own actions are counted.
    std::unique_ptr<TForm1> Start()
    {
        auto form = std::make_unique<TForm1>(nullptr);
        boxes.Clear();   // the refused connection's message
        return form;
    }

    // Lives as long as the fixture, so boxes are recorded from the window's construction onward.
    MessageBoxScript boxes;
};

// Records what the modal window looked like. The QPointer becomes null once the widget is deleted,
// which lets tests see that the window was freed.
struct OpenedWindow {
    QString className;
    bool ownedByMainWindow = false;
    bool modal = false;
    QPointer<QWidget> window;
};

// Triggers the action and closes the modal window that it opens.
OpenedWindow TriggerModal(QAction* action, QWidget* mainWindow)
{
    OpenedWindow opened;
    // A zero-delay timer runs inside the modal window's own event loop, after trigger has opened
    // it, so trigger returns only once the window has closed. If no modal widget is active, the
    // record keeps its defaults: an empty class name and false flags.
    QTimer::singleShot(0, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr)
            return;
        opened = {window->metaObject()->className(), window->parentWidget() == mainWindow, window->isModal(), window};
        window->close();
    });
    action->trigger();
    return opened;
}

TEST_F(MainMenu, ToolWindowsAreShownModallyAndFreed)
{
    auto form = Start();
    const std::pair<QAction*, const char*> entries[] = {
        {form->BatchRestore1, "TBatchRestore"},
        {form->Settings1, "TSettings"},
        {form->DBHistory1, "TDBHistory"},
        {form->SelectThemes, "TForm3"},
        {form->SystemInformation1, "TSystemInformation"},
        {form->About2, "TForm4"},
    };
    for (const auto& [action, className] : entries) {
        SCOPED_TRACE(className);
        // Each window is opened twice, so a second opening must also work after the first window
        // was freed.
        for (int time = 0; time < 2; ++time) {
            const OpenedWindow opened = TriggerModal(action, form.get());
            EXPECT_EQ(opened.className, className);
            EXPECT_TRUE(opened.ownedByMainWindow);
            EXPECT_TRUE(opened.modal);
            // A null pointer here means the window was already deleted by the time trigger
            // returned.
            EXPECT_TRUE(opened.window.isNull()) << "the window was not freed";
        }
    }
}

// Two triggers must leave two visible, modeless update windows, both children of the main window.
TEST_F(MainMenu, EachUpdateCheckLeavesItsOwnModelessWindow)
{
    auto form = Start();
    form->Checkforupdates1->trigger();
    form->Checkforupdates1->trigger();
    const QList<TForm6*> windows = form->findChildren<TForm6*>();
    ASSERT_EQ(windows.size(), 2);
    for (TForm6* window : windows) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
    }
}

TEST_F(MainMenu, RestoreDefaultAppliesAndSavesGlossy)
{
    auto form = Start();
    // The last style is asserted not to be Glossy, so switching to Glossy is an observable change.
    const QString other = TStyleManager::StyleNames().last();
    ASSERT_NE(other, "Glossy");
    TStyleManager::SetStyle(other);
    {
        // The scope closes the write handle before the action reads or writes the key itself.
        TRegistry registry(KEY_WRITE);
        ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
        registry.WriteString("defaultThemes", other);
    }

    form->Glossy2->trigger();

    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(registry.ReadString("defaultThemes"), "Glossy");
    // A successful restore shows no message box.
    EXPECT_EQ(boxes.Texts(), QStringList{});
}

TEST_F(MainMenu, RestoreDefaultAppliesGlossyWhenTheKeyCannotBeWritten)
{
    auto form = Start();
    TStyleManager::SetStyle(TStyleManager::StyleNames().last());
    // A store that is not valid JSON is never overwritten.
    WriteText(TRegistry::StorePath(), "not json");

    form->Glossy2->trigger();

    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    // Glossy is still applied; the only result of the failed write is this message, and the store
    // keeps its invalid text.
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to open registry key for writing."});
    EXPECT_EQ(ReadText(TRegistry::StorePath()), "not json");
}

// Listens where a running sibling program would.
class SiblingListener {
public:
    // Removing any leftover socket of the same name first lets listen succeed.
    SiblingListener()
    {
        QLocalServer::removeServer(SiblingSocketName);
        listening = server.listen(SiblingSocketName);
    }

    // The bytes of the first notice; empty when none came.
    QByteArray Notice()
    {
        // Waits up to thirty seconds for a connection.
        if (!server.waitForNewConnection(30000))
            return {};
        QLocalSocket* socket = server.nextPendingConnection();
        // Waits until at least eight bytes are buffered or a wait for more data times out; readAll
        // then returns whatever has arrived.
        while (socket->bytesAvailable() < 8 && socket->waitForReadyRead(30000)) { }
        return socket->readAll();
    }

    bool listening = false;

private:
    QLocalServer server;
};

// No sibling program sits in the program folder, so launching it fails with an error box, yet the
// notice still reaches the listener.
TEST_F(MainMenu, AutoBackupWithoutTheSiblingProgramStillSendsTheNotice)
{
    auto form = Start();
    SiblingListener sibling;
    ASSERT_TRUE(sibling.listening);

    form->AutoBackup1->trigger();

    EXPECT_EQ(boxes.Texts(), QStringList{"Error launching application."});
    // The eight bytes are compared as a whole.
    EXPECT_EQ(sibling.Notice(), QByteArray::fromHex("0000000100000000"));
}

TEST_F(MainMenu, AutoBackupStartsTheSiblingFromTheProgramFolder)
{
    auto form = Start();
    const QString folder = QCoreApplication::applicationDirPath();
    const QString sibling = folder + "/" + SiblingProgramName;
    const QString report = TestEnvironment::Root() + "/sibling-started";
    qputenv("SIBLING_REPORT", QFile::encodeName(report));
    // The script writes its working folder and its arguments to a temporary file and then renames
    // it, so the test never reads a half-written report.
    WriteText(sibling, "#!/bin/sh\nprintf '%s|%s' \"$PWD\" \"$*\" > \"$SIBLING_REPORT.tmp\"\n"
                       "mv \"$SIBLING_REPORT.tmp\" \"$SIBLING_REPORT\"\n");
    // Only the owner bit makes the script executable; the launch needs it.
    QFile::setPermissions(sibling, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Removes the script when the test ends, including after a failed ASSERT.
    const auto removeSibling = qScopeGuard([&] { QFile::remove(sibling); });

    form->AutoBackup1->trigger();

    EXPECT_EQ(boxes.Texts(), QStringList{});
    // The sibling runs detached, so the test polls for up to sixty seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(report); }, 60000));
    // The sibling must run with the program folder as its working folder and receive "/arg1
    // /arg2".
    EXPECT_EQ(ReadText(report), folder + "|/arg1 /arg2");
}

TEST_F(MainMenu, FileAssociationIsWrittenAtEveryStart)
{
    // Other handlers are present beforehand. Afterwards only the gzip default changes and the
    // compressed-tar line is appended; every other line keeps its place.
    WriteText(MimeAppsPath(), "[Added Associations]\n"
                              "text/plain=editor.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "application/gzip=archiver.desktop;\n"
                              "text/plain=editor.desktop;\n");
    auto form = Start();

    const QString program = QCoreApplication::applicationFilePath();
    // The program's own path fills both Exec lines and both Icon lines.
    EXPECT_EQ(ReadText(DesktopFilePath()), "[Desktop Entry]\n"
                                           "Type=Application\n"
                                           "Version=1.0\n"
                                           "Name=Vexo Quorvane\n"
                                           "Exec="
                                               + program
                                               + " %f\n"
                                                 "Icon="
                                               + program
                                               + "\n"
                                                 "Terminal=false\n"
                                                 "MimeType=application/gzip;application/x-compressed-tar;\n"
                                                 "Actions=vexo-quorvane;\n"
                                                 "\n"
                                                 "[Desktop Action vexo-quorvane]\n"
                                                 "Name=Vexo Quorvane\n"
                                                 "Exec="
                                               + program
                                               + " %f /Vexo Quorvane\n"
                                                 "Icon="
                                               + program + "\n");
    const QString expectedMimeApps = "[Added Associations]\n"
                                     "text/plain=editor.desktop;\n"
                                     "\n"
                                     "[Default Applications]\n"
                                     "application/gzip=vexo-quorvane.desktop;\n"
                                     "text/plain=editor.desktop;\n"
                                     "application/x-compressed-tar=vexo-quorvane.desktop;\n";
    EXPECT_EQ(ReadText(MimeAppsPath()), expectedMimeApps);

    // The desktop entry is checked by the validator only where that tool is installed.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {DesktopFilePath()});
        ASSERT_TRUE(validate.waitForFinished(60000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    // The next start writes the same again, also after the user chose another
    // handler.
    form.reset();
    // The user points gzip at another handler and the desktop file is removed; the second start
    // must restore both.
    WriteText(MimeAppsPath(),
              QString(expectedMimeApps)
                  .replace("application/gzip=vexo-quorvane.desktop;", "application/gzip=archiver.desktop;"));
    QFile::remove(DesktopFilePath());
    form = Start();
    EXPECT_EQ(ReadText(MimeAppsPath()), expectedMimeApps);
    EXPECT_TRUE(QFile::exists(DesktopFilePath()));
}

// The clock rolls from the last second of a year to the first second of the next. The label shows
// the new value in TickFormat, followed by the stored time zone in parentheses.
TEST_F(MainMenu, TickAddsOneSecond)
{
    auto form = Start();
    form->serverClock = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC);
    form->serverTimeZone = "PHT +0800";

    form->Timer1Timer();

    const QDateTime next(QDate(2027, 1, 1), QTime(0, 0, 0), Qt::UTC);
    EXPECT_EQ(form->serverClock, next);
    EXPECT_EQ(form->Label4->text(), "Server Date/Time: " + FormatDateTime(TickFormat, next) + " (PHT +0800)");
}

// Started without an argument the restore box stays empty; the same test,
// run again as a child process with an archive path as its first argument,
// takes that path, made absolute against the folder the program was started
// in, as the chosen archive.
TEST_F(MainMenu, ArchivePathFromTheCommandLine)
{
    // The child branch: it checks the chosen archive and returns without starting children of its
    // own.
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        // Nothing has changed the current folder yet: it is the start folder.
        const QString expected = qEnvironmentVariable(ChildVariable).replace("<start>", QDir::currentPath());
        auto form = Start();
        EXPECT_NE(QDir::currentPath(), expected.section('/', 0, -2)) << "start-up made another folder current";
        EXPECT_EQ(form->txtBackupFile->text(), expected);
        EXPECT_EQ(form->selectedFilePath, expected);
        EXPECT_EQ(form->selectedFileName, "zorvsoftdb_main 2026-01-29.sql.gz");
        return;
    }
    auto form = Start();
    EXPECT_EQ(form->txtBackupFile->text(), "");
    EXPECT_EQ(form->selectedFilePath, "");
    EXPECT_EQ(form->selectedFileName, "");

    struct Case {
        QString argument;
        QString expected;   // <start>: the child's start folder
    };
    // Three cases: an absolute path stays as it is; a bare file name is joined to the start
    // folder; a relative path has its "./" and "incoming/.." parts resolved against the start
    // folder.
    const Case cases[] = {
        {ChildArchive, ChildArchive},
        {"zorvsoftdb_main 2026-01-29.sql.gz", "<start>/zorvsoftdb_main 2026-01-29.sql.gz"},
        {"./incoming/../backups/zorvsoftdb_main 2026-01-29.sql.gz",
         "<start>/backups/zorvsoftdb_main 2026-01-29.sql.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ChildVariable, c.expected);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter makes the child run only this test, with the archive as its extra argument.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MainMenu.ArchivePathFromTheCommandLine", c.argument});
        // Each child gets up to five minutes.
        ASSERT_TRUE(child.waitForFinished(300000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Both the exit code and the summary line are checked, so a child that ran no test at all
        // does not count as a pass.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    }
}

TEST_F(MainMenu, WindowHasAFixedSizeOpensCentredAndUsesItsFonts)
{
    auto form = Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    // The client area has a fixed size regardless of frame decorations.
    EXPECT_EQ(form->centralWidget()->size(), QSize(542, 486)) << "the client area";
    const QSize size = form->size();
    // Equal minimum and maximum sizes make the window refuse the larger resize requested below.
    EXPECT_EQ(form->minimumSize(), size);
    EXPECT_EQ(form->maximumSize(), size);
    form->resize(size + QSize(120, 80));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), size);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Centred up to the frame's few pixels.
    const QPoint offCentre = form->frameGeometry().center() - form->screen()->availableGeometry().center();
    EXPECT_LE(std::abs(offCentre.x()), 3) << offCentre.x();
    EXPECT_LE(std::abs(offCentre.y()), 3) << offCentre.y();

    // "Segoe UI" of height -12 and the grids' "Calibri" at 9 points: the
    // desktop's sans face, 12 pixels high.
    const QString sans = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    // The window, a label, a button and both grids all use the system sans family at 12 pixels.
    for (const QWidget* widget : std::initializer_list<const QWidget*>{form.get(), form->Label1, form->btnReload,
                                                                       form->DBGrid1, form->DBGrid2}) {
        SCOPED_TRACE(widget->metaObject()->className());
        EXPECT_EQ(widget->font().family(), sans);
        EXPECT_EQ(widget->font().pixelSize(), 12);
    }
}

}
