/*
 * Produces, writes, starts and removes the sh script that swaps the running program for a
 * downloaded one. ReplacementScriptText builds the text from a ReplacementPlan and the script's
 * own path. WriteReplacementScript stores it in a fresh private temporary folder,
 * StartReplacementScript runs it detached, and RemoveReplacementScript takes it away again when
 * the start fails. Every path put into the script passes through ShellQuote.
 */
#include "tools/UpdateReplace.h"

#include "platform/DateTimeFormat.h"
#include "ssh/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}

QString ReplacementScriptName(const QDateTime& now)
{
    return "update_" + FormatDateTime(QStringLiteral("yyyymmdd_hhnnss"), now) + ".sh";
}

QString AsidePath(const QString& programPath)
{
    // For "/opt/app/prog" this gives "/opt/app/prog.previous", in the same folder as the program.
    return programPath + QStringLiteral(".previous");
}

QByteArray ReplacementScriptText(const ReplacementPlan& plan, const QString& scriptPath)
{
    const QString oldProgram = ShellQuote(plan.programPath);
    const QString aside = ShellQuote(AsidePath(plan.programPath));
    const QString newProgram = ShellQuote(plan.newProgramPath);
    // The script polls the process id with kill -0 until that process is gone. After
    // StartCheckSeconds it reads the new process's state from /proc. A zombie, a vanished entry or
    // no state at all means the process ended, and wait then fetches its exit status. A process
    // that is still running keeps status 0 and counts as started. Last, the script deletes itself
    // and then its folder, which is empty by then.
    const QStringList lines{
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("echo 'Update in progress...'"),
        QStringLiteral("sleep 2"),
        QString(),
        "while kill -0 " + QString::number(plan.processId) + " 2>/dev/null; do",
        QStringLiteral("  sleep 1"),
        QStringLiteral("done"),
        QString(),
        "echo " + ShellQuote("Moving old file aside: " + QFileInfo(plan.programPath).fileName()),
        "mv -f -- " + oldProgram + " " + aside + " >/dev/null 2>&1",
        QString(),
        "echo " + ShellQuote("Starting new version: " + QFileInfo(plan.newProgramPath).fileName()),
        "chmod +x -- " + newProgram,
        newProgram + " </dev/null >/dev/null 2>&1 &",
        QStringLiteral("started=$!"),
        "sleep " + QString::number(StartCheckSeconds),
        // A process that has ended is a zombie until it is waited for; the
        // state follows the last ") " of its stat line.
        QStringLiteral("state=$(sed -n 's/.*) \\([A-Z]\\).*/\\1/p' /proc/$started/stat 2>/dev/null)"),
        QStringLiteral("status=0"),
        QStringLiteral("case $state in Z|X|'') wait $started; status=$? ;; esac"),
        QStringLiteral("if [ $status -eq 0 ]; then"),
        "  rm -f -- " + aside,
        QStringLiteral("else"),
        QStringLiteral("  echo 'The new version did not start: putting the old one back'"),
        "  mv -f -- " + aside + " " + oldProgram,
        "  " + oldProgram + " </dev/null >/dev/null 2>&1 &",
        QStringLiteral("fi"),
        QString(),
        "rm -f -- " + ShellQuote(scriptPath),
        "rmdir -- " + ShellQuote(QFileInfo(scriptPath).path()),
    };
    return (lines.join(u'\n') + u'\n').toLocal8Bit();
}

QString WriteReplacementScript(const ReplacementPlan& plan, const QDateTime& now)
{
    // A fresh folder that only this user can enter (mkdtemp makes it 0700).
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quorvane-update-XXXXXX"));
    if (!folder.isValid())
        return {};
    const QString scriptPath = folder.filePath(ReplacementScriptName(now));
    QFile script(scriptPath);
    const QByteArray text = ReplacementScriptText(plan, scriptPath);
    // NewOnly refuses a file that already exists, and the mode is set before any text is written.
    // On any failure the early return lets QTemporaryDir's destructor delete the folder and
    // whatever is in it.
    if (!script.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !script.setPermissions(OwnerOnly)
        || script.write(text) != text.size() || !script.flush())
        return {};   // the folder goes with `folder`
    script.close();
    // From here on the folder must outlive this function, because the script deletes it itself.
    folder.setAutoRemove(false);
    return scriptPath;
}

bool StartReplacementScript(const QString& scriptPath)
{
    // The script is started detached so it can outlive this process, whose end it waits for.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath});
}

void RemoveReplacementScript(const QString& scriptPath)
{
    QFile::remove(scriptPath);
    QDir().rmdir(QFileInfo(scriptPath).path());
}
