#include "HttpTestServer.h"

#include <QStringList>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int PollMs = 50;
// Timeouts count loop passes, each worth PollMs whether or not poll returned early, so this allows
// 10000 / 50 = 200 passes.
constexpr int RequestTimeoutMs = 10000;
// With notBefore set an hour back, the certificate is valid from one hour before it is made until
// two days after.
constexpr long CertificateDays = 2;

// Issuer and subject are both this certificate, as it signs itself.
void AddExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr || X509_add_ext(certificate, extension, -1) != 1)
        throw std::runtime_error("cannot build the test certificate");
    X509_EXTENSION_free(extension);
}

// The key and the self-signed certificate for 127.0.0.1 that every https
// server of this process presents; made once, kept for the process.
struct Identity {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    QByteArray pem;

    Identity()
    {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        if (key == nullptr || certificate == nullptr)
            throw std::runtime_error("cannot make the test key");
        // Version 2 is X.509 v3, which the extensions below need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), CertificateDays * 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(certificate, name);
        AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
        if (X509_sign(certificate, key, EVP_sha256()) == 0)
            throw std::runtime_error("cannot sign the test certificate");
        // The PEM is copied out because the pointer from BIO_get_mem_data points into the BIO's
        // memory, which BIO_free releases.
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, certificate);
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        pem = QByteArray(data, size);
        BIO_free(out);
    }
};

const Identity& TestIdentity()
{
    // A function-local static: made on the first call, and the same key and certificate are shared
    // by every https server afterwards.
    static const Identity identity;
    return identity;
}

SSL_CTX* ServerContext()
{
    const Identity& identity = TestIdentity();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, identity.certificate) != 1
        || SSL_CTX_use_PrivateKey(context, identity.key) != 1)
        throw std::runtime_error("cannot set up the test server's TLS");
    // SendAll copes with partial writes by advancing its offset, and the moving-buffer mode lets a
    // retry after WouldBlock pass a pointer that differs from the first attempt's.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A client that just closes the connection ends it like one that says so.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return context;
}

// One accepted connection on a non-blocking socket, plain or TLS.
// Receive and Send give the byte count, 0 when the client closed, WouldBlock
// when the socket is not ready (Wait, then try again) or Broken.
class Link {
public:
    // Both are negative, so they never clash with a byte count or with 0 for a closed client.
    static constexpr ssize_t WouldBlock = -1;
    static constexpr ssize_t Broken = -2;

    // The fd is not closed here; the acceptor's callback closes it after Answer returns.
    Link(int fd, SSL_CTX* tls) : fd(fd)
    {
        if (tls != nullptr) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
        }
    }

    ~Link()
    {
        if (ssl == nullptr)
            return;
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }

    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // The TLS handshake (nothing for plain http); false when it fails, the
    // server stops or it takes longer than a request may.
    bool Open(const LoopbackAcceptor& acceptor)
    {
        // Only TLS links loop; a plain link skips to the final return true.
        for (int waited = 0; ssl != nullptr; waited += PollMs) {
            const ssize_t result = Outcome(SSL_accept(ssl));
            if (result > 0)
                return true;
            if (result != WouldBlock || acceptor.Stopping() || waited > RequestTimeoutMs)
                return false;
            // If SSL_accept wanted to write, Wait polls for POLLOUT from needs instead of POLLIN.
            Wait(POLLIN);
        }
        return true;
    }

    // Up to PollMs for the socket to be ready for `events`, or for what TLS
    // last said it needs; true when it may be.
    bool Wait(short events)
    {
        // Bytes OpenSSL has already decrypted and buffered do not show up in poll, so they count
        // as readable.
        if (ssl != nullptr && (events & POLLIN) != 0 && SSL_pending(ssl) > 0)
            return true;
        // What TLS last asked for takes precedence, since a TLS read may need the socket writable
        // and a write may need it readable.
        pollfd waiting{fd, needs != 0 ? needs : events, 0};
        return poll(&waiting, 1, PollMs) > 0;
    }

    ssize_t Receive(char* buffer, size_t size)
    {
        if (ssl != nullptr)
            return Outcome(SSL_read(ssl, buffer, int(size)));
        const ssize_t got = recv(fd, buffer, size, 0);
        return got >= 0 ? got : Blocked();
    }

    ssize_t Send(const char* data, size_t size)
    {
        if (ssl != nullptr)
            return Outcome(SSL_write(ssl, data, int(size)));
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error, reported as Broken,
        // instead of a SIGPIPE.
        const ssize_t put = send(fd, data, size, MSG_NOSIGNAL);
        return put >= 0 ? put : Blocked();
    }

private:
    static ssize_t Blocked() { return errno == EAGAIN || errno == EWOULDBLOCK ? WouldBlock : Broken; }

    ssize_t Outcome(int result)
    {
        // Cleared on every call, so a stale want never steers the next Wait.
        needs = 0;
        if (result > 0)
            return result;
        switch (SSL_get_error(ssl, result)) {
        case SSL_ERROR_WANT_READ: needs = POLLIN; return WouldBlock;
        case SSL_ERROR_WANT_WRITE: needs = POLLOUT; return WouldBlock;
        case SSL_ERROR_ZERO_RETURN: return 0;
        // The error queue is cleared so leftover errors do not confuse the next SSL_get_error on
        // this thread.
        default: ERR_clear_error(); return Broken;
        }
    }

    const int fd;
    SSL* ssl = nullptr;
    short needs = 0;
};

