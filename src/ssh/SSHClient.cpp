#include "ssh/SSHClient.h"
#include "platform/StrUtils.h"

#include "gui/Dialogs.h"
#include "platform/Resources.h"
#include "ssh/KnownHosts.h"
#include "ssh/SudoCommand.h"

#include <QFile>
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
constexpr unsigned ReceiveWindow = 2 * 1024 * 1024;
constexpr unsigned MaximumPacket = 32 * 1024;
constexpr int CommandPiece = 1023;
constexpr int CollectedPiece = 4095;
constexpr qint64 UploadPiece = 256 * 1024;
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

// Error output is read beside standard output, so the session reads without
// blocking for as long as a command runs.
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

bool ConnectWithin(int socket, const sockaddr_in& address, int timeoutMs)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS)
            return false;
        pollfd waiting{socket, POLLOUT, 0};
        int ready = 0;
        do
            ready = poll(&waiting, 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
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
bool CopyToRemote(QFile& local, LIBSSH2_SFTP_HANDLE* remote)
{
    std::vector<char> buffer(UploadPiece);
    qint64 pending = 0;
    bool atEnd = false;
    for (;;) {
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
bool CopyToLocal(LIBSSH2_SFTP_HANDLE* remote, QFile& local, qint64 pieceSize)
{
    std::vector<char> buffer(pieceSize);
    for (;;) {
        const ssize_t read = libssh2_sftp_read(remote, buffer.data(), buffer.size());
        if (read <= 0)
            return read == 0;
        if (local.write(buffer.data(), read) != read)
            return false;
    }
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
    if (!OpenSocket())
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
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket == -1)
        return false;
    if (ConnectWithin(socket, address, StepTimeoutMs))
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
    if (libssh2_session_handshake(session, socket) != 0 || !KnownHosts::Accept(session, host, port))
        return false;
    const QByteArray name = user.toUtf8();
    const QByteArray secret = password.toUtf8();
    if (libssh2_userauth_password_ex(session, name.constData(), unsigned(name.size()), secret.constData(),
                                     unsigned(secret.size()), nullptr)
        != 0)
        return false;
    libssh2_session_set_timeout(session, 0);
    return true;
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
    libssh2_session_disconnect_ex(session, SSH_DISCONNECT_BY_APPLICATION, "Bye", "");
    libssh2_session_free(session);
    session = nullptr;
}

void SSHClient::CloseSocket()
{
    if (socket == -1)
        return;
    ::close(socket);
    socket = -1;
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
    const CommandOutcome outcome = RunCommand(command, input, CommandPiece, onOutput, start);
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
    const CommandOutcome outcome = RunCommand(command, input, CollectedPiece, append, start);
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
                                     const OutputHandler& onPiece, CommandStart& start)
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
    for (qsizetype sent = 0; sent < input.size();) {
        const ssize_t n = libssh2_channel_write(channel.get(), input.constData() + sent, size_t(input.size() - sent));
        if (n < 0)
            break;
        sent += n;
    }
    libssh2_channel_send_eof(channel.get());
    QByteArray errorOutput;
    const bool complete = ReadStreams(channel.get(), pieceSize, onPiece, errorOutput);
    outcome.errorOutput = QString::fromUtf8(errorOutput);
    char* signal = nullptr;
    if (libssh2_channel_close(channel.get()) == 0 && complete
        && libssh2_channel_get_exit_signal(channel.get(), &signal, nullptr, nullptr, nullptr, nullptr, nullptr) == 0
        && signal == nullptr)
        outcome.exitStatus = libssh2_channel_get_exit_status(channel.get());
    libssh2_free(session, signal);
    return outcome;
}

// Hands standard output to onPiece piece by piece and keeps error output,
// reading whichever has data so that neither stream can stall the other.
// True when both streams reached their end without a read error.
bool SSHClient::ReadStreams(LIBSSH2_CHANNEL* channel, int pieceSize, const OutputHandler& onPiece,
                            QByteArray& errorOutput)
{
    NonBlocking nonBlocking(session);
    std::vector<char> piece(size_t(pieceSize) + 1);
    char errorPiece[4096];
    bool outputOpen = true;
    bool errorOpen = true;
    bool failed = false;
    while (outputOpen || errorOpen) {
        bool progressed = false;
        if (outputOpen) {
            const ssize_t n = libssh2_channel_read_ex(channel, 0, piece.data(), size_t(pieceSize));
            if (n > 0) {
                piece[size_t(n)] = '\0';
                onPiece(QString::fromUtf8(piece.data()));
                progressed = true;
            } else if (n != LIBSSH2_ERROR_EAGAIN) {
                outputOpen = false;
                failed = failed || n < 0;
            }
        }
        if (errorOpen) {
            const ssize_t n = libssh2_channel_read_ex(channel, SSH_EXTENDED_DATA_STDERR, errorPiece, sizeof errorPiece);
            if (n > 0) {
                errorOutput.append(errorPiece, n);
                progressed = true;
            } else if (n != LIBSSH2_ERROR_EAGAIN) {
                errorOpen = false;
                failed = failed || n < 0;
            }
        }
        unsigned long pending = 0;
        libssh2_channel_window_read_ex(channel, &pending, nullptr);
        if (!progressed && pending == 0 && (outputOpen || errorOpen))
            WaitForSocket();
    }
    return !failed;
}

void SSHClient::WaitForSocket() const
{
    const int directions = libssh2_session_block_directions(session);
    short events = 0;
    if (directions & LIBSSH2_SESSION_BLOCK_INBOUND)
        events |= POLLIN;
    if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND)
        events |= POLLOUT;
    pollfd waiting{socket, events != 0 ? events : short(POLLIN), 0};
    while (poll(&waiting, 1, -1) < 0 && errno == EINTR) { }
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
    return CopyToRemote(local, handle.get());
}

