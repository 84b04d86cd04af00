/*
 * Builds the sudo line, and a standard input that carries the password line first.
 */
#include "ssh/SudoCommand.h"

#include "ssh/ShellQuote.h"

QString SudoCommand(const QString& command)
{
    return QStringLiteral("sudo -k -S -p '' sh -c ") + ShellQuote(command);
}

QByteArray SudoInput(const QString& sshPassword, const QByteArray& commandInput)
{
    return sshPassword.toUtf8() + '\n' + commandInput;
}
