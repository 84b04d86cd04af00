#pragma once

#include <QByteArray>
#include <QString>

// The form in which every command that needs root rights is sent: sudo -S
// reads the SSH password from the command's standard input (SudoInput), with
// an empty prompt, so the password never stands in any process's arguments.
// The command is sent unchanged after it.
QString SudoCommand(const QString& command);

// The standard input for a command in the SudoCommand form: the password's
// line, then what the command itself reads.
QByteArray SudoInput(const QString& sshPassword, const QByteArray& commandInput = {});
