#include "operations/RestoreSequence.h"

#include "common/MainWindowLink.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "db/SqlQuote.h"
#include "operations/ActivityLog.h"
#include "operations/ProgressMonitoring.h"
#include "common/RemoteWork.h"
#include "ssh/ShellQuote.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

namespace {

// The uploaded archive's names inside the job's folder, packed and
// unpacked. The archive's own file name plays no part on the server; a
// database name never holds a ".", so the dump's folder cannot meet them or
// the option file.
const QString ArchiveName = QStringLiteral("archive.tar.gz");
const QString TarName = QStringLiteral("archive.tar");

// myloader's threads get in each other's way when they begin on one empty
// table at once: MariaDB locks the whole table for a bulk insert into an
// empty one, so the others deadlock with it or, on a busy server, wait past
// the lock wait time-out. The losing transactions' rows are then missing
// and myloader fails. Such a load is run again, into the database emptied
// anew.
constexpr int LoadAttempts = 3;
const QStringList LostLockTexts = {QStringLiteral("Deadlock found when trying to get lock"),
                                   QStringLiteral("Lock wait timeout exceeded")};

bool LostALock(const QString& errorOutput)
{
    return std::any_of(LostLockTexts.cbegin(), LostLockTexts.cend(),
                       [&errorOutput](const QString& text) { return errorOutput.contains(text); });
}

bool EntryInside(const QString& name, const QString& topFolder)
{
    return name == topFolder || name.startsWith(topFolder + "/");
}

}

ArchiveListing ReadArchiveListing(const QString& verboseListing)
{
    // Type and mode, owner/group, size, date, time, then the name; GNU tar
    // shows line feeds and other odd characters in names escaped.
    static const QRegularExpression entry(QStringLiteral("^(\\S)\\S*\\s+\\S+\\s+\\S+\\s+\\S+\\s+\\S+ (.+)$"));
    ArchiveListing listing;
    QStringList names;
    for (const QString& line : verboseListing.split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch())
            return {};
        const QString type = match.captured(1);
        QString name = match.captured(2);
        if (type != "d" && type != "-")
            return {};
        if (name.startsWith('/') || name.split('/').contains(".."))
            return {};
        while (name.endsWith('/'))
            name.chop(1);
        if (type == "d" && listing.topFolder.isEmpty())
            listing.topFolder = name;
        names << name;
    }
    if (listing.topFolder.isEmpty())
        return listing;
    listing.usable = std::all_of(names.cbegin(), names.cend(),
                                 [&](const QString& name) { return EntryInside(name, listing.topFolder); });
    return listing;
}

bool WellFormedDatabaseName(const QString& name)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_$]+$"));
    return form.match(name).hasMatch();
}

QString UnpackArchiveCommand(const QString& archivePath, const QString& tarPath)
{
    return "gzip -dc -- " + ShellQuote(archivePath) + " > " + ShellQuote(tarPath) + " && rm -f -- "
           + ShellQuote(archivePath);
}

QString ListArchiveCommand(const QString& tarPath)
{
    return "LC_ALL=C tar --numeric-owner --quoting-style=escape -tvf " + ShellQuote(tarPath);
}

QString ExtractArchiveCommand(const QString& tarPath, const QString& folder)
{
    return "tar -xf " + ShellQuote(tarPath) + " -C " + ShellQuote(folder) + " && rm -f -- " + ShellQuote(tarPath);
}

QString DumpCheckCommand(const QString& dumpFolder)
{
    const QString dump = ShellQuote(dumpFolder);
    return "[ -f " + dump + "/metadata ] && [ -n \"$(find " + dump
           + " -maxdepth 1 -type f -name '*-schema*.sql*' -print -quit)\" ] || { echo 'The backup holds no mydumper"
             " dump: its metadata or schema files are missing.' >&2; exit 1; }";
}

