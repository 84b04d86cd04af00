/*
 * Turns backup archive files into date texts and ages. ParseBackupDate reads the 14-character
 * stamp after the last underscore of the file name, or falls back to FileCreationTime.
 * BackupDateFromText reads such a text back by fixed character positions. AgeText then expresses
 * the time elapsed in the largest unit that is above zero. Both FileCreationTime and
 * BackupDateFromText tag their values Qt::UTC, so comparing them never applies a zone offset.
 */
#include "operations/BackupArchive.h"

#include "platform/DateTimeFormat.h"
#include "platform/Exception.h"

#include <QFileInfo>

#include <cmath>
#include <optional>

namespace {

// The 14 characters of a stamp: day, month, year, hour, minute, second.
constexpr int StampLength = 14;

// Characters from..to (1-based, inclusive) of text as a decimal number.
std::optional<int> NumberAt(const QString& text, int from, int to)
{
    // If the text is too short for the range, there is no number: "01/02/2024" has 10 characters,
    // so the hour at 12..13 fails.
    if (text.size() < to)
        return std::nullopt;
    // Converts the 1-based range to mid's 0-based start and length: 7..10 becomes mid(6, 4).
    const QString part = text.mid(from - 1, to - from + 1);
    for (QChar c : part) {
        // Signs and spaces are refused, so only plain digits reach toInt.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return part.toInt();
}

}

QString ParseBackupDate(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    // For "sales_01022024134500.tar.gz", the underscore is at 5 and 21 characters follow it. The
    // stamp "01022024134500" becomes "01/02/2024 13:45:00".
    if (underscore >= 0 && name.size() - underscore - 1 >= StampLength) {
        const QString stamp = name.mid(underscore + 1, StampLength);
        return stamp.mid(0, 2) + '/' + stamp.mid(2, 2) + '/' + stamp.mid(4, 4) + ' ' + stamp.mid(8, 2) + ':'
               + stamp.mid(10, 2) + ':' + stamp.mid(12, 2);
    }
    const QDateTime created = FileCreationTime(path);
    if (!created.isValid())
        return InvalidBackupDateText;
    return FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), created);
}

QDateTime BackupDateFromText(const QString& text)
{
    // The parts are read as year, month, day, hour, minute and second, the order in which the
    // QDate and QTime constructors take them.
    const std::optional<int> parts[] = {NumberAt(text, 7, 10),  NumberAt(text, 4, 5),   NumberAt(text, 1, 2),
                                        NumberAt(text, 12, 13), NumberAt(text, 15, 16), NumberAt(text, 18, 19)};
    for (const std::optional<int>& part : parts) {
        if (!part)
            throw EConvertError("'" + text + "' is not a valid date and time");
    }
    const QDate date(*parts[0], *parts[1], *parts[2]);
    const QTime time(*parts[3], *parts[4], *parts[5]);
    if (!date.isValid() || !time.isValid())
        throw EConvertError("'" + text + "' is not a valid date and time");
    return QDateTime(date, time, Qt::UTC);
}

QDateTime FileCreationTime(const QString& path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return {};
    QDateTime local = file.birthTime();
    if (!local.isValid())
        local = file.lastModified();
    if (!local.isValid())
        return {};
    const QTime time = local.time();
    // Drops the milliseconds and keeps the local wall-clock fields, tagged UTC so that nothing
    // converts them.
    return QDateTime(local.date(), QTime(time.hour(), time.minute(), time.second()), Qt::UTC);
}

QString AgeText(const QDateTime& created, const QDateTime& now)
{
    // Elapsed days as a fraction. For 400 days: years = trunc(400 / 365.25) = 1, the 34.75 left
    // give 1 month, and the 4.31 left give 4 days. Only "1 Year" is shown. trunc rounds towards
    // zero, so a negative span gives no count above 0 and ends at the seconds.
    const double d = static_cast<double>(created.msecsTo(now)) / 86400000.0;
    const double years = std::trunc(d / 365.25);
    double r = d - 365.25 * years;
    const double months = std::trunc(r / 30.44);
    r -= 30.44 * months;
    const double days = std::trunc(r);
    double f = r - days;
    const double hours = std::trunc(f * 24);
    f -= hours / 24;
    const double minutes = std::trunc(f * 1440);
    f -= minutes / 1440;
    const double seconds = std::trunc(f * 86400);

    struct Unit {
        double count;
        const char* word;
    };
    const Unit units[] = {{years, "Year"}, {months, "Month"}, {days, "Day"}, {hours, "Hour"}, {minutes, "Minute"}};
    Unit shown{seconds, "Second"};
    // The largest unit with a positive count is the one shown; the smaller units are dropped.
    for (const Unit& unit : units) {
        if (unit.count > 0) {
            shown = unit;
            break;
        }
    }
    const auto count = static_cast<long long>(shown.count);
    return QString::number(count) + ' ' + QLatin1String(shown.word) + QLatin1String(count == 1 ? "" : "s");
}

QString AgeText(const QDateTime& created)
{
    return AgeText(created, LocalNow());
}
