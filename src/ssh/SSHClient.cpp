#include "ssh/SSHClient.h"

#include "platform/DiskFlush.h"
#include "platform/StrUtils.h"

#include "gui/Dialogs.h"
#include "platform/Resources.h"
#include "ssh/KnownHosts.h"
#include "ssh/SudoCommand.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <libssh2_sftp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int StepTimeoutMs = 15000;
// After the login, the longest a single blocking library call may take:
// opening a channel, starting a command, one SFTP request or piece of a
// transfer.
constexpr int BlockingCallTimeoutMs = 60000;
// The longest single wait on the socket: a stop or a deadline is noticed
// within it even if the socket stays quiet.
constexpr int WaitSliceMs = 200;
constexpr unsigned ReceiveWindow = 2 * 1024 * 1024;
constexpr unsigned MaximumPacket = 32 * 1024;
constexpr int CommandPiece = 1023;
constexpr int CollectedPiece = 4095;
constexpr qint64 UploadPiece = 256 * 1024;
constexpr qsizetype DateAnswerBytes = 255;
const QString TempResourceFile = QStringLiteral("temp_resource_file.dat");

// libssh2's initialisation is process-wide and not safe against concurrent
// calls: it is taken by the first live client and given back by the last.
std::mutex libraryMutex;
int liveClients = 0;

void AcquireLibrary()
{
    std::lock_guard lock(libraryMutex);
    if (liveClients++ == 0)
        libssh2_init(0);
}

void ReleaseLibrary()
{
    std::lock_guard lock(libraryMutex);
    if (--liveClients == 0)
        libssh2_exit();
}

struct ChannelFree {
    void operator()(LIBSSH2_CHANNEL* channel) const { libssh2_channel_free(channel); }
};
using Channel = std::unique_ptr<LIBSSH2_CHANNEL, ChannelFree>;

struct SftpShutdown {
    void operator()(LIBSSH2_SFTP* sftp) const { libssh2_sftp_shutdown(sftp); }
};
using Sftp = std::unique_ptr<LIBSSH2_SFTP, SftpShutdown>;

struct SftpClose {
    void operator()(LIBSSH2_SFTP_HANDLE* handle) const { libssh2_sftp_close_handle(handle); }
};
using SftpFile = std::unique_ptr<LIBSSH2_SFTP_HANDLE, SftpClose>;

// A command's streams are served side by side, so the session reads and
// writes without blocking for as long as a command runs.
class NonBlocking {
public:
    explicit NonBlocking(LIBSSH2_SESSION* session) : session(session) { libssh2_session_set_blocking(session, 0); }
    ~NonBlocking() { libssh2_session_set_blocking(session, 1); }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

private:
    LIBSSH2_SESSION* session;
};

// Blank-delimited words; a word that begins with a double quote runs to its
// closing quote and loses the quotes.
QStringList DelimitedWords(const QString& text)
{
    QStringList words;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].unicode() <= 32) {
            ++i;
            continue;
        }
        qsizetype end = i;
        if (text[i] == QLatin1Char('"')) {
            end = text.indexOf(QLatin1Char('"'), i + 1);
            end = end < 0 ? text.size() : end;
            words << text.mid(i + 1, end - i - 1);
            ++end;
        } else {
            while (end < text.size() && text[end].unicode() > 32)
                ++end;
            words << text.mid(i, end - i);
        }
        i = end;
    }
    return words;
}

int PollSlice(pollfd& waiting, int timeoutMs)
{
    int ready = 0;
    do
        ready = poll(&waiting, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    return ready;
}

bool ConnectWithin(int socket, const sockaddr_in& address, int timeoutMs, const std::atomic<bool>& stop)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd waiting{socket, POLLOUT, 0};
        int ready = 0;
        for (int waited = 0; ready == 0 && waited < timeoutMs && !stop; waited += WaitSliceMs)
            ready = PollSlice(waiting, std::min(WaitSliceMs, timeoutMs - waited));
        int error = 0;
        socklen_t length = sizeof error;
        if (ready != 1 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
    }
    // SFTP's small requests and acknowledgements must not wait for Nagle's
    // algorithm: without this, downloads ran at a quarter of the speed.
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return fcntl(socket, F_SETFL, flags) == 0;
}

