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

// Where an archive is downloaded before it takes its name.
QString PartialArchivePath(const QString& archivePath);

// The remote steps of a backup, one function per command.
// mydumper of the database into outputDir, with the credentials of the
// option file.
QString DumpCommand(const QString& optionFile, const QString& dbName, const QString& outputDir);
// Packs workDir/dbName, with dbName as the archive's top folder, into
// archivePath, readable by the login user only. tar reads the dump as root;
// the login user's shell writes the archive.
QString ArchiveCommand(const QString& workDir, const QString& dbName, const QString& archivePath);
// Moves the archive into the login user's home under fileName and prints
// where it went.
QString KeepArchiveCommand(const QString& archivePath, const QString& fileName);

// Backs one database up: dumps it on the server into a work folder of its
// own, packs it there into an archive, copies the archive into the local
// backup folder and removes it from the server. The archive takes its name
// only once it is whole and on disk, and only then does the server's copy
// go; should it not take its name, both copies stay and the message says
// where.
class TBackupDB final : public TOperationWorker {
public:
    TBackupDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
              const QString& sshUser, const QString& sshPassword, bool CreateSuspended);

protected:
    void Work(SSHClient& client) override;

private:
    // Downloads the archive under the first free name from the stamp on.
    void Download(SSHClient& client, const QDateTime& stamp, const QString& archive);
    void ReportFailure(const StepFailure& failure);

    const QString dbName;
};
