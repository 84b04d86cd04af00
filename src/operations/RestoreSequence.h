#pragma once

#include "common/ConnectionSettings.h"
#include "operations/WorkerFrame.h"

#include <QString>

#include <memory>

class LoadWatch;
class MainWindowLink;
class RemoteWorkFolder;

// What an archive's verbose listing ("tar -tvzf") says about it.
struct ArchiveListing {
    // Only folders and regular files, every one inside the top folder: no
    // absolute name, no "..".
    bool usable = false;
    // The first folder entry's name without its trailing "/": the database
    // the archive holds. Empty when the archive has no folder entry.
    QString topFolder;
};

ArchiveListing ReadArchiveListing(const QString& verboseListing);

// A database name that can be used as it stands: letters, digits, "_" and
// "$" only.
bool WellFormedDatabaseName(const QString& name);

// The remote steps of a restore inside the job's folder, one function per
// command.
// Unzips the uploaded archive into a plain tar file, which takes its place.
QString UnpackArchiveCommand(const QString& archivePath, const QString& tarPath);
QString ListArchiveCommand(const QString& tarPath);
// Extracts the tar file into the folder, as the login user, and removes it.
QString ExtractArchiveCommand(const QString& tarPath, const QString& folder);
// Exits 1 with a message on its error output unless the folder holds a dump
// that myloader can read: its metadata file and schema files.
QString DumpCheckCommand(const QString& dumpFolder);
// myloader loading the dump into dbName with the credentials of the option
// file.
QString LoadCommand(const QString& optionFile, const QString& dumpFolder, const QString& dbName);

// Whether a DROP DATABASE whose command failed has surely dropped nothing:
// the command never started, or the server's answer is one it gives before
// it drops a table (a lock wait that ran out, a missing privilege, no
// connection). Any other failure may have come part way, after some tables
// had gone.
bool FailedDropLeftDatabaseWhole(const CommandOutcome& outcome);

// What a refused archive is told.
inline const QString InvalidArchiveText = QStringLiteral("Invalid backup file!");

// How the restore of one archive ended.
struct RestoreResult {
    enum class Outcome {
        Restored,
        // The first login failed; status "SSH Connection failure".
        NoConnection,
        // Refused: InvalidArchiveText.
        InvalidArchive,
        // Refused, its database being held by another job: DatabaseBusyText.
        DatabaseBusy,
        // The login before the restore commands failed.
        NoReconnection,
        // A remote step failed: `failure` says which and why.
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    StepFailure failure;
    // The database has been dropped, in whole or in part (and maybe
    // re-created and loaded in part): the lists no longer show what is on
    // the server.
    bool databaseChanged = false;
};

// Reloads the main window's lending and point-of-sale lists. GUI thread
// only.
void ReloadDatabaseLists(MainWindowLink& window);

// "Restore failed: " + the step's status text, then a line feed and the
// error output when there is one.
QString RestoreFailureText(const StepFailure& failure);

// The frame of the workers that restore archives: the single restore
// (TRestoreDB) and the batch restore. RestoreArchive restores one archive:
//
//   connect; make sure /backups exists ("Checking remote directory", and
//   "Creating remote directory" when it is missing);
//   "Uploading backup": make the job's own folder on the server, upload
//   the archive into it and unzip it; list it and judge it: no folder entry,
//   an entry that is not a folder or a file, an entry outside the top
//   folder or a top folder that is no well-formed database name makes it
//   invalid; hold the top folder's database, which is refused while another
//   job holds it, until the archive's restore has ended; stamp "restored" in
//   the activity log for the top folder's name; a name without "zorv" makes
//   it invalid; log in a second time
//   and go on there, the first connection kept until the end;
//   "Extracting backup": unpack it inside the job's folder and check that
//   it holds a dump myloader can read, only then drop and create the
//   database (a drop that fails counts as a change unless the server's
//   answer says that nothing was dropped); "Restoring backup": start the progress monitor
//   (StartProgressMonitor) and load the dump with myloader, again from an
//   emptied database when the load lost a lock to its own threads;
//   "Working directory cleanup": remove the job's folder.
//
// It stops at the first step that fails; the job's folder goes on every
// path, and is left to the next job's start when the connection breaks. Step texts go through SetStatus, so a worker
// that shows them in a window of its own overrides ShowStatus. The activity log is written on a database connection of
// the worker's own, made from the connection values it was given and the main window's MySQL port, copied when it is
// made.
class TRestoreWorker : public TOperationWorker {
protected:
    TRestoreWorker(const QString& host, const QString& dbUser, const QString& dbPassword, const QString& sshUser,
                   const QString& sshPassword, bool CreateSuspended);

    // Restores the archive at localPath with the worker's client; sets
    // dbName once the archive has been listed.
    RestoreResult RestoreArchive(SSHClient& client, const QString& localPath);

    // Starts the thread that follows the load of dumpFolder and reports its
    // progress; it ends by itself and calls watch->EndMonitor() when it does.
    virtual void StartProgressMonitor(const QString& dumpFolder, std::shared_ptr<LoadWatch> watch) = 0;

    // The database of the archive being restored.
    QString dbName;

private:
    void LogRestored();
    // Loads the dump with myloader into the created database; a load that
    // lost a lock to myloader's own threads (a deadlock or a lock wait past
    // its time-out) is run again, at most three times in all. The last
    // step's outcome.
    CommandOutcome LoadDump(SSHClient& client, const RemoteWorkFolder& folder, const QString& dumpFolder);
    // One load, followed by a progress monitor of its own; it holds the
    // job's folder while it runs.
    CommandOutcome LoadOnce(SSHClient& client, const RemoteWorkFolder& folder, const QString& dumpFolder);

    // The activity log's connection values.
    ConnectionSettings logSettings;
};