QString LoadCommand(const QString& optionFile, const QString& dumpFolder, const QString& dbName)
{
    return "myloader --defaults-file=" + ShellQuote(optionFile) + " --directory=" + ShellQuote(dumpFolder)
           + " --database=" + ShellQuote(dbName) + " --threads=4  --verbose=2";
}

bool FailedDropLeftDatabaseWhole(const CommandOutcome& outcome)
{
    // The mysql client's "ERROR <number> (<state>)": a lock wait that ran
    // out (the schema's or a table's), a refused login or no right to drop,
    // and no connection to the server at all.
    static const QRegularExpression error(QStringLiteral("\\bERROR (\\d+) \\("));
    static const QList<int> beforeAnyTable = {1205, 1044, 1045, 2002, 2003, 2005};
    if (!outcome.started)
        return true;
    const QRegularExpressionMatch match = error.match(outcome.errorOutput);
    return match.hasMatch() && beforeAnyTable.contains(match.captured(1).toInt());
}

void ReloadDatabaseLists(MainWindowLink& window)
{
    window.LoadLoanDatabaseList();
    window.LoadPosDatabaseList();
}

QString RestoreFailureText(const StepFailure& failure)
{
    QString text = "Restore failed: " + failure.status;
    if (!failure.errorOutput.isEmpty())
        text += "\n" + failure.errorOutput;
    return text;
}

