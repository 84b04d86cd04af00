#pragma once

// What the tests of the database operations share: a stand-in for the main
// window, a watch on the wait boxes, and waiting for the workers to end.

#include "common/ConnectionSettings.h"
#include "common/MainWindowLink.h"
#include "db/FDConnection.h"
#include "operations/BackupDB.h"
#include "operations/WorkerFrame.h"
#include "operations/frm_WaitBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QStringList>
#include <QThread>

#include <functional>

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
    void SetRestoreProgress(int) override { }
    void AddMemoLine(const QString&) override { }
    void LoadLoanDatabaseList() override { ++loanListLoads; }
    void LoadPosDatabaseList() override { }
    QString ClientId() const override { return QStringLiteral("test"); }
    const ConnectionSettings& Settings() const override { return settings; }
    TFDConnection& Connection() override { return connection; }
    void ReadSettings() override { }
    void ConfigureConnection() override { }
    void UploadProgress() override { }
    void LoadDateTime() override { }
    void StartServerClock(const QDateTime&) override { }

    QStringList statusTexts;
    int loanListLoads = 0;
    // Runs on the GUI thread after each status text has been recorded.
    std::function<void(const QString&)> onStatus;
    ConnectionSettings settings;
    TFDConnection connection;
};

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
    while (TOperationWorker::Running() > 0) {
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

// Job folders left on the server (which is this machine).
inline QStringList WorkFoldersLeft()
{
    return QDir("/tmp").entryList({"quorvane-job.*"}, QDir::Dirs | QDir::Hidden);
}
