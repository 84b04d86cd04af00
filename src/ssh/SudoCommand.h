#pragma once

#include <QByteArray>
#include <QString>

// The form in which every command that needs root rights is sent:
//
//     sudo -k -S -p '' sh -c '<command>'
//
// sudo -S reads the SSH password from the command's standard input
// (SudoInput), with an empty prompt, so the password never stands in any
// process's arguments. -k makes sudo ask for it every time, even where it
// still holds the user's credentials from an earlier command: otherwise the
// password's line would be left on standard input for the command itself to
// read. (A sudo rule without a password would leave it there all the same;
// the login is expected to need its password for sudo.)
//
// The whole command line runs as root in a shell of its own, so a line that
// chains further commands, with "&&" or a pipe, runs all of them as root: a
// "sudo" inside it needs no second password. Its exit status is the line's.
QString SudoCommand(const QString& command);

// The standard input for a command in the SudoCommand form: the password's
// line, then what the command itself reads. A password cannot hold a line
// feed.
QByteArray SudoInput(const QString& sshPassword, const QByteArray& commandInput = {});