TRestoreWorker::TRestoreWorker(const QString& host, const QString& dbUser, const QString& dbPassword,
                               const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker("Restoring database", host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended)
{
    // Made on the GUI thread, where the main window may be asked.
    if (MainWindowLink* window = MainWindow(); window != nullptr && TThread::OnGuiThread())
        logSettings = window->Settings();
    logSettings.Server = host;
    logSettings.mySQLUsername = dbUser;
    logSettings.mySQLPassword = dbPassword;
}

CommandOutcome TRestoreWorker::LoadDump(SSHClient& client, const RemoteWorkFolder& folder, const QString& dumpFolder)
{
    const QString database = QuoteIdentifier(dbName);
    for (int attempt = 1;; ++attempt) {
        CommandOutcome outcome = LoadOnce(client, folder, dumpFolder);
        if (outcome.Succeeded() || attempt == LoadAttempts || !LostALock(outcome.errorOutput))
            return outcome;
        outcome = RunRootCommand(
            client, MySQLCommand(folder.OptionFile(), "DROP DATABASE " + database + "; CREATE DATABASE " + database));
        if (!outcome.Succeeded())
            return outcome;
    }
}

CommandOutcome TRestoreWorker::LoadOnce(SSHClient& client, const RemoteWorkFolder& folder, const QString& dumpFolder)
{
    // The monitor learns when the load has ended (also when the job ends
    // here by an exception), so it stops looking for a load that never
    // showed. Its last reading, "100", needs only the load process gone,
    // not the dump's folder, which the clean-up removes.
    const auto watch = std::make_shared<LoadWatch>();
    const auto loadEnded = qScopeGuard([&watch] { watch->EndLoad(); });
    StartProgressMonitor(dumpFolder, watch);
    return RunRootCommand(client, folder.Holding(LoadCommand(folder.OptionFile(), dumpFolder, dbName)));
}

void TRestoreWorker::LogRestored()
{
    TFDConnection connection;
    ConfigureConnection(connection, logSettings);
    TFDQuery query;
    query.Connection = &connection;
    RestoredLogger(dbName, QString(), &query).Log();
}

RestoreResult TRestoreWorker::RestoreArchive(SSHClient& client, const QString& localPath)
{
    using Outcome = RestoreResult::Outcome;
    RestoreResult result;
    const auto ended = [&result](Outcome outcome) {
        result.outcome = outcome;
        return result;
    };
    const auto failed = [&](const QString& status, const QString& errorOutput) {
        result.failure = {status, errorOutput};
        return ended(Outcome::Failed);
    };
    dbName.clear();
    // The job's second login, made before the folder so that it goes after
    // it: the first connection stays until the job ends, and with it its
    // hold on the folder, while the second one takes the folder over.
    SSHClient second(host, RemoteSSHPort, sshUser, sshPassword);
    if (!client.Connect()) {
        SetStatus("SSH Connection failure");
        return ended(Outcome::NoConnection);
    }
    if (!PrepareRemoteBackupFolder(client, result.failure))
        return ended(Outcome::Failed);

    const QString uploading = QStringLiteral("Uploading backup");
    SetStatus(uploading);
    RemoteWorkFolder folder(client);
    CommandOutcome outcome = folder.Create(dbUser, dbPassword);
    if (!outcome.Succeeded())
        return failed(uploading, ErrorOutputText(outcome.errorOutput));
    const QString archive = folder.Path() + "/" + ArchiveName;
    const bool uploaded = client.UploadFile(localPath, archive);
    CheckStopped();
    if (!uploaded)
        return failed(uploading, QString());
    // Unpacked once: the listing and the extraction read the plain archive.
    const QString tar = folder.Path() + "/" + TarName;
    outcome = RunCommand(client, UnpackArchiveCommand(archive, tar));
    if (!outcome.Succeeded())
        return failed(uploading, ErrorOutputText(outcome.errorOutput));
    QString listingText;
    outcome = client.ExecuteCommandWithOutput(ListArchiveCommand(tar), listingText);
    CheckStopped();
    if (!outcome.Succeeded())
        return failed(uploading, ErrorOutputText(outcome.errorOutput));
    const ArchiveListing listing = ReadArchiveListing(listingText);
    if (!listing.usable || !WellFormedDatabaseName(listing.topFolder))
        return ended(Outcome::InvalidArchive);
    dbName = listing.topFolder;
    const DatabaseHold hold(dbName, DatabaseHold::Use::Changing);
    if (!hold.Held())
        return ended(Outcome::DatabaseBusy);
    LogRestored();
    if (!dbName.contains("zorv"))
        return ended(Outcome::InvalidArchive);
    if (!second.Connect())
        return ended(Outcome::NoReconnection);

    // Nothing is dropped before the dump is there and readable.
    const QString extracting = QStringLiteral("Extracting backup");
    SetStatus(extracting);
    const QString dumpFolder = folder.Path() + "/" + dbName;
    const QString database = QuoteIdentifier(dbName);
    outcome = folder.MoveTo(second);
    if (!outcome.Succeeded())
        return failed(extracting, ErrorOutputText(outcome.errorOutput));
    for (const QString& command : {ExtractArchiveCommand(tar, folder.Path()), DumpCheckCommand(dumpFolder)}) {
        outcome = RunCommand(second, command);
        if (!outcome.Succeeded())
            return failed(extracting, ErrorOutputText(outcome.errorOutput));
    }
    outcome = RunRootCommand(second, MySQLCommand(folder.OptionFile(), "DROP DATABASE IF EXISTS " + database));
    // MariaDB drops the tables one by one: a drop that fails on the way has
    // already removed some.
    result.databaseChanged = outcome.Succeeded() || !FailedDropLeftDatabaseWhole(outcome);
    if (!outcome.Succeeded())
        return failed(extracting, ErrorOutputText(outcome.errorOutput));
    outcome = RunRootCommand(second, MySQLCommand(folder.OptionFile(), "CREATE DATABASE " + database));
    if (!outcome.Succeeded())
        return failed(extracting, ErrorOutputText(outcome.errorOutput));

    const QString restoring = QStringLiteral("Restoring backup");
    SetStatus(restoring);
    outcome = LoadDump(second, folder, dumpFolder);
    if (!outcome.Succeeded())
        return failed(restoring, ErrorOutputText(outcome.errorOutput));

    const QString cleaning = QStringLiteral("Working directory cleanup");
    SetStatus(cleaning);
    outcome = folder.Remove();
    if (!outcome.Succeeded())
        return failed(cleaning, ErrorOutputText(outcome.errorOutput));
    return ended(Outcome::Restored);
}
