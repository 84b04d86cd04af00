/*
 * Decides whether the update list names a newer version of this program. The list and probe
 * addresses are two strings behind one mutex, which SetUpdateAddresses replaces and each reader
 * copies under the lock. FetchText is the one GET path behind HttpGetText and HttpGetTextOrFail:
 * it gathers the whole body and turns the first failing stage of the reply into a message. Both
 * CSV readers walk the text through ForEachDataLine, which skips blank lines and a header on the
 * first line, and both stop at the first row whose name matches, letter case of A to Z ignored.
 * IsUpdateAvailable chains the probe, the fetch, the row lookup and the version compare, and turns
 * any exception into false.
 */
#include "tools/UpdateCheck.h"

#include "platform/Exception.h"
#include "platform/StrUtils.h"
#include "platform/VersionInfo.h"
#include "tools/UpdateHttp.h"

#include <QRegularExpression>

#include <limits>
#include <mutex>

#ifndef QUORVANE_UPDATE_LIST_URL
#define QUORVANE_UPDATE_LIST_URL ""
#endif
#ifndef QUORVANE_UPDATE_PROBE_URL
#define QUORVANE_UPDATE_PROBE_URL ""
#endif

namespace {

// Taken by every read and by SetUpdateAddresses, so a read never meets a QString that is half
// replaced.
std::mutex addressesMutex;
QString listAddress = QStringLiteral(QUORVANE_UPDATE_LIST_URL);
QString probeAddress = QStringLiteral(QUORVANE_UPDATE_PROBE_URL);

// Outcome of one text fetch: the text, or why there is none.
struct TextFetch {
    QString text;
    QString failure;
};

// The checks run in a fixed order: init failure, refused address, no answer, non-success status,
// and only then a nonzero curl code. That code is reached only after a good status, so it is
// reported as a read failure. The callback always returns true, so no piece is dropped.
TextFetch FetchText(const QString& address)
{
    if (address.isEmpty())
        return {{}, QStringLiteral("No update address is set")};
    QByteArray body;
    const HttpReply reply = HttpGet(address, {ListAgent}, [&](QByteArrayView piece, long) {
        body.append(piece);
        return true;
    });
    const QString code = QString::number(reply.curlCode);
    if (reply.curlCode == HttpInitFailed)
        return {{}, "Failed to initialize internet connection. Error: " + code};
    if (!reply.refusedAddress.isEmpty())
        return {{}, RefusedAddressText(reply)};
    if (!reply.Answered())
        return {{}, "Failed to connect to URL. Error: " + code};
    if (!reply.StatusSucceeded())
        return {{}, "Server answered " + QString::number(reply.status)};
    if (reply.curlCode != 0)
        return {{}, "Failed to read from URL. Error: " + code};
    // The whole body at once, so no character is split between pieces.
    return {QString::fromLocal8Bit(body), {}};
}

// The lines of a text split at CR LF, CR and LF; a break at the very end
// starts no further line.
QStringList SplitLines(const QString& text)
{
    // Built once. CR LF is the first alternative, so a CR LF pair is one break rather than two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // Example: "a\nb\n" splits into a, b and an empty last item, which is dropped. An empty text
    // splits into one empty item, dropped too, so it has no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A field trimmed; one starting with a double quote loses its first and its
// last character.
QString Field(const QString& text)
{
    const QString field = Trim(text);
    if (!field.startsWith(u'"'))
        return field;
    // Example: "\"1.2\"" gives 1.2. The last character goes whether or not it is a quote, and a
    // lone quote gives an empty field because the length is held at zero.
    return field.sliced(1, qMax<qsizetype>(0, field.size() - 2));
}

QChar AsciiUpper(QChar c)
{
    // Only a to z are folded, so the result does not depend on the locale or on Unicode case
    // rules.
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 'a' + 'A') : c;
}

// Equal without regard to the case of the letters A to Z.
bool SameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

bool MatchesAny(const QString& name, const QStringList& names)
{
    for (const QString& candidate : names) {
        if (SameText(name, candidate))
            return true;
    }
    return false;
}

bool IsHeader(const QString& line, const QStringList& markers)
{
    // The line is upper-cased, so markers must be upper case. A marker anywhere in the line is
    // enough: "AppName,Version" contains APPNAME.
    const QString upper = line.toUpper();
    for (const QString& marker : markers) {
        if (upper.contains(marker))
            return true;
    }
    return false;
}

// Calls row(line) for each non-empty trimmed line that is not the header,
// until it returns true.
template <typename RowFn>
void ForEachDataLine(const QString& csvText, const QStringList& headerMarkers, RowFn row)
{
    const QStringList lines = SplitLines(csvText);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = Trim(lines[index]);
        if (line.isEmpty())
            continue;
        // The index counts blank lines as well, so only the very first line can be a header; a
        // header line after a blank first line is read as data.
        if (index == 0 && IsHeader(line, headerMarkers))
            continue;
        if (row(line))
            return;
    }
}

