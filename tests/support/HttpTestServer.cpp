#include "HttpTestServer.h"

#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PollMs = 50;
constexpr int RequestTimeoutMs = 10000;

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int BoundSocket(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    return fd;
}

int PortOf(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}

HttpTestServer::HttpTestServer()
{
    listener = BoundSocket(0);
    if (listen(listener, 16) != 0)
        throw std::runtime_error("listen failed");
    port = PortOf(listener);
    thread = std::thread(&HttpTestServer::Run, this);
}

HttpTestServer::~HttpTestServer()
{
    stopping = true;
    thread.join();
    close(listener);
}

void HttpTestServer::Serve(const QString& path, const Reply& reply)
{
    std::lock_guard lock(mutex);
    replies[path] = reply;
}

QString HttpTestServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const
{
    std::lock_guard lock(mutex);
    return requests;
}

QStringList HttpTestServer::RequestedPaths() const
{
    QStringList paths;
    for (const Request& request : Requests())
        paths << request.path;
    return paths;
}

void HttpTestServer::ClearRequests()
{
    std::lock_guard lock(mutex);
    requests.clear();
}

int HttpTestServer::ClosedPort()
{
    const int fd = BoundSocket(0);
    const int free = PortOf(fd);
    close(fd);
    return free;
}

void HttpTestServer::Run()
{
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, PollMs) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            continue;
        Answer(client);
        close(client);
    }
}

void HttpTestServer::Answer(int client)
{
    // The request's head, up to the empty line.
    QByteArray head;
    for (int waited = 0; !head.contains("\r\n\r\n"); waited += PollMs) {
        if (stopping || waited > RequestTimeoutMs)
            return;
        pollfd readable{client, POLLIN, 0};
        if (poll(&readable, 1, PollMs) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, got);
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request{QString::fromUtf8(requestLine.value(1)), {}};
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("user-agent:"))
            request.userAgent = QString::fromUtf8(line.mid(11).trimmed());
    }

    Reply reply;
    {
        std::lock_guard lock(mutex);
        requests.push_back(request);
        const auto found = replies.find(request.path);
        if (found != replies.end())
            reply = found->second;
        else
            reply = Reply{404, "<html><body>Not Found</body></html>"};
    }

    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + Reason(reply.status)
                          + "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
    if (reply.announceLength)
        response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "\r\n";
    response += reply.sendBytes < 0 ? reply.body : reply.body.left(reply.sendBytes);

    for (qsizetype sent = 0; sent < response.size();) {
        if (stopping)
            return;
        pollfd writable{client, POLLOUT, 0};
        if (poll(&writable, 1, PollMs) <= 0)
            continue;
        const ssize_t put = send(client, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (put < 0)
            return;   // the client went away
        sent += put;
    }
    // Held open: wait, discarding anything, until the client closes.
    while (reply.holdOpen && !stopping) {
        pollfd readable{client, POLLIN, 0};
        if (poll(&readable, 1, PollMs) <= 0)
            continue;
        char buffer[256];
        if (recv(client, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}
