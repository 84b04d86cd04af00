/*
 * Builds the shell commands and MySQL option file a job runs on the server and keeps the job's own
 * folder there. Create makes the folder and writes the option file from standard input in one
 * command, keeping the path on success. Remove deletes the folder and clears the path, and the
 * destructor calls Remove, so a folder not removed before goes with the object.
 */
#include "operations/RemoteWork.h"

#include "ssh/ShellQuote.h"

namespace {

const QString WorkFolderTemplate = QStringLiteral("/tmp/quorvane-job.XXXXXXXXXX");
const QString OptionFileName = QStringLiteral("my.cnf");

// An option-file value in double quotes, with the escapes the MySQL and
// MariaDB option-file readers undo.
QByteArray OptionValue(const QString& value)
{
    QByteArray quoted = "\"";
    // Works on UTF-8 bytes, and every byte but the six escaped ones passes unchanged: the value
    // a"b becomes "a\"b".
    for (const char c : value.toUtf8()) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\'': quoted += "\\'"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c; break;
        }
    }
    return quoted + '"';
}

}

QString RemoteFolderCheckCommand(const QString& folder)
{
    return "[ -d " + ShellQuote(folder) + " ] && echo 'exists' || echo 'not exists'";
}

QString RemoteFolderSetupCommand(const QString& folder, bool create)
{
    const QString chmod = "chmod 777 " + ShellQuote(folder);
    if (!create)
        return chmod;
    // mkdir and chmod run in one shell as a single command; the folder is quoted inside the
    // script, and the whole script is quoted again as one word.
    return "sh -c " + ShellQuote("mkdir -p " + ShellQuote(folder) + " && " + chmod);
}

QByteArray MySQLOptionFile(const QString& user, const QString& password)
{
    return "[client]\nuser=" + OptionValue(user) + "\npassword=" + OptionValue(password) + "\n";
}

QString MySQLCommand(const QString& optionFile, const QString& statement)
{
    // The option file must be the first option.
    return "mysql --defaults-extra-file=" + ShellQuote(optionFile) + " -e " + ShellQuote(statement);
}

RemoteWorkFolder::RemoteWorkFolder(SSHClient& client) : client(client)
{
}

RemoteWorkFolder::~RemoteWorkFolder()
{
    Remove();
}

CommandOutcome RemoteWorkFolder::Create(const QString& dbUser, const QString& dbPassword)
{
    // The folder goes again when the option file cannot be written.
    const QString script = "d=$(mktemp -d " + ShellQuote(WorkFolderTemplate)
                           + ") || exit 1; umask 077; if cat > \"$d\"/" + OptionFileName
                           + "; then printf '%s\\n' \"$d\"; else rm -rf \"$d\"; exit 1; fi";
    QString output;
    const CommandOutcome outcome =
        client.ExecuteCommandWithOutput("sh -c " + ShellQuote(script), output, MySQLOptionFile(dbUser, dbPassword));
    // The path is kept only on success, so after a failed Create Path stays empty and Remove does
    // nothing.
    if (outcome.Succeeded())
        path = output;
    return outcome;
}

CommandOutcome RemoteWorkFolder::Remove()
{
    if (path.isEmpty())
        return CommandOutcome{true, 0, {}};
    // Root commands may have written into it; without sudo the login user
    // still removes what is its own.
    const QString command = "rm -rf -- " + ShellQuote(path);
    const auto discard = [](const QString&) {};
    CommandOutcome outcome = client.ExecuteRootCommand(command, discard);
    if (!outcome.Succeeded())
        outcome = client.ExecuteCommand(command, discard);
    // The path is cleared only on success, so the destructor tries again after a failed Remove.
    if (outcome.Succeeded())
        path.clear();
    return outcome;
}

const QString& RemoteWorkFolder::Path() const
{
    return path;
}

QString RemoteWorkFolder::OptionFile() const
{
    return path + "/" + OptionFileName;
}
