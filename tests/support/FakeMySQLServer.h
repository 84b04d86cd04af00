#pragma once

#include "LoopbackSocket.h"

#include <QByteArray>

#include <mutex>

// A stand-in for a MySQL server on 127.0.0.1 (an ephemeral port), for the
// tests of the client's login: it greets each client with an authentication
// plug-in of the test's choice, or greets with mysql_native_password and
// then asks to switch to that plug-in, keeps every byte the client sends and
// refuses the login. Clients are served one after the other on a thread of
// its own.
class FakeMySQLServer {
public:
    enum class Ask { InGreeting, BySwitch };

    FakeMySQLServer(const QByteArray& plugin, Ask ask);

    int Port() const { return acceptor.Port(); }
    // Every byte the clients have sent so far.
    QByteArray Received() const;

private:
    void Serve(int client);
    // The payload of the client's next packet; empty when none came in time.
    QByteArray ReadPacket(int client);

    const QByteArray plugin;
    const Ask ask;
    mutable std::mutex mutex;
    QByteArray received;
    LoopbackAcceptor acceptor;
};
