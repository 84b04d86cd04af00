/*
 * Runs one HTTPS GET on its own libcurl easy handle and gathers the outcome in an HttpReply.
 * libcurl drives two callbacks. WriteBody passes each body piece, with the status of the reply it
 * arrives in, to the caller's sink through a Transfer. BreakWhenTerminated aborts once the current
 * TThread is terminated. The trusted certificate PEM is state shared under trustMutex, and each
 * request copies it once before its transfer starts.
 */
#include "tools/UpdateHttp.h"

#include "platform/Thread.h"

#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// StallSeconds works with a low-speed limit of 1 byte per second: a transfer that gets less than
// one byte per second for 60 seconds ends.
constexpr long ConnectTimeoutSeconds = 15;
constexpr long StallSeconds = 60;
constexpr long MaxRedirects = 10;

std::mutex trustMutex;
QByteArray trustedCertificates;

struct Transfer {
    CURL* handle = nullptr;
    const HttpSink* sink = nullptr;
};

// curl_global_init must not run alongside other libcurl calls, so call_once makes the first
// HttpGet on any thread run it once.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    long status = 0;
    // The status is read for each piece, so after a redirect the sink gets the status of the reply
    // those bytes belong to, for instance 301 for the body of a 301.
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // Any count other than `bytes` makes libcurl end the transfer.
    return (*transfer->sink)(QByteArrayView(data, qsizetype(bytes)), status) ? bytes : 0;
}

// Called by libcurl several times a second, also while it waits for data.
int BreakWhenTerminated(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const TThread* thread = TThread::Current();
    // A caller outside a TThread is never aborted. A nonzero return makes curl_easy_perform end
    // with CURLE_ABORTED_BY_CALLBACK.
    return thread != nullptr && thread->Terminated() ? 1 : 0;
}

}

HttpReply HttpGet(const QString& address, const HttpOptions& options, const HttpSink& sink)
{
    InitCurlOnce();
    HttpReply reply;
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        reply.curlCode = HttpInitFailed;
        return reply;
    }
    Transfer transfer{handle.get(), &sink};
    CURL* curl = handle.get();
    const QByteArray url = address.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent);
    // Only https is allowed for the address and for every redirect. A refused scheme ends with
    // CURLE_UNSUPPORTED_PROTOCOL, which is handled after the transfer.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, StallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(options.totalTimeout.count()));
    if (options.pieceSize > 0)
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, options.pieceSize);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &BreakWhenTerminated);
    // Without this, libcurl never calls the XFERINFOFUNCTION, so a terminated thread would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // The PEM is copied under the lock, so the lock is not held for the whole transfer.
    QByteArray trusted;
    {
        std::lock_guard lock(trustMutex);
        trusted = trustedCertificates;
    }
    if (!trusted.isEmpty()) {
        curl_blob authorities{trusted.data(), size_t(trusted.size()), CURL_BLOB_COPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &authorities);
    }

    const CURLcode result = curl_easy_perform(curl);
    reply.curlCode = int(result);
    // A sink that returns false ends the transfer with CURLE_WRITE_ERROR instead, so it does not
    // count as interrupted.
    reply.interrupted = result == CURLE_ABORTED_BY_CALLBACK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        reply.announcedLength = qint64(length);
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
        const char* redirect = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &redirect);
        reply.refusedAddress = redirect != nullptr ? QString::fromUtf8(redirect) : address;
    }
    return reply;
}

bool IsHttpsAddress(const QString& address)
{
    return QUrl(address).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString RefusedAddressText(const HttpReply& reply)
{
    return "Refused an address that is not https: " + reply.refusedAddress;
}

void SetTrustedCertificates(const QByteArray& pem)
{
    std::lock_guard lock(trustMutex);
    trustedCertificates = pem;
}
