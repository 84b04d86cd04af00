#pragma once

#include <QDateTime>
#include <QString>

struct ConnectionSettings;
class QWidget;
class TFDConnection;

// What the workers and the tool windows use of the main window, which
// implements it; they never include the main window itself. Every call is
// made on the GUI thread (from a worker: inside TThread::Synchronize, after
// checking that MainWindow() is still there).
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;

    // The main window itself, over which the wait boxes stand.
    virtual QWidget* MainForm() = 0;

    // The status label at the bottom (Label1).
    virtual void SetStatusText(const QString& text) = 0;
    // The restore progress bar (ProgressBar1), 0 to 100.
    virtual void SetRestoreProgress(int position) = 0;
    // A line added to the hidden memo of the lending tab (Memo1).
    virtual void AddMemoLine(const QString& line) = 0;

    virtual void LoadLoanDatabaseList() = 0;
    virtual void LoadPosDatabaseList() = 0;

    // The client id that names the installed progress script.
    virtual QString ClientId() const = 0;
    // The working copy of the connection settings.
    virtual const ConnectionSettings& Settings() const = 0;
    // The main window's database connection (FDConnection1).
    virtual TFDConnection& Connection() = 0;

    // What a settings save has the main window do again.
    virtual void ReadSettings() = 0;
    virtual void ConfigureConnection() = 0;
    virtual void UploadProgress() = 0;
    virtual void LoadDateTime() = 0;
    // Puts `clock` into the server clock and starts its one-second tick.
    virtual void StartServerClock(const QDateTime& clock) = 0;
};

// The main window while it lives: null before it is made and once it is
// being destroyed.
MainWindowLink* MainWindow();
void SetMainWindow(MainWindowLink* window);