bool SSHClient::DownloadFile(const QString& remotePath, const QString& localPath)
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
    const bool complete = CopyToLocal(handle.get(), local, DownloadPiece(size));
    local.close();
    handle.reset();
    if (complete)
        libssh2_sftp_unlink_ex(sftp.get(), remote.constData(), unsigned(remote.size()));
    return complete;
}

bool SSHClient::UploadResourceFile(const QString& resourceName, const QString& remotePath)
{
    if (session == nullptr) {
        ShowMessage(QStringLiteral("Invalid session"));
        return false;
    }
    Sftp sftp(libssh2_sftp_init(session));
    if (!sftp) {
        ShowMessage(QStringLiteral("Failed to initialize SFTP session."));
        return false;
    }
    const QByteArray remote = remotePath.toUtf8();
    LIBSSH2_SFTP_ATTRIBUTES attributes{};
    if (libssh2_sftp_stat_ex(sftp.get(), remote.constData(), unsigned(remote.size()), LIBSSH2_SFTP_STAT, &attributes)
        == 0)
        return false;
    if (!ResourceExists(resourceName)) {
        sftp.reset();
        ShowMessage(QStringLiteral("Resource not found: ") + resourceName);
        return false;
    }
    QByteArray data;
    try {
        data = FindResourceData(resourceName);
    } catch (const Exception&) {
        sftp.reset();
        ShowMessage(QStringLiteral("Failed to load resource: ") + resourceName);
        return false;
    }
    if (data.isEmpty()) {
        sftp.reset();
        ShowMessage(QStringLiteral("Resource size is zero for: ") + resourceName);
        return false;
    }
    QFile temporary(TempResourceFile);
    if (!temporary.open(QIODevice::WriteOnly | QIODevice::Truncate) || temporary.write(data) != data.size()
        || !temporary.flush()) {
        temporary.remove();
        sftp.reset();
        ShowMessage(QStringLiteral("Failed to create temp file: ") + TempResourceFile);
        return false;
    }
    temporary.close();
    const bool uploaded = UploadFile(TempResourceFile, remotePath);
    QFile::remove(TempResourceFile);
    return uploaded;
}

bool SSHClient::GetServerDateTime(QString& dateTime, QString& zone)
{
    if (session == nullptr)
        return false;
    Channel channel(OpenChannel());
    if (!channel)
        return false;
    const QByteArray command = "date '+%Y-%m-%d %H:%M:%S %Z %z'";
    if (libssh2_channel_process_startup(channel.get(), "exec", 4, command.constData(), unsigned(command.size())) != 0)
        return false;
    char buffer[256];
    const ssize_t n = libssh2_channel_read_ex(channel.get(), 0, buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = '\0';
        const QString answer = Trim(QString::fromUtf8(buffer));
        const QStringList words = DelimitedWords(answer);
        dateTime = words.size() < 5 ? answer : words[0] + QLatin1Char(' ') + words[1];
        zone = words.size() < 5 ? QStringLiteral("Unknown") : words[2] + QLatin1Char(' ') + words[3];
    }
    libssh2_channel_close(channel.get());
    return n > 0;
}
