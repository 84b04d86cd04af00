#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for the update
// tests. It runs on a thread of its own, so a client may block the GUI thread
// while it asks, and answers one connection after the other from a table of
// replies by path; unknown paths get a 404 page.
class HttpTestServer {
public:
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
    };

    struct Request {
        QString path;
        QString userAgent;
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    void Serve(const QString& path, const Reply& reply);
    // "http://127.0.0.1:<port>" + path.
    QString Url(const QString& path) const;
    std::vector<Request> Requests() const;
    QStringList RequestedPaths() const;
    void ClearRequests();

    // A loopback port on which nobody listens.
    static int ClosedPort();

private:
    void Run();
    void Answer(int client);

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::map<QString, Reply> replies;
    std::vector<Request> requests;
    std::thread thread;
};