// Copies the open local file to the remote handle; false on a read or write
// error. libssh2 keeps the pieces it has sent in flight until the server
// acknowledges them and returns how much was acknowledged; the buffer slides
// past that and is topped up from the file, so the writes stay pipelined
// from one piece to the next.
bool CopyToRemote(QFile& local, LIBSSH2_SFTP_HANDLE* remote, const std::atomic<bool>& stop)
{
    std::vector<char> buffer(UploadPiece);
    qint64 pending = 0;
    bool atEnd = false;
    while (!stop) {
        if (!atEnd && pending < UploadPiece) {
            const qint64 read = local.read(buffer.data() + pending, UploadPiece - pending);
            if (read < 0)
                return false;
            atEnd = read == 0;
            pending += read;
        }
        if (pending == 0)
            return true;
        const ssize_t written = libssh2_sftp_write(remote, buffer.data(), size_t(pending));
        if (written < 0)
            return false;
        std::memmove(buffer.data(), buffer.data() + written, size_t(pending - written));
        pending -= written;
    }
    return false;
}

// Buffer size by file size: 256 KiB above 100 MiB, 128 KiB above 10 MiB,
// else 64 KiB.
qint64 DownloadPiece(libssh2_uint64_t size)
{
    if (size > 100ULL * 1024 * 1024)
        return 256 * 1024;
    if (size > 10ULL * 1024 * 1024)
        return 128 * 1024;
    return 64 * 1024;
}

// True when the end of the remote file was reached and every piece written.
bool CopyToLocal(LIBSSH2_SFTP_HANDLE* remote, QFile& local, qint64 pieceSize, const std::atomic<bool>& stop)
{
    std::vector<char> buffer(pieceSize);
    while (!stop) {
        const ssize_t read = libssh2_sftp_read(remote, buffer.data(), buffer.size());
        if (read <= 0)
            return read == 0;
        if (local.write(buffer.data(), read) != read)
            return false;
    }
    return false;
}

// Tells why the host key of host:port was refused, when there is anything
// the user can do about it.
void ShowHostKeyRefusal(LIBSSH2_SESSION* session, const QString& host, int port, const KnownHosts::Outcome& refusal)
{
    switch (refusal.verdict) {
    case KnownHosts::Verdict::Changed:
        ShowMessage(KnownHosts::ChangedKeyMessage(host, port, KnownHosts::Fingerprint(session)));
        break;
    case KnownHosts::Verdict::FileFailed: ShowMessage(refusal.message); break;
    case KnownHosts::Verdict::Accepted:
    case KnownHosts::Verdict::Refused: break;
    }
}

// A name beside remotePath that no other installation uses.
QString TemporaryBeside(const QString& remotePath)
{
    return remotePath + QStringLiteral(".part-") + QString::number(QRandomGenerator::global()->generate(), 16);
}

}

SSHClient::SSHClient(const QString& host, int port, const QString& user, const QString& password)
    : host(host), port(port), user(user), password(password)
{
    AcquireLibrary();
}

SSHClient::~SSHClient()
{
    Disconnect();
    ReleaseLibrary();
}

bool SSHClient::Connect()
{
    if (session != nullptr || socket != -1)
        Disconnect();
    if (aborted || !OpenSocket())
        return false;
    if (StartSession())
        return true;
    Disconnect();
    return false;
}

// Only dotted IPv4 text is an address: a name is never looked up.
bool SSHClient::OpenSocket()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    if (inet_pton(AF_INET, host.toUtf8().constData(), &address.sin_addr) != 1)
        return false;
    const int opened = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (opened == -1)
        return false;
    {
        // Published before connecting, so that Abort can break the wait.
        std::lock_guard lock(socketMutex);
        socket = opened;
        if (aborted)
            ::shutdown(socket, SHUT_RDWR);
    }
    if (ConnectWithin(socket, address, StepTimeoutMs, aborted))
        return true;
    CloseSocket();
    return false;
}