// Sends all of `data`; false when the client went away or the server stops.
bool SendAll(Link& link, const QByteArray& data, const LoopbackAcceptor& acceptor)
{
    // There is no timeout here; only Stopping ends a stalled send. For example, with 10 bytes and
    // a Send that puts 4, the next attempt starts at offset 4 with 6 bytes.
    for (qsizetype sent = 0; sent < data.size();) {
        if (acceptor.Stopping())
            return false;
        if (!link.Wait(POLLOUT))
            continue;
        const ssize_t put = link.Send(data.constData() + sent, size_t(data.size() - sent));
        if (put == Link::WouldBlock)
            continue;
        if (put <= 0)
            return false;
        sent += put;
    }
    return true;
}

// Any status not listed gets the generic reason "Status".
const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}

HttpTestServer::HttpTestServer(Scheme scheme)
    : scheme(scheme), tls(scheme == Scheme::Https ? ServerContext() : nullptr), acceptor([this](int client) {
          fcntl(client, F_SETFL, fcntl(client, F_GETFL) | O_NONBLOCK);
          Answer(client);
          close(client);
      })
{
}

HttpTestServer::~HttpTestServer()
{
    // Stopping the acceptor first keeps connection handlers from using tls after it is freed.
    acceptor.Stop();
    SSL_CTX_free(tls);
}

void HttpTestServer::Serve(const QString& path, const Reply& reply)
{
    std::lock_guard lock(mutex);
    // A later reply for the same path replaces the earlier one.
    replies[path] = reply;
}

QString HttpTestServer::Url(const QString& path) const
{
    const char* const name = scheme == Scheme::Https ? "https" : "http";
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(QLatin1String(name)).arg(acceptor.Port()).arg(path);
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

QByteArray HttpTestServer::Certificate()
{
    return TestIdentity().pem;
}

int HttpTestServer::ClosedPort()
{
    // Binding port 0 lets the system pick a free port; once it is closed, nothing listens there.
    const int fd = LoopbackSocket::Bound(0);
    const int free = LoopbackSocket::PortOf(fd);
    close(fd);
    return free;
}

void HttpTestServer::Answer(int client)
{
    Link link(client, tls);
    if (!link.Open(acceptor))
        return;
    // The request's head, up to the empty line.
    QByteArray head;
    // Any bytes after the empty line, such as a request body, are read but ignored.
    for (int waited = 0; !head.contains("\r\n\r\n"); waited += PollMs) {
        if (acceptor.Stopping() || waited > RequestTimeoutMs)
            return;
        if (!link.Wait(POLLIN))
            continue;
        char buffer[4096];
        const ssize_t got = link.Receive(buffer, sizeof buffer);
        if (got == Link::WouldBlock)
            continue;
        if (got <= 0)
            return;
        head.append(buffer, got);
    }
    // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes. "GET /x HTTP/1.1"
    // gives the path "/x"; a missing part becomes an empty string through value().
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request{QString::fromUtf8(requestLine.value(1)), {}};
    for (const QByteArray& line : lines) {
        // The header name is matched without regard to case, and mid(11) skips the 11 characters
        // of "user-agent:". If the header repeats, the last one wins.
        if (line.toLower().startsWith("user-agent:"))
            request.userAgent = QString::fromUtf8(line.mid(11).trimmed());
    }

    Reply reply;
    {
        std::lock_guard lock(mutex);
        // Every request is recorded, including one for an unknown path that gets the 404.
        requests.push_back(request);
        const auto found = replies.find(request.path);
        if (found != replies.end())
            reply = found->second;
        else
            reply = Reply{404, "<html><body>Not Found</body></html>"};
    }

    QByteArray responseHead = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + Reason(reply.status)
                              + "\r\nConnection: close\r\nContent-Type: application/octet-stream\r\n";
    // Without Content-Length, the client can only find the end of the body when the connection
    // closes.
    if (reply.announceLength)
        responseHead += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.location.isEmpty())
        responseHead += "Location: " + reply.location.toUtf8() + "\r\n";
    responseHead += "\r\n";
    if (!SendAll(link, responseHead, acceptor))
        return;
    // This sleep does not check Stopping, so a long delay also delays shutdown.
    std::this_thread::sleep_for(reply.bodyDelay);
    // A negative sendBytes sends the whole body. Otherwise only the first sendBytes bytes go out:
    // a 100-byte body with sendBytes 10 sends 10, though Content-Length may still say 100.
    if (!SendAll(link, reply.sendBytes < 0 ? reply.body : reply.body.left(reply.sendBytes), acceptor))
        return;
    // Held open: wait, discarding anything, until the client closes.
    while (reply.holdOpen && !acceptor.Stopping()) {
        if (!link.Wait(POLLIN))
            continue;
        char buffer[256];
        const ssize_t got = link.Receive(buffer, sizeof buffer);
        // The loop ends when the client closes, the link breaks, or the server stops.
        if (got != Link::WouldBlock && got <= 0)
            return;
    }
}
