#pragma once

#include "operations/WorkerFrame.h"

#include <QDateTime>
#include <QString>

// The file name of a backup archive without ".tar.gz": the database name, an
// underscore and the time as day, month, year, hour (24-hour clock), minute
// and second, 14 digits.
QString BackupArchiveBaseName(const QString& dbName, const QDateTime& stamp);

// The folder on this PC that receives the archives: ~/backup.
QString LocalBackupFolder();

// The remote steps of a backup, one function per command.
// mydumper of the database into outputDir, with the credentials of the
// option file.
QString DumpCommand(const QString& optionFile, const QString& dbName, const QString& outputDir);
// Takes the archive's name on the server for this job alone: creates it
// empty, readable by the login user only. Exits 3 when the name is taken.
QString ReserveArchiveCommand(const QString& archivePath);
// Packs workDir/dbName, with dbName as the archive's top folder, into the
// reserved archive. tar reads the dump as root; the login user's shell
// writes the archive, so nothing is written as root into the shared folder.
QString ArchiveCommand(const QString& workDir, const QString& dbName, const QString& archivePath);

// Backs one database up: dumps it on the server into a work folder of its
// own, packs that into an archive in /backups, copies the archive into the
// local backup folder and removes it from the server.
class TBackupDB final : public TOperationWorker {
public:
    TBackupDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
              const QString& sshUser, const QString& sshPassword, bool CreateSuspended);

protected:
    void Work(SSHClient& client) override;

private:
    // Reserves the first free archive name from the stamp on, a second
    // later each time the name is taken; baseName receives it.
    CommandOutcome ReserveArchive(SSHClient& client, const QDateTime& stamp, QString& baseName);
    void ReportFailure(const StepFailure& failure);

    const QString dbName;
};
