#pragma once

#include <QByteArray>

#include <atomic>
#include <functional>
#include <thread>

// Plain TCP sockets on 127.0.0.1 for the test servers of tests/support.
namespace LoopbackSocket {

// A socket bound to 127.0.0.1:port (0: an ephemeral port), not listening yet.
int Bound(int port);
// A socket listening on an ephemeral port of 127.0.0.1.
int Listening();
// A connection to 127.0.0.1:port; -1 when nobody answers.
int Connected(int port);
// The local port of a bound socket.
int PortOf(int fd);

// Waits up to timeoutMs for fd to become readable.
bool Readable(int fd, int timeoutMs);
// Sends all of data; false when the peer went away.
bool SendAll(int fd, const QByteArray& data);

}

// Accepts connections on an ephemeral port of 127.0.0.1 (or on `bound`, a
// socket of Bound whose port refused connections until now), on a thread of
// its own, and hands each to `serve`, which closes it when done; the next is
// accepted once serve has returned. A server keeps its acceptor as its last
// member, so that the acceptor stops before the rest of the server goes.
class LoopbackAcceptor {
public:
    explicit LoopbackAcceptor(std::function<void(int client)> serve, int bound = -1);
    ~LoopbackAcceptor();
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int Port() const { return port; }
    // Set once Stop has been called: long waits in serve end on it.
    bool Stopping() const { return stopping; }
    // Stops accepting and waits until the running serve has returned.
    void Stop();

private:
    void Run();

    const std::function<void(int)> serve;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
};