// Handshake, host key and login; the password is sent only to a host whose
// key is the one recorded.
bool SSHClient::StartSession()
{
    session = libssh2_session_init_ex(nullptr, nullptr, nullptr, nullptr);
    if (session == nullptr)
        return false;
    libssh2_session_set_timeout(session, StepTimeoutMs);
    if (libssh2_session_handshake(session, socket) != 0)
        return false;
    const KnownHosts::Outcome hostKey = KnownHosts::Check(session, host, port);
    if (hostKey.verdict != KnownHosts::Verdict::Accepted) {
        if (hostKeyRefusalsShown)
            ShowHostKeyRefusal(session, host, port, hostKey);
        return false;
    }
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (libssh2_userauth_password_ex(session, name.constData(), unsigned(name.size()), secret.constData(),
                                     unsigned(secret.size()), nullptr)
        != 0)
        return false;
    libssh2_session_set_timeout(session, BlockingCallTimeoutMs);
    return true;
}

void SSHClient::SetHostKeyRefusalsShown(bool shown)
{
    hostKeyRefusalsShown = shown;
}

void SSHClient::Disconnect()
{
    EndSession();
    CloseSocket();
}

void SSHClient::EndSession()
{
    if (session == nullptr)
        return;
    // The goodbye may meet a server that no longer reads: bounded.
    libssh2_session_set_timeout(session, StepTimeoutMs);
    libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Bye", "");
    libssh2_session_free(session);
    session = nullptr;
}

void SSHClient::CloseSocket()
{
    std::lock_guard lock(socketMutex);
    if (socket == -1)
        return;
    ::close(socket);
    socket = -1;
}

void SSHClient::ShutDownSocket()
{
    std::lock_guard lock(socketMutex);
    if (socket != -1)
        ::shutdown(socket, SHUT_RDWR);
}

void SSHClient::Abort()
{
    aborted = true;
    ShutDownSocket();
}

bool SSHClient::Aborted() const
{
    return aborted;
}

void SSHClient::SetCommandTimeout(std::chrono::milliseconds limit)
{
    commandTimeout = limit;
}

SSHClient::Deadline SSHClient::CommandDeadline(std::chrono::milliseconds limit) const
{
    if (limit <= std::chrono::milliseconds::zero())
        return std::nullopt;
    return std::chrono::steady_clock::now() + limit;
}

LIBSSH2_SESSION* SSHClient::GetSession() const
{
    return session;
}

LIBSSH2_CHANNEL* SSHClient::OpenChannel()
{
    return libssh2_channel_open_ex(session, "session", 7, ReceiveWindow, MaximumPacket, nullptr, 0);
}

CommandOutcome SSHClient::ExecuteCommand(const QString& command, const OutputHandler& onOutput, const QByteArray& input)
{
    CommandStart start = CommandStart::Started;
    const CommandOutcome outcome =
        RunCommand(command, input, CommandPiece, onOutput, start, CommandDeadline(commandTimeout));
    switch (start) {
    case CommandStart::NoSession: onOutput(QStringLiteral("Session not initialized")); break;
    case CommandStart::NoChannel: onOutput(QStringLiteral("Failed to open channel")); break;
    case CommandStart::NotStarted: onOutput(QStringLiteral("Failed to execute command")); break;
    case CommandStart::Started: break;
    }
    return outcome;
}

CommandOutcome SSHClient::ExecuteCommandWithOutput(const QString& command, QString& output, const QByteArray& input)
{
    QString collected;
    const auto append = [&collected](const QString& piece) { collected += piece; };
    CommandStart start = CommandStart::Started;
    const CommandOutcome outcome =
        RunCommand(command, input, CollectedPiece, append, start, CommandDeadline(commandTimeout));
    if (outcome.started)
        output = Trim(collected);
    return outcome;
}

CommandOutcome SSHClient::ExecuteRootCommand(const QString& command, const OutputHandler& onOutput,
                                             const QByteArray& input)
{
    return ExecuteCommand(SudoCommand(command), onOutput, SudoInput(password, input));
}

CommandOutcome SSHClient::ExecuteRootCommandWithOutput(const QString& command, QString& output, const QByteArray& input)
{
    return ExecuteCommandWithOutput(SudoCommand(command), output, SudoInput(password, input));
}

