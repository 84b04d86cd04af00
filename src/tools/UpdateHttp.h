#pragma once

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>

// One HTTPS GET on a libcurl handle of its own, for the update check and the
// update download. Only https is spoken, for the address itself and for
// every redirect, and the server's certificate is verified. Called on a
// TThread, the transfer breaks off soon after the thread is terminated.

struct HttpReply {
    // The libcurl result of the transfer; 0 when it ended normally.
    int curlCode = 0;
    // The status of the final reply; 0 when no reply arrived.
    long status = 0;
    // The Content-Length of the final reply; -1 when none was announced.
    qint64 announcedLength = -1;
    // Ended because the calling thread was terminated.
    bool interrupted = false;
    // The address that was refused for not being https (the request's own or
    // a redirect's); empty when none was.
    QString refusedAddress;

    bool Answered() const { return status > 0; }
    bool StatusSucceeded() const { return status >= 200 && status < 300; }
    // A success status and the whole body received.
    bool Complete() const { return curlCode == 0 && StatusSucceeded(); }
};

struct HttpOptions {
    // The user-agent text, naming the request's purpose.
    const char* userAgent = "";
    // The whole request must end within this time; zero for none, which
    // suits downloads: they end when the data stops coming for a minute.
    std::chrono::seconds totalTimeout{30};
    // The largest piece handed to the sink at once; 0 for libcurl's own.
    long pieceSize = 0;
};

// Receives the body piece by piece with the status of the reply it belongs
// to; returning false ends the transfer.
using HttpSink = std::function<bool(QByteArrayView piece, long status)>;

// The libcurl result for a handle that could not be made.
inline constexpr int HttpInitFailed = 2;

HttpReply HttpGet(const QString& address, const HttpOptions& options, const HttpSink& sink);

// Whether address names the https scheme, the only one requests may use.
bool IsHttpsAddress(const QString& address);
// The failure message for a reply whose refusedAddress is set.
QString RefusedAddressText(const HttpReply& reply);

// The certificate authorities that https servers must chain to: the
// system's, or those of the PEM text given here (tests trust the server they
// run themselves); empty gives the system's again.
void SetTrustedCertificates(const QByteArray& pem);
