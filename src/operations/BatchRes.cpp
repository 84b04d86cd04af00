/*
 * Restores a list of archives one by one on a single SSH client. For each archive, Work sets
 * rowKey before RestoreArchive runs, so that the status, progress monitor and row reports made
 * during the restore reach that archive's row. Work then maps the result to a row outcome, a
 * status text, an optional message and, after the last archive, the closing text. Failure lines
 * are collected across the loop for that closing text. Every report goes through the window link
 * after the main window's lists have been reloaded or left as they are.
 */
#include "operations/BatchRes.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "operations/ProgressMonitoring.h"

#include <QLabel>

namespace {

using Outcome = RestoreResult::Outcome;

// What the status label says of an archive that was not restored.
QString FailureStatus(const RestoreResult& result, const QString& dbName)
{
    // Busy databases and failed second logins have texts of their own. Every other failure shows
    // the first line of its full failure text.
    switch (result.outcome) {
    case Outcome::InvalidArchive: return InvalidArchiveText;
    case Outcome::DatabaseBusy: return DatabaseBusyText(dbName);
    case Outcome::NoReconnection: return ConnectionErrorText;
    default: return RestoreFailureText(result.failure).section('\n', 0, 0);
    }
}

// The closing message's line for an archive that was not restored: its file
// name, and why when another job held its database; once its database has
// been touched, also the database, the step that failed and the first line
// of the server's error.
QString FailureLine(const BatchItem& item, const QString& dbName, const RestoreResult& result)
{
    // A busy database is checked first: its line names the reason even though the database was
    // never touched.
    if (result.outcome == Outcome::DatabaseBusy)
        return item.fileName + ": " + DatabaseBusyText(dbName);
    if (!result.databaseChanged)
        return item.fileName;
    QString line = item.fileName + ": " + dbName + ", " + result.failure.status;
    const QString error = result.failure.errorOutput.section('\n', 0, 0);
    if (!error.isEmpty())
        line += ": " + error;
    return line;
}

QString ClosingText(const QStringList& failures)
{
    // With failures {"a.tar.gz"}, the message is BatchFailuresText and "a.tar.gz" on two lines.
    return failures.isEmpty() ? BatchRestoredText : (QStringList{BatchFailuresText} + failures).join('\n');
}

}

TBatchRes::TBatchRes(const QList<BatchItem>& items, const QString& host, const QString& dbUser,
                     const QString& dbPassword, const QString& sshUser, const QString& sshPassword,
                     TBatchRestore* window, std::shared_ptr<const BatchRunToken> running, bool CreateSuspended)
    : TRestoreWorker(host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended), items(items), window(window),
      running(std::move(running))
{
    AfterConstruction();
}

void TBatchRes::ShowStatus(const QString& text)
{
    window.Report([&text](TBatchRestore& batch) { SetCaption(batch.Label1, text); });
}

void TBatchRes::StartProgressMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch)
{
    // The monitor is given rowKey as it is now, so its readings go to the row of the archive being
    // restored.
    new TProgressMonitoring2(rowKey, dumpFolder, host, sshUser, sshPassword, window, std::move(watch), false);
}

void TBatchRes::ReportToWindow(int progress, const QString& status) const
{
    window.Report([&](TBatchRestore& batch) {
        batch.UpdateBackupProgress(rowKey, progress);
        if (!status.isEmpty())
            SetCaption(batch.Label1, status);
    });
}

void TBatchRes::Work(SSHClient& client)
{
    QStringList failures;
    for (qsizetype i = 0; i < items.size(); ++i) {
        CheckStopped();
        const BatchItem& item = items[i];
        const bool last = i + 1 == items.size();
        // Must be set before RestoreArchive, whose status and progress-monitor calls read it.
        rowKey = item.rowKey;
        RestoreResult result;
        try {
            result = RestoreArchive(client, item.localPath);
        } catch (const std::exception&) {
            // The batch ends with the frame's message; the row shows that
            // its archive failed.
            ReportToWindow(RowInvalid, QString());
            // The row is marked invalid first, then the exception goes on to the frame.
            throw;
        }
        // A failed first login returns at once, without a closing text and without the remaining
        // archives.
        if (result.outcome == Outcome::NoConnection) {
            FinishWithMessage(QStringLiteral("SSH Connection failure!"));
            return;
        }

        const bool restored = result.outcome == Outcome::Restored;
        if (!restored)
            failures << FailureLine(item, dbName, result);
        // Restored gives RowRestored, a failure after the database changed gives RowCorrupted, and
        // anything else gives RowInvalid.
        const int outcome = restored ? RowRestored : result.databaseChanged ? RowCorrupted : RowInvalid;
        const bool reload = restored || result.databaseChanged;
        const QString status =
            restored ? QStringLiteral("Database successfully restored!") : FailureStatus(result, dbName);
        // Only a failed second login gets its own message box for this archive.
        const QString message = result.outcome == Outcome::NoReconnection ? ConnectionErrorText : QString();
        const QString closing = last ? ClosingText(failures) : QString();
        const auto report = [&](MainWindowLink*) {
            ReportToWindow(outcome, status);
            for (const QString& text : {message, closing})
                if (!text.isEmpty())
                    ShowMessage(text);
        };
        // The lists are reloaded only when a database changed. With a message to show, or after
        // the last archive, the report goes through Finish so the wait box closes first. Otherwise
        // it is shown on the GUI thread and the loop goes on.
        ReloadAndReport(reload ? ListReload(ReloadDatabaseLists) : ListReload(), [&] {
            // A message box stands only after the wait box has gone.
            if (!message.isEmpty() || last)
                Finish(report);
            else
                Synchronize([&] { report(nullptr); });
        });
    }
}
