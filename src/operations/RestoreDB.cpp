/*
 * Runs the single restore chosen in the main window: Work empties the progress bar, lets
 * RestoreArchive do the steps and ends with one message for each outcome. StartProgressMonitor is
 * the hook the load step calls to start a monitor that moves the main window's bar.
 */
#include "operations/RestoreDB.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "operations/ProgressMonitoring.h"

namespace {

const QString RestoredText = QStringLiteral("Database successfully restored!");

// The progress bar's 100 is the restore's success; the monitor's readings
// stop below it.
constexpr int RestoredProgress = 100;

void ReportRestored(MainWindowLink* window)
{
    // Without a main window only the message is shown.
    if (window != nullptr) {
        window->SetRestoreProgress(RestoredProgress);
        window->SetStatusText(RestoredText);
    }
    ShowMessage(RestoredText);
}

}

TRestoreDB::TRestoreDB(const QString& localBackupPath, [[maybe_unused]] const QString& backupFileName,
                       const QString& host, const QString& dbUser, const QString& dbPassword, const QString& sshUser,
                       const QString& sshPassword, bool CreateSuspended)
    : TRestoreWorker(host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended), localBackupPath(localBackupPath)
{
    AfterConstruction();
}

void TRestoreDB::StartProgressMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch)
{
    // Started at once, not suspended; the monitor frees itself, so the pointer is not kept.
    new TProgressMonitoring(dumpFolder, host, sshUser, sshPassword, std::move(watch), false);
}

void TRestoreDB::Work(SSHClient& client)
{
    using Outcome = RestoreResult::Outcome;
    // A full bar left by an earlier restore says nothing of this one.
    Synchronize([] {
        if (MainWindowLink* window = MainWindow())
            window->SetRestoreProgress(0);
    });
    const RestoreResult result = RestoreArchive(client, localBackupPath);
    switch (result.outcome) {
    // On success both database lists are reloaded before the full bar and the success texts are
    // shown.
    case Outcome::Restored: ReloadAndReport(ReloadDatabaseLists, [this] { Finish(ReportRestored); }); return;
    case Outcome::NoConnection: FinishWithMessage("SSH Connection failure!"); return;
    case Outcome::InvalidArchive: FinishWithMessage(InvalidArchiveText); return;
    case Outcome::DatabaseBusy: FinishWithMessage(DatabaseBusyText(dbName)); return;
    case Outcome::NoReconnection: FinishWithMessage(ConnectionErrorText); return;
    case Outcome::Failed:
        // Once the database has changed, the lists show what is left of it.
        ReloadAndReport(result.databaseChanged ? ListReload(ReloadDatabaseLists) : ListReload(),
                        [this, &result] { FinishWithMessage(RestoreFailureText(result.failure)); });
        return;
    }
}
