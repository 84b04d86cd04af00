#pragma once

#include "operations/RestoreSequence.h"
#include "operations/WindowLink.h"
#include "operations/frm_BatchRestore.h"

#include <QList>

#include <memory>

// The closing messages of a batch.
inline const QString BatchRestoredText = QStringLiteral("All databases successfully restored!");
inline const QString BatchFailuresText = QStringLiteral("Batch restore completed with some failures!");

// Restores the archives of a batch-restore window one after the other, each
// as the single restore does, behind one wait box. Step texts go to the
// window's status label and each archive's outcome to its row: RowRestored
// once every step has succeeded, RowCorrupted when a step failed after its
// database was dropped (in whole or in part), RowInvalid when it was refused
// (also while another job held its database) or failed before;
// while its load runs, its progress monitor writes the readings into the
// row. An archive that was not restored leaves a status that says so. Both
// lists of the main window are reloaded after each archive that changed a
// database; a reload that fails is shown after the archive's outcome, the
// wait box closing as after a failed second login, and the batch goes on
// with its next archive. Rows are addressed by their keys. The worker holds
// the window's batch token (`running`) until it is freed; the window
// excludes no row and starts no other batch while it does.
//
// The batch ends after its last archive with "All databases successfully
// restored!" when every archive was restored, otherwise "Batch restore
// completed with some failures!" and a line for each archive that was not
// restored; a first login that fails ends it at once with "SSH Connection
// failure!", and a failed login before an archive's restore commands shows
// "Error connecting to ZorvLoans server!" and closes the wait box, the batch
// going on without it.
//
// The window may be closed while the batch runs: from then on nothing
// reaches it, and the batch goes on to its end.
class TBatchRes final : public TRestoreWorker {
public:
    TBatchRes(const QList<BatchItem>& items, const QString& host, const QString& dbUser, const QString& dbPassword,
              const QString& sshUser, const QString& sshPassword, TBatchRestore* window,
              std::shared_ptr<const BatchRunToken> running, bool CreateSuspended);

protected:
    void Work(SSHClient& client) override;
    void ShowStatus(const QString& text) override;
    void StartProgressMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch) override;

private:
    // Writes the row's outcome, and the status text unless empty, on the GUI
    // thread while the window lives.
    void ReportToWindow(int progress, const QString& status) const;

    const QList<BatchItem> items;
    const WindowLink<TBatchRestore> window;
    const std::shared_ptr<const BatchRunToken> running;
    // The key of the row of the archive being restored.
    int rowKey = -1;
};