CommandOutcome SSHClient::RunCommand(const QString& command, const QByteArray& input, int pieceSize,
                                     const OutputHandler& onPiece, CommandStart& start, Deadline deadline)
{
    CommandOutcome outcome;
    if (session == nullptr) {
        start = CommandStart::NoSession;
        return outcome;
    }
    Channel channel(OpenChannel());
    if (!channel) {
        start = CommandStart::NoChannel;
        return outcome;
    }
    const QByteArray text = command.toUtf8();
    if (libssh2_channel_process_startup(channel.get(), "exec", 4, text.constData(), unsigned(text.size())) != 0) {
        start = CommandStart::NotStarted;
        return outcome;
    }
    start = CommandStart::Started;
    outcome.started = true;
    QByteArray errorOutput;
    const ChannelEnd end = RunChannel(channel.get(), input, pieceSize, onPiece, errorOutput, deadline);
    outcome.errorOutput = QString::fromUtf8(errorOutput);
    outcome.timedOut = end == ChannelEnd::TimedOut;
    if (end != ChannelEnd::Complete) {
        // The channel is in an unknown state: the connection is broken off,
        // so that freeing the channel waits for nothing and later steps fail
        // at once.
        ShutDownSocket();
        return outcome;
    }
    char* signal = nullptr;
    if (libssh2_channel_get_exit_signal(channel.get(), &signal, nullptr, nullptr, nullptr, nullptr, nullptr) == 0
        && signal == nullptr)
        outcome.exitStatus = libssh2_channel_get_exit_status(channel.get());
    libssh2_free(session, signal);
    return outcome;
}

