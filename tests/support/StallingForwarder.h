#pragma once

#include "LoopbackSocket.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Passes TCP connections made to 127.0.0.1 (an ephemeral port, or the port of
// `bound`, a socket of LoopbackSocket::Bound) on to another port of
// 127.0.0.1, each on a thread of its own, until a client sends bytes that
// contain `trigger` (none: for ever). Those still reach the server, but from
// then on nothing more is passed either way: the connections are held open,
// as by a server that stops answering, until their client closes or
// `holdFor` has passed.
class StallingForwarder {
public:
    StallingForwarder(int targetPort, const QByteArray& trigger, std::chrono::seconds holdFor, int bound = -1);
    ~StallingForwarder();
    StallingForwarder(const StallingForwarder&) = delete;
    StallingForwarder& operator=(const StallingForwarder&) = delete;

    int Port() const { return acceptor.Port(); }
    // The trigger has passed and bytes have stopped flowing.
    bool Stalled() const { return stalled; }
    // A client closed a held connection before `holdFor` had passed.
    bool ClientGaveUp() const { return clientGaveUp; }

private:
    void Forward(int client);
    // Holds a stalled connection; true when the client closed it meanwhile.
    bool Hold(int client);

    const int targetPort;
    const QByteArray trigger;
    const std::chrono::seconds holdFor;
    std::atomic<bool> stalled{false};
    std::atomic<bool> clientGaveUp{false};
    // Only the acceptor's thread adds to it, until the acceptor stops.
    std::vector<std::thread> connections;
    LoopbackAcceptor acceptor;
};
