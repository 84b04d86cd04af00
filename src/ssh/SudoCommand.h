#pragma once

#include <QString>

// The form in which every command that needs root rights is sent: sudo -S
// reads the SSH password from its standard input. The password is quoted
// for the shell and printed with printf, so quotes, blanks, "$", a leading
// "-" and backslashes all arrive as typed. The command is sent unchanged.
QString SudoCommand(const QString& sshPassword, const QString& command);
