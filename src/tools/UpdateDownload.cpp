/*
 * Downloads an update program to disk and formats the sizes and speeds shown while it runs.
 * DownloadUpdateFile streams the GET into a QSaveFile that is opened at the first successful
 * piece. It checks the first ProgramHeadSize bytes with IsProgramForThisMachine, reports progress
 * at most once per ProgressIntervalMs and pauses DownloadPauseMs after each piece. Flags record
 * why the callback stopped the transfer, and afterwards a fixed order of checks turns them and the
 * reply into one message. The file is committed only when no message applies, so a failed or
 * cancelled download leaves the path as it was.
 */
#include "tools/UpdateDownload.h"

#include "platform/ProgramFile.h"
#include "platform/Thread.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateHttp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <thread>

namespace {

// Binary units: 1 KB is 1024 bytes.
constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;
constexpr qint64 GB = 1024 * MB;
// Up to ten opens 200 ms apart, about two seconds in all, before WaitUntilReadable gives up.
constexpr int ReadableTries = 10;
constexpr int ReadableRetryMs = 200;
const QString NotAProgramText = QStringLiteral("The downloaded file is not a program for this computer");

// The nearest tenth in the locale's notation, without digit grouping.
QString Tenth(double value, const QLocale& locale)
{
    QLocale plain = locale;
    // Grouping is switched off because a value can reach four digits: 1048575 bytes shows as
    // 1024.0 KB, not 1,024.0 KB.
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', 1);
}

bool ThreadTerminated()
{
    const TThread* thread = TThread::Current();
    // Outside a TThread there is no stop request, so the answer is false.
    return thread != nullptr && thread->Terminated();
}

// A file name that stays inside its folder.
bool UsableFileName(const QString& name)
{
    // Checks the request's file name, not the path. An empty name, a slash, "." or ".." would
    // place the file outside its folder or nowhere.
    return !name.isEmpty() && !name.contains(u'/') && name != u"." && name != u"..";
}

}

QString FormatBytes(qint64 count, const QLocale& locale)
{
    // Below 1024 the count is a whole number; 1536 bytes shows as 1.5 KB.
    if (count < KB)
        return QString::number(count) + QStringLiteral(" B");
    if (count < MB)
        return Tenth(double(count) / KB, locale) + QStringLiteral(" KB");
    if (count < GB)
        return Tenth(double(count) / MB, locale) + QStringLiteral(" MB");
    return Tenth(double(count) / GB, locale) + QStringLiteral(" GB");
}

QString FormatSpeed(double bytesPerSecond, const QLocale& locale)
{
    // Unlike FormatBytes, a rate under 1 KB/s keeps a tenth: 300 B/s shows as 300.0 B/s.
    if (bytesPerSecond < KB)
        return Tenth(bytesPerSecond, locale) + QStringLiteral(" B/s");
    if (bytesPerSecond < MB)
        return Tenth(bytesPerSecond / KB, locale) + QStringLiteral(" KB/s");
    if (bytesPerSecond < GB)
        return Tenth(bytesPerSecond / MB, locale) + QStringLiteral(" MB/s");
    return Tenth(bytesPerSecond / GB, locale) + QStringLiteral(" GB/s");
}

QString ProgressText(qint64 downloaded, qint64 total, double bytesPerSecond, int percent, const QLocale& locale)
{
    QString line = FormatBytes(downloaded, locale);
    // A total of zero or less is unknown, so only the count is shown. Otherwise the line reads
    // like "1.5 MB / 3.0 MB (50%) • 2.0 MB/s".
    if (total <= 0)
        line += QStringLiteral(" downloaded");
    else
        line += " / " + FormatBytes(total, locale) + " (" + QString::number(percent) + "%)";
    return line + QStringLiteral(" \u2022 ") + FormatSpeed(bytesPerSecond, locale);
}

