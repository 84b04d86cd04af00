#include "operations/BackupDB.h"

#include "gui/Dialogs.h"
#include "operations/RemoteWork.h"
#include "platform/DateTimeFormat.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace {

constexpr int NameTakenStatus = 3;
// How many seconds past the stamp a name is looked for.
constexpr int NameAttempts = 60;

QString RemoteArchivePath(const QString& baseName)
{
    return RemoteBackupFolder + "/" + baseName + ".tar.gz";
}

// Removes the job's archive from the server when the job ends, whatever its
// outcome; after a complete download it is gone already.
class RemoteArchive {
public:
    explicit RemoteArchive(SSHClient& client) : client(client) { }
    ~RemoteArchive() { Remove(); }
    void Remove()
    {
        if (!path.isEmpty())
            client.ExecuteCommand("rm -f -- " + ShellQuote(path), [](const QString&) {});
        path.clear();
    }
    RemoteArchive(const RemoteArchive&) = delete;
    RemoteArchive& operator=(const RemoteArchive&) = delete;

    QString path;

private:
    SSHClient& client;
};

// Copies the archive to a temporary name beside its place and renames it
// only once complete, so a failed copy leaves nothing that looks like an
// archive.
bool DownloadArchive(SSHClient& client, const QString& remotePath, const QString& localPath)
{
    const QString partial = localPath + ".part";
    if (client.DownloadFile(remotePath, partial)) {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(partial).toStdString(), QFile::encodeName(localPath).toStdString(),
                                error);
        if (!error)
            return true;
    }
    QFile::remove(partial);
    return false;
}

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

QString ReserveArchiveCommand(const QString& archivePath)
{
    // With noclobber the redirection creates the file or fails. Not on ":",
    // whose failed redirection would end the shell before the test.
    const QString path = ShellQuote(archivePath);
    return "sh -c "
           + ShellQuote("umask 077; set -C; true > " + path + " && exit 0; [ -e " + path + " ] && exit "
                        + QString::number(NameTakenStatus) + "; exit 1");
}

QString ArchiveCommand(const QString& workDir, const QString& dbName, const QString& archivePath)
{
    return "umask 077 && " + SudoCommand("tar czf - -C " + ShellQuote(workDir) + " -- " + ShellQuote(dbName)) + " > "
           + ShellQuote(archivePath);
}

TBackupDB::TBackupDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
                     const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker("Creating Backup", host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended),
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
    QDir().mkpath(LocalBackupFolder());

    RemoteWorkFolder folder(client);
    RemoteArchive archive(client);
    // The server is left as it was before the administrator reads the outcome.
    const auto failed = [&](const QString& status, const CommandOutcome& outcome) {
        if (outcome.Succeeded())
            return false;
        archive.Remove();
        folder.Remove();
        ReportFailure({status, ErrorOutputText(outcome.errorOutput)});
        return true;
    };
    const QString preparing = QStringLiteral("Cleaning working directory");
    SetStatus(preparing);
    if (failed(preparing, folder.Create(dbUser, dbPassword)))
        return;
    QString baseName;
    if (failed(preparing, ReserveArchive(client, stamp, baseName)))
        return;
    archive.path = RemoteArchivePath(baseName);

    const QString dumping = QStringLiteral("Creating backup");
    SetStatus(dumping);
    if (failed(dumping, RunRootCommand(client, DumpCommand(folder.OptionFile(), dbName, folder.Path() + "/" + dbName))))
        return;
    const QString packing = QStringLiteral("Compressing backup");
    SetStatus(packing);
    if (failed(packing,
               RunCommand(client, ArchiveCommand(folder.Path(), dbName, archive.path), SudoInput(sshPassword))))
        return;
    SetStatus(preparing);
    folder.Remove();

    SetStatus("Downloading backup");
    const QString fileName = baseName + ".tar.gz";
    if (!DownloadArchive(client, archive.path, LocalBackupFolder() + "/" + fileName)) {
        archive.Remove();
        FinishWithMessage("Failed to download the file.");
        return;
    }
    SetStatus("Backup created");
    FinishWithMessage("Backup created \n" + fileName);
}

CommandOutcome TBackupDB::ReserveArchive(SSHClient& client, const QDateTime& stamp, QString& baseName)
{
    CommandOutcome outcome;
    for (int second = 0; second < NameAttempts; ++second) {
        baseName = BackupArchiveBaseName(dbName, stamp.addSecs(second));
        outcome = RunCommand(client, ReserveArchiveCommand(RemoteArchivePath(baseName)));
        if (outcome.exitStatus != NameTakenStatus)
            break;
    }
    return outcome;
}

void TBackupDB::ReportFailure(const StepFailure& failure)
{
    FinishWithMessage("Backup failed: " + failure.status + "\n" + failure.errorOutput);
}
