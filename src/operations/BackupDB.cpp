#include "operations/BackupDB.h"

#include "gui/Dialogs.h"
#include "common/RemoteWork.h"
#include "platform/DateTimeFormat.h"
#include "platform/DiskFlush.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// How many seconds past the stamp a free archive name is looked for.
constexpr int NameAttempts = 60;

// An archive holds a whole database: only its owner may read it.
constexpr QFileDevice::Permissions ArchiveMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions FolderMode = ArchiveMode | QFileDevice::ExeOwner;

// The first archive name from the stamp on that the local backup folder has
// free, a second later each time the name is taken (by an earlier backup,
// or one running at the same time): its partial file is made, for this job
// alone. Empty when the folder takes no file.
QString ReserveLocalArchive(const QString& dbName, const QDateTime& stamp)
{
    for (int second = 0; second < NameAttempts; ++second) {
        const QString fileName = BackupArchiveBaseName(dbName, stamp.addSecs(second)) + ".tar.gz";
        const QString path = LocalBackupFolder() + "/" + fileName;
        if (QFileInfo::exists(path))
            continue;
        QFile partial(PartialArchivePath(path));
        if (partial.open(QIODevice::WriteOnly | QIODevice::NewOnly, ArchiveMode))
            return fileName;
        if (!partial.exists())
            return QString();
    }
    return QString();
}

}

QString PartialArchivePath(const QString& archivePath)
{
    return archivePath + ".part";
}

QString BackupArchiveBaseName(const QString& dbName, const QDateTime& stamp)
{
    return dbName + "_" + FormatDateTime("ddmmyyyyhhnnss", stamp);
}

QString LocalBackupFolder()
{
    return QDir::homePath() + "/backup";
}

QString DumpCommand(const QString& optionFile, const QString& dbName, const QString& outputDir)
{
    return "mydumper --defaults-file=" + ShellQuote(optionFile) + " --database=" + ShellQuote(dbName)
           + " --outputdir=" + ShellQuote(outputDir) + " --rows=100000 --verbose=2";
}

QString ArchiveCommand(const QString& workDir, const QString& dbName, const QString& archivePath)
{
    return "umask 077 && " + SudoCommand("tar czf - -C " + ShellQuote(workDir) + " -- " + ShellQuote(dbName)) + " > "
           + ShellQuote(archivePath);
}

QString KeepArchiveCommand(const QString& archivePath, const QString& fileName)
{
    return "mv -T -- " + ShellQuote(archivePath) + " \"$HOME\"/" + ShellQuote(fileName)
           + " && printf '%s\\n' \"$HOME\"/" + ShellQuote(fileName);
}

TBackupDB::TBackupDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
                     const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker("Creating Backup", dbName, DatabaseHold::Use::Reading, host, dbUser, dbPassword, sshUser,
                       sshPassword, CreateSuspended),
      dbName(dbName)
{
    AfterConstruction();
}

void TBackupDB::Work(SSHClient& client)
{
    const QDateTime stamp = LocalNow();
    if (!client.Connect()) {
        FinishWithMessage(ConnectionErrorText);
        return;
    }
    StepFailure failure;
    if (!PrepareRemoteBackupFolder(client, failure)) {
        ReportFailure(failure);
        return;
    }
    // A folder that exists keeps its mode.
    if (!QFileInfo(LocalBackupFolder()).isDir())
        QDir().mkdir(LocalBackupFolder(), FolderMode);

    RemoteWorkFolder folder(client);
    // The server is left as it was before the administrator reads the outcome.
    const auto failed = [&](const QString& status, const CommandOutcome& outcome) {
        if (outcome.Succeeded())
            return false;
        folder.Remove();
        ReportFailure({status, ErrorOutputText(outcome.errorOutput)});
        return true;
    };
    const QString preparing = QStringLiteral("Cleaning working directory");
    SetStatus(preparing);
    if (failed(preparing, folder.Create(dbUser, dbPassword)))
        return;

    const QString dumping = QStringLiteral("Creating backup");
    SetStatus(dumping);
    const QString dumpCommand = DumpCommand(folder.OptionFile(), dbName, folder.Path() + "/" + dbName);
    if (failed(dumping, RunRootCommand(client, folder.Holding(dumpCommand))))
        return;
    // In the job's folder only the login user can reach it.
    const QString archive = folder.Path() + "/" + dbName + ".tar.gz";
    const QString packing = QStringLiteral("Compressing backup");
    SetStatus(packing);
    if (failed(packing, RunCommand(client, ArchiveCommand(folder.Path(), dbName, archive), SudoInput(sshPassword))))
        return;
    SetStatus(preparing);
    if (failed(preparing, RunRootCommand(client, "rm -rf -- " + ShellQuote(folder.Path() + "/" + dbName))))
        return;

    Download(client, stamp, archive);
    folder.Remove();
}

void TBackupDB::Download(SSHClient& client, const QDateTime& stamp, const QString& archive)
{
    const QString fileName = ReserveLocalArchive(dbName, stamp);
    SetStatus("Downloading backup");
    if (fileName.isEmpty()) {
        FinishWithMessage("Failed to download the file.");
        return;
    }
    const QString localPath = LocalBackupFolder() + "/" + fileName;
    const QString partial = PartialArchivePath(localPath);
    // Whole, on disk and under its name before the server's copy goes.
    QString renameError;
    bool renamed = false;
    const auto rename = [&] {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(localPath).toStdString(),
                                error);
        renamed = !error;
        if (renamed && !FlushFolderToDisk(LocalBackupFolder()))
            error = std::error_code(errno, std::generic_category());
        if (error)
            renameError = QString::fromLocal8Bit(error.message().c_str());
        return !error;
    };
    if (client.DownloadFile(archive, partial, rename)) {
        SetStatus("Backup created");
        FinishWithMessage("Backup created \n" + fileName);
        return;
    }
    if (renameError.isEmpty()) {
        QFile::remove(partial);
        FinishWithMessage("Failed to download the file.");
        return;
    }
    // Both copies stay: the server's one out of the job's folder, which goes.
    QString kept;
    client.ExecuteCommandWithOutput(KeepArchiveCommand(archive, fileName), kept);
    const QString problem =
        renamed ? "its folder could not be written to the disk" : "it could not take its name " + localPath;
    FinishWithMessage("The backup was downloaded, but " + problem + ": " + renameError + "\nIt is kept as "
                      + (renamed ? localPath : partial) + (kept.isEmpty() ? QString() : " and on the server as " + kept)
                      + ".");
}

void TBackupDB::ReportFailure(const StepFailure& failure)
{
    FinishWithMessage("Backup failed: " + failure.status + "\n" + failure.errorOutput);
}
