/*
 * Thin POSIX wrappers for IPv4 loopback sockets, and LoopbackAcceptor, which runs an accept loop
 * on a thread of its own. The constructor sets the listener and port before starting the thread
 * that reads them. The loop polls every 50 ms and checks the atomic stopping flag, so Stop() waits
 * at most about that long plus the time the current serve call takes. The destructor stops the
 * thread before closing the listener, so the thread never polls a closed descriptor.
 */
#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace LoopbackSocket {

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free ephemeral port.
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}

int Bound(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const int on = 1;
    // Lets a port still in TIME_WAIT be bound again; the result of setsockopt is not checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

int Listening()
{
    const int fd = Bound(0);
    if (listen(fd, 16) != 0) {
        close(fd);
        throw std::runtime_error("listen failed");
    }
    return fd;
}

// A blocking connect: a refused connection gives -1 at once.
int Connected(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

int PortOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool Readable(int fd, int timeoutMs)
{
    pollfd waiting{fd, POLLIN, 0};
    // A timeout (0) and an error (-1, EINTR included) both give false.
    return poll(&waiting, 1, timeoutMs) > 0;
}

bool SendAll(int fd, const QByteArray& data)
{
    for (qsizetype sent = 0; sent < data.size();) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE rather than SIGPIPE.
        const ssize_t put = send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        // A return of 0 also counts as failure, so the loop cannot spin without making progress.
        if (put <= 0)
            return false;
        sent += put;
    }
    return true;
}

}

LoopbackAcceptor::LoopbackAcceptor(std::function<void(int client)> serve, int bound) : serve(std::move(serve))
{
    // A socket of Bound() is bound but not yet listening, so listen is called on it here.
    if (bound >= 0 && listen(bound, 16) != 0)
        throw std::runtime_error("listen failed");
    listener = bound >= 0 ? bound : LoopbackSocket::Listening();
    // Read back from the socket, because the kernel picked the port.
    port = LoopbackSocket::PortOf(listener);
    // Started last, once serve, listener and port are set, since Run reads all three.
    thread = std::thread(&LoopbackAcceptor::Run, this);
}

LoopbackAcceptor::~LoopbackAcceptor()
{
    Stop();
    close(listener);
}

void LoopbackAcceptor::Stop()
{
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void LoopbackAcceptor::Run()
{
    // TLS writes to a client that went away fail with EPIPE instead of
    // ending the process (threads that serve starts inherit this).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // Blocks SIGPIPE for this thread only.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    constexpr int PollMs = 50;
    while (!stopping) {
        if (!LoopbackSocket::Readable(listener, PollMs))
            continue;
        // SOCK_CLOEXEC keeps client sockets out of processes the tests start. A failed accept is
        // skipped and the loop polls again.
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // serve runs on this thread, so the next accept waits until it returns.
        if (client >= 0)
            serve(client);
    }
}
