#pragma once

#include "ssh/SSHClient.h"

#include <QByteArray>
#include <QString>

// Where the server keeps backup archives.
inline const QString RemoteBackupFolder = QStringLiteral("/backups");

// Prints "exists" or "not exists" for the folder.
QString RemoteFolderCheckCommand(const QString& folder);
// The root command that makes the folder (when missing) and opens it to all
// users. Only the folder itself: what lies in it keeps its own mode.
QString RemoteFolderSetupCommand(const QString& folder, bool create);

// A MySQL option file that gives user and password to mysql
// (--defaults-extra-file), mydumper and myloader (--defaults-file) alike.
// Both values are written so that any character reaches the client as it is.
QByteArray MySQLOptionFile(const QString& user, const QString& password);

// The mysql client running one statement with the credentials of the option
// file; the statement is one shell word.
QString MySQLCommand(const QString& optionFile, const QString& statement);

// A folder of one job's own on the server: made with mktemp under /tmp, mode
// 0700, owned by the login user, holding the MySQL option file (mode 0600,
// written from standard input, so the credentials stand in no command line).
// Whatever the job puts there goes with it. Removed when the object goes, if
// it was not removed before.
class RemoteWorkFolder {
public:
    explicit RemoteWorkFolder(SSHClient& client);
    ~RemoteWorkFolder();
    RemoteWorkFolder(const RemoteWorkFolder&) = delete;
    RemoteWorkFolder& operator=(const RemoteWorkFolder&) = delete;

    CommandOutcome Create(const QString& dbUser, const QString& dbPassword);
    // Removes the folder, also what root commands wrote into it.
    CommandOutcome Remove();

    // Empty until Create has succeeded.
    const QString& Path() const;
    QString OptionFile() const;

private:
    SSHClient& client;
    QString path;
};
