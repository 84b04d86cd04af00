#include "ssh/SudoCommand.h"

QString ShellQuote(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString SudoCommand(const QString& sshPassword, const QString& command)
{
    return QStringLiteral("printf '%s\\n' ") + ShellQuote(sshPassword) + QStringLiteral(" | sudo -S ") + command;
}
