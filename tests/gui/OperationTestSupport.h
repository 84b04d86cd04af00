#pragma once

// What the tests of the database operations share: a stand-in for the main
// window, a watch on the wait boxes, and waiting for the workers to end.

#include "common/ConnectionSettings.h"
#include "common/MainWindowLink.h"
#include "common/ProgressScriptInstall.h"
#include "db/FDConnection.h"
#include "db/FDExceptions.h"
#include "db/FDQuery.h"
#include "gui/Dialogs.h"
#include "operations/BackupDB.h"
#include "operations/WorkerFrame.h"
#include "operations/ProgressMonitoring.h"
#include "operations/frm_WaitBox.h"
#include "ssh/SSHClient.h"
#include "support/LocalServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QThread>

#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>

// The connection values a test starts a worker with.
struct Login {
    QString sshUser = LocalServer::SSHUser();
    QString sshPassword = LocalServer::SSHPassword;
    QString dbUser = LocalServer::MySQLUser;
    QString dbPassword = LocalServer::MySQLPassword;
};

// Starts a worker of a database operation (backup, drop, truncate) on
// dbName; it frees itself.
template <typename Worker>
void Start(const QString& dbName, const Login& login = {})
{
    new Worker(dbName, LocalServer::Host, login.dbUser, login.dbPassword, login.sshUser, login.sshPassword, false);
}

// The main window as the workers see it, for tests of the workers alone: it
// records the status texts and counts the list reloads.
class FakeMainWindow : public MainWindowLink {
public:
    FakeMainWindow() { SetMainWindow(this); }
    ~FakeMainWindow() override { SetMainWindow(nullptr); }

    QWidget* MainForm() override { return nullptr; }
    void SetStatusText(const QString& text) override
    {
        statusTexts << text;
        if (onStatus)
            onStatus(text);
    }
    void SetRestoreProgress(int position) override { progress << position; }
    void AddMemoLine(const QString& line) override { memoLines << line; }
    void LoadLoanDatabaseList() override { ++loanListLoads; }
    void LoadPosDatabaseList() override { ++posListLoads; }
    // A client id of this test program's own: its progress script is its own.
    QString ClientId() const override { return LocalServer::SSHUser(); }
    const ConnectionSettings& Settings() const override { return settings; }
    TFDConnection& Connection() override { return connection; }
    void ReadSettings() override { }
    void ConfigureConnection() override { }
    void UploadProgress() override { }
    void LoadDateTime() override { }
    void StartServerClock(const QDateTime&) override { }

    QStringList statusTexts;
    QList<int> progress;
    QStringList memoLines;
    int loanListLoads = 0;
    int posListLoads = 0;
    // Runs on the GUI thread after each status text has been recorded.
    std::function<void(const QString&)> onStatus;
    ConnectionSettings settings;
    TFDConnection connection;
};

// Ends the connection from the server's side, as a server restart or an idle
// time-out does: the client learns it at its next statement.
inline void KillFromServer(TFDConnection& connection)
{
    TFDQuery query;
    query.Connection = &connection;
    query.SQL.SetText("SELECT CONNECTION_ID()");
    query.Open();
    const QString id = query.Fields(0).AsString();
    query.Close();
    LocalServer::RootSql("KILL " + id);
}

// What the boxes said, in order: each box's text, but FailedReload for the
// exception box with an error of the data layer (a list reload that failed).
inline const QString FailedReload = QStringLiteral("exception box: ") + EFDDBEngineException::Prefix;
inline QStringList BoxesSaid(const MessageBoxScript& boxes)
{
    QStringList said;
    for (const MessageBoxRecord& box : boxes.Records())
        said << (box.kind == MessageBoxRecord::Kind::Exception && box.text.startsWith(EFDDBEngineException::Prefix)
                     ? FailedReload
                     : box.text);
    return said;
}

// Records the title of every wait box that is shown while it lives.
class WaitBoxWatcher : public QObject {
public:
    WaitBoxWatcher() { qApp->installEventFilter(this); }
    ~WaitBoxWatcher() override { qApp->removeEventFilter(this); }

    // The titles of the wait boxes on screen now.
    static QStringList Visible()
    {
        QStringList titles;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TForm2*>(widget); box != nullptr && box->isVisible())
                titles << box->Label1->text();
        return titles;
    }

    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<TForm2*>(watched))
                shown << box->Label1->text();
        return false;
    }
};

// Lets the GUI thread serve the workers' hand-overs until none is left.
inline bool WaitForWorkers(int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    while (RunningOperation::Count() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Installs the progress script on the server for a client id, as the main
// window's start-up does.
inline bool InstallProgressScript(const QString& clientId)
{
    SSHClient client(LocalServer::Host, RemoteSSHPort, LocalServer::SSHUser(), LocalServer::SSHPassword);
    if (!client.Connect())
        return false;
    InstallProgressScript(client, clientId);
    return QFileInfo(ProgressScriptPath(clientId)).isExecutable();
}

// Job folders of this program's logins left on the server (which is this
// machine).
inline QStringList WorkFoldersLeft()
{
    const QString own = LocalServer::SSHUser();
    QStringList left;
    for (const QFileInfo& folder : QDir("/tmp").entryInfoList({"quorvane-job.*"}, QDir::Dirs | QDir::Hidden))
        if (folder.owner() == own || folder.owner().startsWith(own + "_"))
            left << folder.fileName();
    return left;
}

inline int ModeOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

inline uid_t OwnerOf(const QString& path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_uid : uid_t(-1);
}

// Scans the argument lists and environments of every process on this machine
// (the server) until stopped, for the given secrets. When it first sees
// mydumper dump the database `dumped` it also notes the modes of the job's
// folder and option file.
class ProcessWatch {
public:
    explicit ProcessWatch(QStringList secrets, QString dumped = {})
        : secrets(std::move(secrets)), dumped(std::move(dumped)), scanner([this] { Scan(); })
    {
    }
    ~ProcessWatch() { Stop(); }

    void Stop()
    {
        stopped = true;
        if (scanner.joinable())
            scanner.join();
    }

    QStringList leaks;
    bool sawDump = false;
    QString workFolder;
    int workFolderMode = -1;
    uid_t workFolderOwner = uid_t(-1);
    int optionFileMode = -1;

private:
    // A file of /proc/<pid>, its NULs as blanks; empty when it cannot be
    // read, as when the process has ended meanwhile.
    static QString ReadAll(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return {};
        return QString::fromUtf8(file.readAll().replace('\0', ' '));
    }

    void Scan()
    {
        const QRegularExpression outputDir("--outputdir=(\\S+)/" + QRegularExpression::escape(dumped) + "( |$)");
        while (!stopped) {
            const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& pid : pids) {
                if (!pid.front().isDigit())
                    continue;
                const QString args = ReadAll("/proc/" + pid + "/cmdline");
                const QString environment = ReadAll("/proc/" + pid + "/environ");
                for (const QString& secret : secrets)
                    if (args.contains(secret) || environment.contains(secret))
                        leaks << pid + ": " + args;
                const QRegularExpressionMatch dump = outputDir.match(args);
                if (!sawDump && args.startsWith("mydumper ") && dump.hasMatch()) {
                    sawDump = true;
                    workFolder = dump.captured(1);
                    workFolderMode = ModeOf(workFolder);
                    workFolderOwner = OwnerOf(workFolder);
                    optionFileMode = ModeOf(workFolder + "/my.cnf");
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const QStringList secrets;
    const QString dumped;
    std::atomic<bool> stopped{false};
    std::thread scanner;
};
