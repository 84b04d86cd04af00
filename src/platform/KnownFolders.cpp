/*
 * Finds the user's data and desktop folders from the XDG variable, the xdg-user-dir tool and HOME,
 * in that order, and returns an empty string when none of them gives an absolute path.
 */
#include "platform/KnownFolders.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString Home()
{
    const QString home = qEnvironmentVariable("HOME");
    // An unset or relative HOME counts as none.
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home) : QString();
}

}

QString RoamingAppDataFolder()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(data))
        return QDir::cleanPath(data);
    const QString home = Home();
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

QString DesktopFolder()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (!tool.isEmpty()) {
        QProcess process;
        process.start(tool, {QStringLiteral("DESKTOP")});
        // A tool that runs longer than five seconds, crashes or exits with an error falls back to
        // HOME.
        if (process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            const QString answer = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            // Output that is not an absolute path, such as empty output, also falls back to HOME.
            if (QDir::isAbsolutePath(answer))
                return QDir::cleanPath(answer);
        }
    }
    const QString home = Home();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Desktop");
}