// Serves a started command until its channel is closed: writes `input`, then
// the end of input, hands standard output to onPiece and keeps error output,
// reading whichever has data so that no stream can stall another, and closes
// the channel once both output streams have ended. A stream that ends counts
// as progress, so the loop goes round once more before it waits; and it
// waits only on the socket, in slices, so that neither a stop nor the
// deadline can be missed.
//
// Without blocking, a step may leave its packet half sent (the socket's
// buffer full); until that packet is out, libssh2 refuses to send any other,
// so only the step that owes it runs.
SSHClient::ChannelEnd SSHClient::RunChannel(LIBSSH2_CHANNEL* channel, const QByteArray& input, int pieceSize,
                                            const OutputHandler& onPiece, QByteArray& errorOutput, Deadline deadline)
{
    enum class Step { Any, Input, EndOfInput, Read, Close };
    NonBlocking nonBlocking(session);
    std::vector<char> piece(size_t(pieceSize) + 1);
    char errorPiece[4096];
    qsizetype sent = 0;
    bool inputOpen = true;
    bool outputOpen = true;
    bool errorOpen = true;
    Step owing = Step::Any;
    // After a step that answered "try again": whether it owes a packet.
    const auto owes = [this, &owing](Step step) {
        if (libssh2_session_block_directions(session) & LIBSSH2_SESSION_BLOCK_OUTBOUND)
            owing = step;
    };
    const auto mayRun = [&owing](Step step) {
        if (owing != Step::Any && owing != step)
            return false;
        owing = Step::Any;
        return true;
    };
    for (;;) {
        if (aborted)
            return ChannelEnd::Stopped;
        bool progressed = false;
        if (inputOpen && sent < input.size() && mayRun(Step::Input)) {
            const ssize_t n = libssh2_channel_write(channel, input.constData() + sent, size_t(input.size() - sent));
            if (n > 0) {
                sent += n;
                progressed = true;
            } else if (n == LIBSSH2_ERROR_EAGAIN) {
                owes(Step::Input);
            } else if (n < 0) {
                // The command has gone and reads nothing more.
                inputOpen = false;
            }
        }
        if (inputOpen && sent == input.size() && mayRun(Step::EndOfInput)) {
            const int result = libssh2_channel_send_eof(channel);
            if (result == LIBSSH2_ERROR_EAGAIN) {
                owes(Step::EndOfInput);
            } else {
                inputOpen = false;
                progressed = true;
            }
        }
        if (outputOpen && mayRun(Step::Read)) {
            const ssize_t n = libssh2_channel_read_ex(channel, 0, piece.data(), size_t(pieceSize));
            if (n > 0) {
                piece[size_t(n)] = '\0';
                onPiece(QString::fromUtf8(piece.data()));
            } else if (n == LIBSSH2_ERROR_EAGAIN) {
                owes(Step::Read);
            } else if (n < 0) {
                return ChannelEnd::Failed;
            }
            outputOpen = n != 0;
            progressed = progressed || n >= 0;
        }
        if (errorOpen && mayRun(Step::Read)) {
            const ssize_t n = libssh2_channel_read_ex(channel, SSH_EXTENDED_DATA_STDERR, errorPiece, sizeof errorPiece);
            if (n > 0)
                errorOutput.append(errorPiece, n);
            else if (n == LIBSSH2_ERROR_EAGAIN)
                owes(Step::Read);
            else if (n < 0)
                return ChannelEnd::Failed;
            errorOpen = n != 0;
            progressed = progressed || n >= 0;
        }
        // Whatever input is left then, the command no longer reads it.
        if (!outputOpen && !errorOpen && mayRun(Step::Close)) {
            const int result = libssh2_channel_close(channel);
            if (result == 0)
                return ChannelEnd::Complete;
            if (result != LIBSSH2_ERROR_EAGAIN)
                return ChannelEnd::Failed;
            owes(Step::Close);
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return ChannelEnd::TimedOut;
        // Data that a read of one stream took in for the other is waiting.
        unsigned long pending = 0;
        if (owing == Step::Any && (outputOpen || errorOpen))
            libssh2_channel_window_read_ex(channel, &pending, nullptr);
        if (!progressed && pending == 0)
            WaitForSocket(deadline);
    }
}

// Waits until the socket can go on in the direction the session last
// blocked in, for one slice at most and never past the deadline.
void SSHClient::WaitForSocket(Deadline deadline) const
{
    const int directions = libssh2_session_block_directions(session);
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        events |= POLLOUT;
    int timeoutMs = WaitSliceMs;
    if (deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        timeoutMs = int(std::clamp<long long>(left.count(), 0, WaitSliceMs));
    }
    pollfd waiting{socket, events != 0 ? events : short(POLLIN), 0};
    PollSlice(waiting, timeoutMs);
}

std::optional<bool> SSHClient::RemotePathExists(const QString& remotePath)
{
    if (session == nullptr)
        return std::nullopt;
    Sftp sftp(libssh2_sftp_init(session));
    if (!sftp)
        return std::nullopt;
    const QByteArray remote = remotePath.toUtf8();
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    return libssh2_sftp_stat_ex(sftp.get(), remote.constData(), unsigned(remote.size()), LIBSSH2_SFTP_STAT, &attributes)
           == 0;
}

bool SSHClient::UploadFile(const QString& localPath, const QString& remotePath)
{
    if (session == nullptr)
        return false;
    Sftp sftp(libssh2_sftp_init(session));
    if (!sftp)
        return false;
    const QByteArray remote = remotePath.toUtf8();
    SftpFile handle(libssh2_sftp_open_ex(sftp.get(), remote.constData(), unsigned(remote.size()),
                                         LIBSSH2_FXF_WRITE | LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC,
                                         LIBSSH2_SFTP_S_IRUSR | LIBSSH2_SFTP_S_IWUSR, LIBSSH2_SFTP_OPENFILE));
    if (!handle)
        return false;
    QFile local(localPath);
    if (!local.open(QIODevice::ReadOnly))
        return false;
    return CopyToRemote(local, handle.get(), aborted);
}

bool SSHClient::DownloadFile(const QString& remotePath, const QString& localPath, const KeepDownload& keep)
{
    if (session == nullptr)
        return false;
    Sftp sftp(libssh2_sftp_init(session));
    if (!sftp)
        return false;
    const QByteArray remote = remotePath.toUtf8();
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    const libssh2_uint64_t size =
        libssh2_sftp_stat_ex(sftp.get(), remote.constData(), unsigned(remote.size()), LIBSSH2_SFTP_STAT, &attributes)
                == 0
            ? attributes.filesize
            : 0;
    SftpFile handle(libssh2_sftp_open_ex(sftp.get(), remote.constData(), unsigned(remote.size()), LIBSSH2_FXF_READ, 0,
                                         LIBSSH2_SFTP_OPENFILE));
    if (!handle)
        return false;
    QFile local(localPath);
    if (!local.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    const bool complete = CopyToLocal(handle.get(), local, DownloadPiece(size), aborted) && FlushToDisk(local);
    local.close();
    handle.reset();
    if (!complete || (keep && !keep()))
        return false;
    libssh2_sftp_unlink_ex(sftp.get(), remote.constData(), unsigned(remote.size()));
    return true;
}

bool SSHClient::UploadResourceFile(const QString& resourceName, const QString& remotePath)
{
    if (session == nullptr) {
        ShowMessage(QStringLiteral("Invalid session"));
        return false;
    }
    const std::optional<bool> exists = RemotePathExists(remotePath);
    if (!exists) {
        ShowMessage(QStringLiteral("Failed to initialize SFTP session."));
        return false;
    }
    if (*exists)
        return false;
    if (!ResourceExists(resourceName)) {
        ShowMessage(QStringLiteral("Resource not found: ") + resourceName);
        return false;
    }
    QByteArray data;
    try {
        data = FindResourceData(resourceName);
    } catch (const Exception&) {
        ShowMessage(QStringLiteral("Failed to load resource: ") + resourceName);
        return false;
    }
    if (data.isEmpty()) {
        ShowMessage(QStringLiteral("Resource size is zero for: ") + resourceName);
        return false;
    }
    QFile temporary(TempResourceFile);
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::Truncate) || temporary.write(data) != data.size()
        || !temporary.flush()) {
        temporary.remove();
        ShowMessage(QStringLiteral("Failed to create temp file: ") + TempResourceFile);
        return false;
    }
    temporary.close();
    const QString partial = TemporaryBeside(remotePath);
    const bool installed = UploadFile(TempResourceFile, partial) && RenameRemote(partial, remotePath);
    QFile::remove(TempResourceFile);
    if (!installed)
        RemoveRemote(partial);
    return installed;
}