// A version part as a number: leading blanks, an optional sign and decimal
// digits, nothing else; 0 for anything else or a value out of range.
qint64 PartValue(const QString& part)
{
    qsizetype i = 0;
    // Only spaces are skipped, not tabs. A trailing blank is not a digit, so it makes the whole
    // part 0.
    while (i < part.size() && part[i] == u' ')
        ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) {
        negative = part[i] == u'-';
        ++i;
    }
    // An empty part, or one holding only blanks or a sign, is 0.
    if (i == part.size())
        return 0;
    qint64 value = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < u'0' || part[i] > u'9')
            return 0;
        value = value * 10 + (part[i].unicode() - '0');
        // Checked after each digit, so the value stays at or below INT_MAX before the next step
        // and the qint64 cannot overflow.
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return negative ? -value : value;
}

QStringList VersionParts(const QString& version)
{
    // An empty version has no parts; IsNewerVersion reads every missing part as 0.
    return version.isEmpty() ? QStringList() : version.split(u'.');
}

}

QString UpdateListAddress()
{
    // Returns a copy taken under the lock.
    std::lock_guard lock(addressesMutex);
    return listAddress;
}

QString UpdateProbeAddress()
{
    std::lock_guard lock(addressesMutex);
    return probeAddress;
}

void SetUpdateAddresses(const QString& list, const QString& probe)
{
    std::lock_guard lock(addressesMutex);
    listAddress = list;
    probeAddress = probe;
}

bool IsOnline()
{
    const QString address = UpdateProbeAddress();
    if (address.isEmpty())
        return false;
    // Nothing of the body is read: a reply of any kind is enough.
    const HttpReply reply = HttpGet(address, {ProbeAgent}, [](QByteArrayView, long) { return false; });
    // A refused address counts as offline even when an answer came.
    return reply.Answered() && reply.refusedAddress.isEmpty();
}

QString HttpGetText(const QString& address)
{
    // The failure text is dropped, so every failure gives an empty text.
    return FetchText(address).text;
}

QString HttpGetTextOrFail(const QString& address)
{
    const TextFetch fetch = FetchText(address);
    if (!fetch.failure.isEmpty())
        throw Exception(fetch.failure);
    // A successful fetch with an empty body is a failure here, unlike in HttpGetText.
    if (fetch.text.isEmpty())
        throw Exception(QStringLiteral("No data received from server"));
    return fetch.text;
}

bool IsNewerVersion(const QString& current, const QString& latest)
{
    const QStringList currentParts = VersionParts(current);
    const QStringList latestParts = VersionParts(latest);
    const qsizetype count = qMax(currentParts.size(), latestParts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 have = PartValue(currentParts.value(i));
        const qint64 listed = PartValue(latestParts.value(i));
        if (listed != have)
            return listed > have;
    }
    return false;
}

QString NameWithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A full stop before a later slash belongs to a folder: "dir.v2/app" stays whole, "app.exe"
    // gives "app" and ".profile" gives an empty name.
    if (dot < 0 || name.indexOf(u'/', dot) >= 0)
        return name;
    return name.left(dot);
}

QString StartupListVersion(const QString& csvText, const QStringList& names)
{
    QString version;
    ForEachDataLine(csvText, {QStringLiteral("APPNAME"), QStringLiteral("APP NAME")}, [&](const QString& line) {
        // One comma is enough. The version is the second field, up to the next comma or the line's
        // end. A matching row ends the walk even when its version is empty, and IsUpdateAvailable
        // then reports no update.
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            return false;
        const qsizetype next = line.indexOf(u',', comma + 1);
        if (!MatchesAny(Field(line.left(comma)), names))
            return false;
        version = Field(next < 0 ? line.mid(comma + 1) : line.mid(comma + 1, next - comma - 1));
        return true;
    });
    return version;
}

std::optional<UpdateCsvRow> FindUpdateRow(const QString& csvText, const QStringList& names)
{
    std::optional<UpdateCsvRow> found;
    // VERSION marks a header only here, so a first line naming only VERSION is data for
    // StartupListVersion.
    const QStringList headers{QStringLiteral("APPNAME"), QStringLiteral("APP NAME"), QStringLiteral("VERSION")};
    ForEachDataLine(csvText, headers, [&](const QString& line) {
        const qsizetype first = line.indexOf(u',');
        // At least two commas are needed. The link is everything after the second comma, later
        // commas included. A row with fewer fields is skipped and the search goes on.
        const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
        if (second < 0)
            return false;
        UpdateCsvRow row{Field(line.left(first)), Field(line.mid(first + 1, second - first - 1)),
                         Field(line.mid(second + 1))};
        if (!MatchesAny(row.name, names))
            return false;
        found = std::move(row);
        return true;
    });
    return found;
}

bool IsUpdateAvailable()
{
    try {
        // The list is fetched only after the probe answers.
        if (!IsOnline())
            return false;
        const QString product = GetProductName();
        const QString text = HttpGetText(UpdateListAddress());
        if (text.isEmpty())
            return false;
        // Matches both the product name and that name cut at its last full stop.
        const QString latest = StartupListVersion(text, {product, NameWithoutExtension(product)});
        return !latest.isEmpty() && IsNewerVersion(GetAppVersion(), latest);
    } catch (...) {
        return false;
    }
}
