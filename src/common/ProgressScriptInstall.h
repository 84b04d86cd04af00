#pragma once

#include <QString>

class SSHClient;

// Where this PC's copy of the restore progress script lives on the server.
QString ProgressScriptPath(const QString& clientId);

// The root command that runs this PC's script with the arguments (shell
// words), only while the script and its folder are root's and nobody else
// may change them; otherwise nothing runs and the command fails, as when
// the script is missing.
QString ProgressScriptRunCommand(const QString& clientId, const QString& arguments);

// Installs the program's progress script as this PC's copy on the server,
// over a connected client, as root: every restore runs it through sudo, so
// nobody but root may change it or the folder it lies in. The folder
// belongs to root with mode 0755, set so also where an older installation
// opened it to everyone. The script, root's with mode 0755, is left alone
// when it is the program's own byte for byte (its SHA-256 read as root).
// Anything else at its place is removed first, so that no restore runs it
// even when the installation fails later; then the program's script is
// uploaded into a work folder of the job's own and put in its place by
// root, in one rename. Other PCs' scripts
// in the folder are not touched. Failures are shown only by the upload's
// own messages.
void InstallProgressScript(SSHClient& client, const QString& clientId);
