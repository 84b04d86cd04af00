/*
 * Runs a worker's SQL statements on the server as root mysql commands, one at a time, through the
 * option file of a remote work folder made with the database credentials. It stops at the first
 * failure, removes the folder, reloads the lending list and then reports either the success text
 * or the failure text with the error output. The report goes out through ReloadAndReport and
 * Finish, on the GUI thread.
 */
#include "operations/SqlWorker.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "common/RemoteWork.h"

TSqlWorker::TSqlWorker(const QString& title, const QString& dbName, const QStringList& statements,
                       const QString& successText, const QString& failureText, const QString& host,
                       const QString& dbUser, const QString& dbPassword, const QString& sshUser,
                       const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker(title, dbName, DatabaseHold::Use::Changing, host, dbUser, dbPassword, sshUser, sshPassword,
                       CreateSuspended),
      dbName(dbName), statements(statements), successText(successText), failureText(failureText)
{
}

namespace {

// The job's outcome: its message, whose first line also goes into the main
// window's status label, so that it never shows an earlier job's outcome.
void ReportOutcome(MainWindowLink* window, const QString& message)
{
    if (window != nullptr)
        window->SetStatusText(message.section('\n', 0, 0));
    ShowMessage(message);
}

}

void TSqlWorker::Work(SSHClient& client)
{
    if (!client.Connect()) {
        Finish([](MainWindowLink* window) { ReportOutcome(window, ConnectionErrorText); });
        return;
    }
    RemoteWorkFolder folder(client);
    // The folder's own outcome starts the loop: if the folder cannot be made, no statement runs
    // and its error output is reported.
    CommandOutcome outcome = folder.Create(dbUser, dbPassword);
    for (const QString& statement : statements) {
        if (!outcome.Succeeded())
            break;
        outcome = RunRootCommand(client, MySQLCommand(folder.OptionFile(), statement));
    }
    // The folder is removed before anything is reported, whether the statements succeeded or
    // failed.
    folder.Remove();
    // For example, "Truncate failed:\n" followed by the trimmed mysql error text.
    const QString message = outcome.Succeeded() ? successText : failureText + ErrorOutputText(outcome.errorOutput);
    ReloadAndReport([](MainWindowLink& window) { window.LoadLoanDatabaseList(); },
                    [&] { Finish([&message](MainWindowLink* window) { ReportOutcome(window, message); }); });
}
