#pragma once

#include "common/RunningOperations.h"
#include "platform/Thread.h"
#include "ssh/SSHClient.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class MainWindowLink;
class TForm2;

// What a job has the main window reload once it has changed the databases.
using ListReload = std::function<void(MainWindowLink&)>;

// The text a worker shows after a connection to the server failed.
inline const QString ConnectionErrorText = QStringLiteral("Error connecting to ZorvLoans server!");

// A remote step that failed: the status text it ran under and what the
// command wrote to its error output.
struct StepFailure {
    QString status;
    QString errorOutput;
};

// A command's error output as it is shown: without a sudo password prompt,
// without the mysql client's echo of a statement that failed and without
// blanks and control characters at either end; at most 20
// lines of at most 300 characters, each cut marked with "…".
QString ErrorOutputText(const QString& errorOutput);

// The frame of every database operation: a thread that gets copies of the
// connection values, opens its own wait box, does its work over its own SSH
// connection and reports on the GUI thread, then frees itself.
//
// Every change to a window runs on the GUI thread through a blocking
// TThread::Synchronize, and what concerns the main window only while it
// lives (MainWindow() not null). The wait box is created, titled, shown,
// closed and freed on the GUI thread on every path: also when Work throws,
// whose message is then shown, and when the worker is stopped (Terminate),
// which ends it at its next step without any message.
//
// A job on one database named when it is made holds that database
// (DatabaseHold) from then until the worker is freed; when another job holds
// it, the job does nothing but say so.
class TOperationWorker : public TThread {
public:
    // False for a job whose database another job held when it was made.
    bool HoldsItsDatabase() const;

protected:
    TOperationWorker(const QString& title, const QString& host, const QString& dbUser, const QString& dbPassword,
                     const QString& sshUser, const QString& sshPassword, bool CreateSuspended);
    // A job on the database heldDatabase, held for `use`.
    TOperationWorker(const QString& title, const QString& heldDatabase, DatabaseHold::Use use, const QString& host,
                     const QString& dbUser, const QString& dbPassword, const QString& sshUser,
                     const QString& sshPassword, bool CreateSuspended);

    void Execute() final;
    // The job, on the worker's thread. The SSH client is made for host, port
    // 22, sshUser and sshPassword; Work connects it.
    virtual void Work(SSHClient& client) = 0;

    // A step text, where the job shows it (ShowStatus). Ends the job here
    // when the worker has been stopped.
    void SetStatus(const QString& text);
    // On the GUI thread: shows a step text; in the main window's status
    // label unless a worker shows its steps elsewhere.
    virtual void ShowStatus(const QString& text);
    // The progress sink: waits until the GUI thread has taken the text, and
    // shows it nowhere.
    void UpdateMemo(const QString& text);
    // In one hand-over: closes the wait box, then runs report with the main
    // window (null once it is gone). Nothing is reported once the worker has
    // been stopped.
    void Finish(const std::function<void(MainWindowLink*)>& report);
    void FinishWithMessage(const QString& message);
    // Reloads the main window's lists with reload (nothing when it is empty,
    // the main window has gone or the worker has been stopped) in a
    // hand-over of its own, then runs report, which reports the job's
    // outcome. An error the reload raises never takes the outcome's place:
    // once report has run, the wait box closes and the error is shown in
    // the application's exception box.
    void ReloadAndReport(const ListReload& reload, const std::function<void()>& report);

    // Runs a command as the login user (Root: in the SudoCommand form); each
    // piece of its output and then the command's text go to UpdateMemo. Ends
    // the job when the worker has been stopped meanwhile.
    CommandOutcome RunCommand(SSHClient& client, const QString& command, const QByteArray& input = {});
    CommandOutcome RunRootCommand(SSHClient& client, const QString& command, const QByteArray& input = {});
    // Ends the job here when the worker has been stopped.
    void CheckStopped() const;

    // Makes sure the server's archive folder exists, with the status texts
    // "Checking remote directory", then "Creating remote directory" when it
    // is missing. Its mode is left as it is: the jobs keep their archives
    // in their own folders. False with the failing step.
    bool PrepareRemoteBackupFolder(SSHClient& client, StepFailure& failure);

    const QString host;
    const QString dbUser;
    const QString dbPassword;
    const QString sshUser;
    const QString sshPassword;
    // Set between the wait-box open and close steps; GUI thread only.
    QPointer<TForm2> waitForm;

private:
    void OpenWaitBox();
    void CloseWaitBox();

    const QString title;
    const RunningOperation counted;
    std::optional<const DatabaseHold> hold;
};
