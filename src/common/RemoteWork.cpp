#include "common/RemoteWork.h"

#include "ssh/ShellQuote.h"

#include <atomic>

namespace {

// A job's folder: an unpredictable name, made in one step. Its lock file
// takes the name the clean-up of left-overs looks for only once the job
// holds it, so that no job's folder can be taken for a left-over.
const QString JobFolderPrefix = QStringLiteral("/tmp/quorvane-job.");
const QString LockFileName = QStringLiteral(".lock");
const QString PendingLockFileName = QStringLiteral(".lock-pending");
const QString OptionFileName = QStringLiteral("my.cnf");

std::atomic<int> lockWaitSeconds{int(StatementLockWait.count())};

// An option-file value in double quotes, with the escapes the MySQL and
// MariaDB option-file readers undo.
QByteArray OptionValue(const QString& value)
{
    QByteArray quoted = "\"";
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

// Shell lines that keep the shared lock open on descriptor 9 in a process
// that lives as long as the SSH connection of the shell: it watches the
// connection's own sshd process, the nearest one among the shell's
// ancestors.
const QString HoldLines =
    QStringLiteral("p=$$\n"
                   "while [ \"${p:-1}\" -gt 1 ]; do\n"
                   "    case $(cat \"/proc/$p/comm\" 2>/dev/null) in sshd*) break ;; esac\n"
                   "    p=$(awk '{print $4}' \"/proc/$p/stat\" 2>/dev/null)\n"
                   "done\n"
                   "(while kill -0 \"${p:-1}\" 2>/dev/null; do sleep 1; done) </dev/null >/dev/null 2>&1 &\n");

// Run as root: removes the login user's job folders that carry the
// program's lock file, the login user's plain file, and that nobody holds.
// Whatever else stands under the prefix is left alone.
QString RemoveLeftOversCommand()
{
    return "for d in " + JobFolderPrefix
           + "*; do\n"
             "    l=$d/"
           + LockFileName
           + "\n"
             "    [ -d \"$d\" ] && [ ! -L \"$d\" ] && [ \"$(stat -c %U -- \"$d\")\" = \"$SUDO_USER\" ] || continue\n"
             "    [ -f \"$l\" ] && [ ! -L \"$l\" ] && [ \"$(stat -c %U -- \"$l\")\" = \"$SUDO_USER\" ] || continue\n"
             "    (exec 8<\"$l\" && flock -x -n 8 && rm -rf -- \"$d\")\n"
             "done\n"
             "true";
}

}

QString RemoteFolderCheckCommand(const QString& folder)
{
    return "[ -d " + ShellQuote(folder) + " ] && echo 'exists' || echo 'not exists'";
}

QString RemoteFolderCreateCommand(const QString& folder)
{
    return "mkdir -p " + ShellQuote(folder);
}

QByteArray MySQLOptionFile(const QString& user, const QString& password)
{
    return "[client]\nuser=" + OptionValue(user) + "\npassword=" + OptionValue(password) + "\n";
}

void SetStatementLockWait(std::chrono::seconds wait)
{
    lockWaitSeconds = int(wait.count());
}

QString MySQLCommand(const QString& optionFile, const QString& statements)
{
    const QString wait = QString::number(lockWaitSeconds.load());
    const QString bounded =
        "SET SESSION lock_wait_timeout = " + wait + ", innodb_lock_wait_timeout = " + wait + "; " + statements;
    // The option file must be the first option.
    return "mysql --defaults-extra-file=" + ShellQuote(optionFile) + " -e " + ShellQuote(bounded);
}

RemoteWorkFolder::RemoteWorkFolder(SSHClient& client) : client(&client)
{
}

RemoteWorkFolder::~RemoteWorkFolder()
{
    Remove();
}

CommandOutcome RemoteWorkFolder::Create()
{
    return Make({});
}

CommandOutcome RemoteWorkFolder::Create(const QString& dbUser, const QString& dbPassword)
{
    return Make(MySQLOptionFile(dbUser, dbPassword));
}

CommandOutcome RemoteWorkFolder::Make(const QByteArray& optionFile)
{
    const auto discard = [](const QString&) {};
    CommandOutcome outcome = client->ExecuteRootCommand(RemoveLeftOversCommand(), discard);
    if (!outcome.Succeeded())
        return outcome;
    const QString writeOptionFile =
        optionFile.isEmpty() ? QString() : "cat > \"$d\"/" + OptionFileName + " || { rm -rf -- \"$d\"; exit 1; }\n";
    const QString pending = "\"$d\"/" + PendingLockFileName;
    const QString script = "umask 077\n"
                           "d=$(mktemp -d "
                           + ShellQuote(JobFolderPrefix + "XXXXXXXXXX") + ") || exit 1\n" + "{ : > " + pending
                           + " && exec 9<" + pending + " && flock -s 9 && mv -T -- " + pending + " \"$d\"/"
                           + LockFileName + "; } || { rm -rf -- \"$d\"; exit 1; }\n" + HoldLines + writeOptionFile
                           + "printf '%s\\n' \"$d\"";
    QString output;
    outcome = client->ExecuteCommandWithOutput("sh -c " + ShellQuote(script), output, optionFile);
    if (outcome.Succeeded())
        path = output;
    return outcome;
}

CommandOutcome RemoteWorkFolder::MoveTo(SSHClient& next)
{
    client = &next;
    const QString script = "exec 9<" + ShellQuote(path + "/" + LockFileName) + " && flock -s 9 || exit 1\n" + HoldLines;
    return next.ExecuteCommand("sh -c " + ShellQuote(script), [](const QString&) {});
}

QString RemoteWorkFolder::Holding(const QString& command) const
{
    return "flock -s " + ShellQuote(path + "/" + LockFileName) + " " + command;
}

CommandOutcome RemoteWorkFolder::Remove()
{
    if (path.isEmpty())
        return CommandOutcome{true, 0, {}};
    // Root commands may have written into it; without sudo the login user
    // still removes what is its own.
    const QString command = "rm -rf -- " + ShellQuote(path);
    const auto discard = [](const QString&) {};
    CommandOutcome outcome = client->ExecuteRootCommand(command, discard);
    if (!outcome.Succeeded())
        outcome = client->ExecuteCommand(command, discard);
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
