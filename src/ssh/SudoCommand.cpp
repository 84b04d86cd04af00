#include "ssh/SudoCommand.h"

QString SudoCommand(const QString& command)
{
    return QStringLiteral("sudo -S -p '' ") + command;
}

QByteArray SudoInput(const QString& sshPassword, const QByteArray& commandInput)
{
    return sshPassword.toUtf8() + '\n' + commandInput;
}
