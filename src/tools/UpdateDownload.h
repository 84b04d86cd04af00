#pragma once

#include <QLocale>
#include <QString>

#include <functional>

// Downloading the new program: the texts of the progress line and the
// transfer itself, run on the download thread.

// A byte count: "<n> B" below 1024, else KB, MB or GB with one decimal in the
// locale's notation (no digit grouping).
QString FormatBytes(qint64 count, const QLocale& locale = QLocale::system());
// Bytes per second with the same steps, " B/s" to " GB/s", always with one
// decimal.
QString FormatSpeed(double bytesPerSecond, const QLocale& locale = QLocale::system());

// The progress line: "1.5 MB / 12.0 MB (12%) • 512.3 KB/s", or without an
// announced total (total 0) "3.4 MB downloaded • 850.0 KB/s".
QString ProgressText(qint64 downloaded, qint64 total, double bytesPerSecond, int percent,
                     const QLocale& locale = QLocale::system());

struct DownloadProgress {
    qint64 downloaded = 0;
    qint64 total = 0;
    double bytesPerSecond = 0;
    int percent = 0;
};

struct DownloadRequest {
    QString url;
    QString folder;
    QString fileName;
    // The size announced before the download; 0 when none was.
    qint64 announcedSize = 0;

    QString Path() const { return folder + u'/' + fileName; }
};

enum class DownloadOutcome { Succeeded, Failed, Cancelled };

// The body is read in pieces of 8192 bytes with a 10 ms pause after each
// and reported at most every 100 ms, plus once with 100% at the end.
inline constexpr long DownloadPieceSize = 8192;
inline constexpr int DownloadPauseMs = 10;
inline constexpr int ProgressIntervalMs = 100;

// Downloads request.url into request.Path(), replacing a file of that name
// only once the whole body has arrived. Fails (with message) on an address
// or a redirect that is not https, a reply whose status is not a success, a
// transfer that breaks off, a byte count other than an announced size, an
// empty body, a body that is not a program for this machine (it stops at its
// first bytes) or a file that cannot be written; the destination is then
// left as it was. On a TThread that is
// terminated meanwhile the transfer stops and the outcome is Cancelled.
DownloadOutcome DownloadUpdateFile(const DownloadRequest& request,
                                   const std::function<void(const DownloadProgress&)>& progress, QString& message);

// After a download: whether the file opens for reading, tried up to ten
// times 200 ms apart; false also when the thread is terminated meanwhile.
bool WaitUntilReadable(const QString& path);
