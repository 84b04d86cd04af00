#pragma once

#include <libssh2.h>

#include <QByteArray>
#include <QString>

#include <functional>

// Every SSH connection of the program goes to this port; the stored SSHPort
// setting is kept and edited but not used for connecting.
inline constexpr int RemoteSSHPort = 22;

// One SSH connection to the server: a TCP connection, an SSH session on it
// and a password login. Runs shell commands one after another and moves files
// by SFTP. Built, used and destroyed on one thread; nothing is shared.
//
// Connecting, the handshake and the login each give up after 15 seconds;
// commands and transfers wait as long as they take. The server's host key is
// trusted on first use and must stay the same afterwards (KnownHosts).
// How a remote command ended.
struct CommandOutcome {
    // False when it could not be started (no session, no channel, refused).
    bool started = false;
    // -1 when not started or ended without one (killed by a signal,
    // connection lost, stopped).
    int exitStatus = -1;
    // Everything it wrote to its error output.
    QString errorOutput;

    bool Succeeded() const { return started && exitStatus == 0; }
};

class SSHClient {
public:
    using OutputHandler = std::function<void(const QString&)>;

    SSHClient(const QString& host, int port, const QString& user, const QString& password);
    ~SSHClient();
    SSHClient(const SSHClient&) = delete;
    SSHClient& operator=(const SSHClient&) = delete;

    // True when the login was accepted. A second call first ends the
    // current connection.
    bool Connect();
    void Disconnect();

    // Hands each piece of the command's standard output (at most 1023 bytes,
    // cut without regard to lines) to onOutput as soon as it is read, or one
    // of "Session not initialized", "Failed to open channel", "Failed to
    // execute command". `input` is the command's standard input, ended after
    // it. Returns when the command has ended, with its outcome.
    CommandOutcome ExecuteCommand(const QString& command, const OutputHandler& onOutput, const QByteArray& input = {});
    // The whole standard output, trimmed (untouched when the command was not
    // started).
    CommandOutcome ExecuteCommandWithOutput(const QString& command, QString& output, const QByteArray& input = {});
    // A command that needs root rights, sent in the SudoCommand form; sudo
    // reads the client's password from standard input, so it never stands
    // in a command line.
    CommandOutcome ExecuteRootCommand(const QString& command, const OutputHandler& onOutput,
                                      const QByteArray& input = {});
    CommandOutcome ExecuteRootCommandWithOutput(const QString& command, QString& output, const QByteArray& input = {});

    LIBSSH2_SESSION* GetSession() const;

    // SFTP copies. An upload creates the remote file with mode 0600 or
    // empties an existing one, keeping its mode. A download replaces the
    // local file and deletes the server's copy only after a complete copy.
    bool UploadFile(const QString& localPath, const QString& remotePath);
    bool DownloadFile(const QString& remotePath, const QString& localPath);
    // Installs the named data resource at remotePath unless something exists
    // there already; shows its own failure messages.
    bool UploadResourceFile(const QString& resourceName, const QString& remotePath);
    // Runs the server's date command. A normal answer (four words) comes back
    // whole in dateTime with zone "Unknown"; five words or more are split.
    bool GetServerDateTime(QString& dateTime, QString& zone);

private:
    enum class CommandStart { NoSession, NoChannel, NotStarted, Started };

    bool OpenSocket();
    bool StartSession();
    void EndSession();
    void CloseSocket();
    LIBSSH2_CHANNEL* OpenChannel();
    CommandOutcome RunCommand(const QString& command, const QByteArray& input, int pieceSize,
                              const OutputHandler& onPiece, CommandStart& start);
    bool ReadStreams(LIBSSH2_CHANNEL* channel, int pieceSize, const OutputHandler& onPiece, QByteArray& errorOutput);
    void WaitForSocket() const;

    QString host;
    int port;
    QString user;
    QString password;
    int socket = -1;
    LIBSSH2_SESSION* session = nullptr;
};
