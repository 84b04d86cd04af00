#include "ssh/SudoCommand.h"

#include "ssh/ShellQuote.h"

QString SudoCommand(const QString& sshPassword, const QString& command)
{
    return QStringLiteral("printf '%s\\n' ") + ShellQuote(sshPassword) + QStringLiteral(" | sudo -S ") + command;
}
