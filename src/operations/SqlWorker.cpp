#include "operations/SqlWorker.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "common/RemoteWork.h"

TSqlWorker::TSqlWorker(const QString& title, const QString& dbName, const QStringList& statements,
                       const QString& successText, const QString& failureText, const QString& host,
                       const QString& dbUser, const QString& dbPassword, const QString& sshUser,
                       const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker(title, host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended), dbName(dbName),
      statements(statements), successText(successText), failureText(failureText)
{
}

void TSqlWorker::Work(SSHClient& client)
{
    if (!client.Connect()) {
        FinishWithMessage(ConnectionErrorText);
        return;
    }
    RemoteWorkFolder folder(client);
    CommandOutcome outcome = folder.Create(dbUser, dbPassword);
    for (const QString& statement : statements) {
        if (!outcome.Succeeded())
            break;
        outcome = RunRootCommand(client, MySQLCommand(folder.OptionFile(), statement));
    }
    folder.Remove();
    const bool succeeded = outcome.Succeeded();
    const QString message = succeeded ? successText : failureText + ErrorOutputText(outcome.errorOutput);
    const auto report = [&](MainWindowLink* window) {
        if (window != nullptr && succeeded)
            window->SetStatusText(successText);
        ShowMessage(message);
    };
    ReloadAndReport([](MainWindowLink& window) { window.LoadLoanDatabaseList(); }, [&] { Finish(report); });
}
