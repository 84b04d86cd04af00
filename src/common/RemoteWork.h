#pragma once

#include "ssh/SSHClient.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// Where the server keeps backup archives.
inline const QString RemoteBackupFolder = QStringLiteral("/backups");

// Prints "exists" or "not exists" for the folder.
QString RemoteFolderCheckCommand(const QString& folder);
// The root command that makes the folder, with the mode a new folder gets.
QString RemoteFolderCreateCommand(const QString& folder);

// A MySQL option file that gives user and password to mysql
// (--defaults-extra-file), mydumper and myloader (--defaults-file) alike.
// Both values are written so that any character reaches the client as it is.
QByteArray MySQLOptionFile(const QString& user, const QString& password);

// How long a statement of MySQLCommand waits for a lock that another session
// holds (MySQL's own default is a day): past it the statement fails with
// the server's own message. Tests shorten it.
inline constexpr std::chrono::seconds StatementLockWait{60};
void SetStatementLockWait(std::chrono::seconds wait);

// The mysql client running the statements with the credentials of the
// option file and the bounded lock waits; the statements are one shell word.
QString MySQLCommand(const QString& optionFile, const QString& statements);

// A folder of one job's own on the server: made under /tmp in one step with
// an unpredictable name and mode 0700, owned by the login user, optionally
// holding the MySQL option file (mode 0600, written from standard input, so
// the credentials stand in no command line). Whatever the job puts there goes
// with it. Removed when the object goes, if it was not removed before.
//
// The job holds the folder while it runs: a shared lock on a file in it,
// kept by a process on the server that lives as long as the job's
// connection, and by the job's long commands themselves (Holding); the lock
// file takes its name only once the lock is held. Before the folder is made,
// the login user's job folders that carry the lock file and that nothing
// holds any more, left by jobs whose connection broke or whose program
// ended, are removed: a job of another PC under the same login keeps its
// own, and a folder without the lock file (made by hand, or by a release
// that did not hold its folders) is never touched.
class RemoteWorkFolder {
public:
    explicit RemoteWorkFolder(SSHClient& client);
    ~RemoteWorkFolder();
    RemoteWorkFolder(const RemoteWorkFolder&) = delete;
    RemoteWorkFolder& operator=(const RemoteWorkFolder&) = delete;

    CommandOutcome Create();
    CommandOutcome Create(const QString& dbUser, const QString& dbPassword);
    // Holds the folder also through the connection of `next`, the job's
    // next login, on which its commands run from now on.
    CommandOutcome MoveTo(SSHClient& next);
    // Removes the folder, also what root commands wrote into it.
    CommandOutcome Remove();

    // `command` holding the folder for as long as it runs, also should the
    // job's connection break meanwhile.
    QString Holding(const QString& command) const;

    // Empty until Create has succeeded.
    const QString& Path() const;
    QString OptionFile() const;

private:
    CommandOutcome Make(const QByteArray& optionFile);

    SSHClient* client;
    QString path;
};