DownloadOutcome DownloadUpdateFile(const DownloadRequest& request,
                                   const std::function<void(const DownloadProgress&)>& progress, QString& message)
{
    const QString path = request.Path();
    std::unique_ptr<QSaveFile> file;
    long refusedStatus = 0;
    bool createFailed = false;
    bool writeFailed = false;
    // The file's first bytes, to tell whether it is a program at all.
    QByteArray head;
    bool notProgram = false;
    DownloadProgress now{0, request.announcedSize, 0, 0};
    qint64 lastReport = 0;
    QElapsedTimer clock;
    clock.start();

    HttpOptions options{DownloadAgent};
    options.totalTimeout = std::chrono::seconds(0);
    options.pieceSize = DownloadPieceSize;
    const HttpReply reply = HttpGet(request.url, options, [&](QByteArrayView piece, long status) {
        if (status < 200 || status >= 300) {
            // An error page is never saved.
            refusedStatus = status;
            return false;
        }
        // Opening the file at the first good piece means a refused request never creates it. The
        // name is checked at the same moment.
        if (!file) {
            file = std::make_unique<QSaveFile>(path);
            if (!UsableFileName(request.fileName) || !file->open(QIODevice::WriteOnly)) {
                createFailed = true;
                return false;
            }
        }
        // Gathers the first ProgramHeadSize bytes across pieces and checks them once all have
        // arrived. A shorter file is checked only after the transfer.
        if (head.size() < ProgramHeadSize) {
            head += piece.first(qMin(piece.size(), ProgramHeadSize - head.size()));
            // A page of a file host or anything else is not saved.
            if (head.size() == ProgramHeadSize && !IsProgramForThisMachine(head)) {
                notProgram = true;
                return false;
            }
        }
        // A short write stops the transfer at once.
        if (file->write(piece.data(), piece.size()) != piece.size()) {
            writeFailed = true;
            return false;
        }
        now.downloaded += piece.size();
        if (request.announcedSize >= 1)
            now.percent = int(qMin<qint64>(100, now.downloaded * 100 / request.announcedSize));
        const qint64 elapsed = clock.elapsed();
        if (elapsed > 0)
            now.bytesPerSecond = double(now.downloaded) * 1000.0 / double(elapsed);
        // A report goes out only once more than ProgressIntervalMs has passed since the last one,
        // so the first report comes after one interval, not at the first piece.
        if (elapsed - lastReport > ProgressIntervalMs) {
            lastReport = elapsed;
            progress(now);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(DownloadPauseMs));
        // Returning false on a stop request ends the transfer, which is then reported as
        // Cancelled.
        return !ThreadTerminated();
    });

    // A QSaveFile destroyed without commit() removes what it wrote.
    if (reply.interrupted || ThreadTerminated())
        return DownloadOutcome::Cancelled;
    const QString code = QString::number(reply.curlCode);
    // The first matching cause wins, so a refused status is named before a connection failure. The
    // length and program checks run only for a transfer that ended with code 0.
    if (reply.curlCode == HttpInitFailed)
        message = "Failed to initialize internet. Error: " + code;
    else if (!reply.refusedAddress.isEmpty())
        message = RefusedAddressText(reply);
    else if (refusedStatus != 0 || (reply.Answered() && !reply.StatusSucceeded()))
        message = "Server answered " + QString::number(refusedStatus != 0 ? refusedStatus : reply.status);
    else if (!reply.Answered())
        message = "Failed to connect to URL. Error: " + code;
    else if (createFailed)
        message = "Failed to create file: " + path;
    else if (writeFailed)
        message = QStringLiteral("Failed to write to file");
    else if (notProgram)
        message = NotAProgramText;
    else if (reply.curlCode != 0)
        message = QStringLiteral("Download incomplete");
    else if (now.downloaded < 1)
        message = QStringLiteral("No data received");
    else if ((reply.announcedLength >= 0 && reply.announcedLength != now.downloaded)
             || (request.announcedSize > 0 && request.announcedSize != now.downloaded))
        message = QStringLiteral("Download incomplete");
    else if (!IsProgramForThisMachine(head))
        message = NotAProgramText;
    if (!message.isEmpty())
        return DownloadOutcome::Failed;

    // The last report shows 100% whatever the interval, and it goes out before the commit.
    now.percent = 100;
    progress(now);
    // commit() moves the written file onto path; until then any old file there stays untouched.
    if (!file->commit()) {
        message = QStringLiteral("Failed to write to file");
        return DownloadOutcome::Failed;
    }
    return DownloadOutcome::Succeeded;
}

bool WaitUntilReadable(const QString& path)
{
    // A stop request ends the waiting early with false.
    for (int attempt = 0; attempt < ReadableTries && !ThreadTerminated(); ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ReadableRetryMs));
    }
    return false;
}
