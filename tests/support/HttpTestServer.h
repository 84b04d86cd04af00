#pragma once

#include "LoopbackSocket.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the update
// tests, speaking https by default with a certificate made for this test
// process (clients trust it through Certificate()), or plain http. It runs
// on a thread of its own, so a client may block the GUI thread while it
// asks, and answers one connection after the other from a table of replies
// by path; unknown paths get a 404 page.
class HttpTestServer {
public:
    enum class Scheme { Https, Http };

    struct Reply {
        int status = 200;
        QByteArray body;
        // Send "Content-Length: " + the body's size; without it the body ends
        // when the connection closes.
        bool announceLength = true;
        // Send only this many bytes of the body (-1: all of it) ...
        qint64 sendBytes = -1;
        // ... and then keep the connection open, sending nothing more, until
        // the client goes away, instead of closing it.
        bool holdOpen = false;
        // Sent as the Location header when not empty (with a 3xx status).
        QString location{};
        // How long to wait between sending the head and the body.
        std::chrono::milliseconds bodyDelay{0};
    };

    struct Request {
        QString path;
        QString userAgent;
    };

    explicit HttpTestServer(Scheme scheme = Scheme::Https);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void Serve(const QString& path, const Reply& reply);
    // "https://127.0.0.1:<port>" (or "http://...") + path.
    QString Url(const QString& path) const;
    std::vector<Request> Requests() const;
    QStringList RequestedPaths() const;
    void ClearRequests();

    // The certificate (PEM) of every https server of this process: a
    // self-signed one for 127.0.0.1, made on first use.
    static QByteArray Certificate();

    // A loopback port on which nobody listens.
    static int ClosedPort();

private:
    void Answer(int client);

    const Scheme scheme;
    SSL_CTX* tls = nullptr;
    mutable std::mutex mutex;
    std::map<QString, Reply> replies;
    std::vector<Request> requests;
    LoopbackAcceptor acceptor;
};