// The rename of SFTP protocol version 3, the one OpenSSH's server speaks,
// never replaces an existing file.
bool SSHClient::RenameRemote(const QString& from, const QString& to)
{
    if (session == nullptr)
        return false;
    Sftp sftp(libssh2_sftp_init(session));
    const QByteArray source = from.toUtf8();
    const QByteArray target = to.toUtf8();
    return sftp
           && libssh2_sftp_rename_ex(sftp.get(), source.constData(), unsigned(source.size()), target.constData(),
                                     unsigned(target.size()), 0)
                  == 0;
}

void SSHClient::RemoveRemote(const QString& remotePath)
{
    if (session == nullptr)
        return;
    Sftp sftp(libssh2_sftp_init(session));
    const QByteArray remote = remotePath.toUtf8();
    if (sftp)
        libssh2_sftp_unlink_ex(sftp.get(), remote.constData(), unsigned(remote.size()));
}

bool SSHClient::GetServerDateTime(QString& dateTime, QString& zone)
{
    const std::chrono::milliseconds bound(StepTimeoutMs);
    QString collected;
    const auto append = [&collected](const QString& piece) { collected += piece; };
    CommandStart start = CommandStart::Started;
    RunCommand(
        QStringLiteral("date '+%Y-%m-%d %H:%M:%S %Z %z'"), {}, CollectedPiece, append, start,
        CommandDeadline(commandTimeout > std::chrono::milliseconds::zero() ? std::min(commandTimeout, bound) : bound));
    const QByteArray bytes = collected.toUtf8().left(DateAnswerBytes);
    if (bytes.isEmpty())
        return false;
    const QString answer = Trim(QString::fromUtf8(bytes));
    const QStringList words = DelimitedWords(answer);
    dateTime = words.size() < 5 ? answer : words[0] + QLatin1Char(' ') + words[1];
    zone = words.size() < 5 ? QStringLiteral("Unknown") : words[2] + QLatin1Char(' ') + words[3];
    return true;
}
