#pragma once

#include "platform/Thread.h"

#include <libssh2.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

// Every SSH connection of the program goes to this port; the stored SSHPort
// setting is kept and edited but not used for connecting.
inline constexpr int RemoteSSHPort = 22;

// How a remote command ended.
struct CommandOutcome {
    // False when it could not be started (no session, no channel, refused).
    bool started = false;
    // -1 when not started or ended without one (killed by a signal,
    // connection lost, stopped, timed out).
    int exitStatus = -1;
    // Everything it wrote to its error output.
    QString errorOutput;
    // Given up because it ran past the client's command time-out.
    bool timedOut = false;

    bool Succeeded() const { return started && exitStatus == 0; }
};

// One SSH connection to the server: a TCP connection, an SSH session on it
// and a password login. Runs shell commands one after another and moves files
// by SFTP. Built, used and destroyed on one thread; only Abort may be called
// from another.
//
// Connecting, the handshake and the login each give up after 15 seconds.
// After that every single step of the library (opening a channel, starting a
// command, one SFTP request, one piece of a transfer) gives up after 60
// seconds, so a transfer takes as long as it needs while it moves; a command
// runs as long as it takes unless a command time-out is set, and its wait
// ends with the channel's end. Whatever the client waits for ends when it is
// aborted. The server's host key is trusted on first use and must stay the
// same afterwards (KnownHosts); a changed key is refused with a message that
// says what to do, as is every connection while the known-hosts file cannot
// be read or a first key cannot be saved in it (unless the client is told
// not to show such refusals).
//
// A client made on a TThread's Execute aborts itself when that thread is
// asked to stop (TThread::Terminate).
class SSHClient {
public:
    using OutputHandler = std::function<void(const QString&)>;

    SSHClient(const QString& host, int port, const QString& user, const QString& password);
    ~SSHClient();
    SSHClient(const SSHClient&) = delete;
    SSHClient& operator=(const SSHClient&) = delete;

    // True when the login was accepted. A second call first ends the
    // current connection. Always false once the client is aborted.
    bool Connect();
    void Disconnect();

    // Whether Connect shows why it refused a host key (the default). A job
    // that follows a connection of the same action, which has told the user
    // already, refuses the host just as well but without a second message.
    void SetHostKeyRefusalsShown(bool shown);

    // From any thread: shuts the connection's socket down, so that whatever
    // the client waits for ends at once and every later step fails. For
    // good: Connect refuses afterwards.
    void Abort();
    bool Aborted() const;

    // The longest a later command may run (zero, the default: no limit). A
    // command that runs longer is given up (timedOut, no exit status) and
    // breaks the connection off, whose session it leaves in an unknown state.
    void SetCommandTimeout(std::chrono::milliseconds limit);

    // Hands each piece of the command's standard output (at most 1023 bytes,
    // cut without regard to lines) to onOutput as soon as it is read, or one
    // of "Session not initialized", "Failed to open channel", "Failed to
    // execute command". `input` is the command's standard input, ended after
    // it. Returns when the command has ended, with its outcome. A command
    // that cannot be run to its end (stopped, timed out, connection broken)
    // breaks the connection off: later steps fail until the next Connect.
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

    // Whether the server gives the attributes of remotePath (links
    // followed): false for whatever failure; nullopt when no SFTP session
    // could be started.
    std::optional<bool> RemotePathExists(const QString& remotePath);

    // Called once a download is whole and on the local disk, before the
    // server's copy is deleted; false keeps the server's copy.
    using KeepDownload = std::function<bool()>;
    // SFTP copies. An upload creates the remote file with mode 0600 or
    // empties an existing one, keeping its mode. A download replaces the
    // local file and deletes the server's copy only after a complete copy
    // has reached the disk and `keep` has taken it.
    bool UploadFile(const QString& localPath, const QString& remotePath);
    bool DownloadFile(const QString& remotePath, const QString& localPath, const KeepDownload& keep = {});

    // Installs the named data resource at remotePath unless something exists
    // there already; shows its own failure messages. The bytes go to a
    // temporary file beside remotePath, and only then is it renamed to
    // remotePath, which never replaces a file that appeared meanwhile. So
    // remotePath holds the complete file or nothing: a failed step removes
    // the temporary file and returns false.
    bool UploadResourceFile(const QString& resourceName, const QString& remotePath);

    // Runs the server's date command. A normal answer (four words) comes back
    // whole in dateTime with zone "Unknown"; five words or more are split.
    // Reads the answer's first 255 bytes; gives up after 15 seconds (or the
    // command time-out when that is shorter).
    bool GetServerDateTime(QString& dateTime, QString& zone);

private:
    enum class CommandStart { NoSession, NoChannel, NotStarted, Started };
    enum class ChannelEnd { Complete, Failed, TimedOut, Stopped };
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    bool OpenSocket();
    bool StartSession();
    void EndSession();
    void CloseSocket();
    void ShutDownSocket();
    LIBSSH2_CHANNEL* OpenChannel();
    CommandOutcome RunCommand(const QString& command, const QByteArray& input, int pieceSize,
                              const OutputHandler& onPiece, CommandStart& start, Deadline deadline);
    ChannelEnd RunChannel(LIBSSH2_CHANNEL* channel, const QByteArray& input, int pieceSize,
                          const OutputHandler& onPiece, QByteArray& errorOutput, Deadline deadline);
    void WaitForSocket(Deadline deadline) const;
    bool RenameRemote(const QString& from, const QString& to);
    void RemoveRemote(const QString& remotePath);
    Deadline CommandDeadline(std::chrono::milliseconds limit) const;

    QString host;
    int port;
    QString user;
    QString password;
    int socket = -1;
    LIBSSH2_SESSION* session = nullptr;
    std::chrono::milliseconds commandTimeout{0};
    bool hostKeyRefusalsShown = true;
    // Guards `socket` against Abort from another thread.
    mutable std::mutex socketMutex;
    std::atomic<bool> aborted{false};
    // Last member: made once the client is complete, gone before the rest.
    TThread::InterruptScope stopOnTerminate{[this] { Abort(); }};
};
