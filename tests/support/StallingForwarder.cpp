/*
 * Relays loopback TCP connections to a target port, each connection on its own thread that runs
 * Forward and then closes the client. The threads are kept in connections and joined in the
 * destructor, after acceptor.Stop() so that no more are added. The stalled flag is shared by every
 * connection: once any client sends the trigger, each forwarding loop ends. Each connection then
 * goes to Hold, which keeps the client socket open until the client closes or holdFor passes.
 * clientGaveUp records a close that came during a hold.
 */
#include "StallingForwarder.h"

#include "LoopbackSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PollMs = 50;

}

StallingForwarder::StallingForwarder(int targetPort, const QByteArray& trigger, std::chrono::seconds holdFor, int bound)
    : targetPort(targetPort), trigger(trigger), holdFor(holdFor), acceptor(
                                                                      [this](int client) {
                                                                          connections.emplace_back([this, client] {
                                                                              Forward(client);
                                                                              close(client);
                                                                          });
                                                                      },
                                                                      bound)
{
}

StallingForwarder::~StallingForwarder()
{
    acceptor.Stop();
    for (std::thread& connection : connections)
        connection.join();
}

void StallingForwarder::Forward(int client)
{
    // A fresh connection to the target for each client; if the target refuses, the thread closes
    // the client at once.
    const int server = LoopbackSocket::Connected(targetPort);
    if (server < 0)
        return;
    // Both sockets are polled with a 50 ms limit, so stopping and stalling are seen soon.
    pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    while (!acceptor.Stopping() && !stalled) {
        if (poll(both, 2, PollMs) <= 0)
            continue;
        // The client is checked first: when both sides are readable, the client's data goes this
        // round and the server's next round. POLLHUP and POLLERR count too, so recv reports the
        // close or error and the loop ends.
        const bool fromClient = (both[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        const int from = fromClient ? client : server;
        char buffer[16384];
        const ssize_t got = recv(from, buffer, sizeof buffer, 0);
        // recv returning 0 means the peer closed; that, an error or a failed send ends the relay
        // in both directions.
        if (got <= 0 || !LoopbackSocket::SendAll(fromClient ? server : client, QByteArray(buffer, got)))
            break;
        // The chunk holding the trigger has already been sent, so the server gets it before the
        // flow stops.
        if (fromClient && !trigger.isEmpty() && QByteArrayView(buffer, got).contains(trigger))
            stalled = true;
    }
    if (stalled && Hold(client))
        clientGaveUp = true;
    // The server side stays open through the hold, so the target also sees a live but silent
    // connection.
    close(server);
}

bool StallingForwarder::Hold(int client)
{
    const auto end = std::chrono::steady_clock::now() + holdFor;
    while (!acceptor.Stopping() && std::chrono::steady_clock::now() < end) {
        if (!LoopbackSocket::Readable(client, PollMs))
            continue;
        // Whatever the client still sends goes nowhere; its end is noted.
        char buffer[4096];
        // 0 means the client closed; an error counts the same way.
        if (recv(client, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}
