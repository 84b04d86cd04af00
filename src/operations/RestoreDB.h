#pragma once

#include "operations/RestoreSequence.h"

// Restores one database from one backup archive chosen in the main window:
// the archive's top folder names the database. Step texts go to the main
// window's status label; the progress bar starts empty and the progress
// monitor moves it, below 100; on success the bar is full, both database
// lists are reloaded and "Database successfully restored!" is shown.
class TRestoreDB final : public TRestoreWorker {
public:
    // backupFileName is the archive's file name, as the administrator chose
    // it; on the server the archive gets a name of the job's own.
    TRestoreDB(const QString& localBackupPath, const QString& backupFileName, const QString& host,
               const QString& dbUser, const QString& dbPassword, const QString& sshUser, const QString& sshPassword,
               bool CreateSuspended);

protected:
    void Work(SSHClient& client) override;
    void StartProgressMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch) override;

private:
    const QString localBackupPath;
};
