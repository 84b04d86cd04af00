/*
 * Turns date and time values into text with this program's own date codes, and reads the locale's
 * time separator and long time format out of its Qt format strings. FormatDateTime walks the
 * format left to right and asks CodeAt for a code at each position. The locale helpers split Qt
 * format strings into quoted and unquoted pieces, so literal text inside quotes is never taken for
 * a format letter.
 */
#include "platform/DateTimeFormat.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

QString Digits(int value, int width)
{
    // Zero-padded on the left to width, in ASCII digits because %1 is not localized: Digits(7, 2)
    // gives "07".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// A Qt format string split into its quoted literals (quotes kept) and the
// parts between them.
QStringList SplitQuoted(const QString& format)
{
    // A quote, then non-quotes or doubled quotes, then an optional closing quote; otherwise a run
    // of non-quotes. "H'h'mm" splits into "H", "'h'" and "mm".
    static const QRegularExpression part(QStringLiteral("'(?:[^']|'')*'?|[^']+"));
    QStringList parts;
    for (const QRegularExpressionMatch& match : part.globalMatch(format))
        parts << match.captured();
    return parts;
}

// The text of a quoted literal of a Qt format string.
QString QuotedText(const QString& piece)
{
    QString inner = piece.mid(1);
    if (inner.endsWith(QLatin1Char('\'')))
        inner.chop(1);
    // A bare "''" piece leaves nothing inside and stands for one quote; otherwise doubled quotes
    // collapse, so "'it''s'" gives "it's".
    return inner.isEmpty() ? QStringLiteral("'") : inner.replace(QStringLiteral("''"), QStringLiteral("'"));
}

// The date code at position i of format and its length, longest first.
struct Code {
    QString text;
    qsizetype length;
};

std::optional<Code> CodeAt(const QString& format, qsizetype i, const QDateTime& value, const QLocale& locale)
{
    const QStringView rest = QStringView(format).mid(i);
    const QDate date = value.date();
    const QTime time = value.time();
    // The longer codes are tested before their prefixes ("mmm" before "mm"), and a lone "m" or
    // "yy" matches nothing and is copied as it is.
    if (rest.startsWith(u"yyyy"))
        return Code{Digits(date.year(), 4), 4};
    if (rest.startsWith(u"mmm"))
        return Code{locale.monthName(date.month(), QLocale::ShortFormat), 3};
    if (rest.startsWith(u"mm"))
        return Code{Digits(date.month(), 2), 2};
    if (rest.startsWith(u"ddd"))
        return Code{locale.dayName(date.dayOfWeek(), QLocale::ShortFormat), 3};
    if (rest.startsWith(u"dd"))
        return Code{Digits(date.day(), 2), 2};
    if (rest.startsWith(u"hh"))
        return Code{Digits(time.hour(), 2), 2};
    if (rest.startsWith(u"nn"))
        return Code{Digits(time.minute(), 2), 2};
    if (rest.startsWith(u"ss"))
        return Code{Digits(time.second(), 2), 2};
    if (rest.startsWith(u"tt"))
        return Code{locale.toString(time, LongTimeFormat(locale)), 2};
    if (rest.startsWith(u":"))
        return Code{TimeSeparator(locale), 1};
    return std::nullopt;
}

}

QString TimeSeparator(const QLocale& locale)
{
    QString separator;
    bool afterHour = false;
    // Each hour letter restarts the collection, and the text gathered up to the first minute
    // letter is the separator: "HH:mm" gives ":" and "H'h'mm" gives "h".
    for (const QString& piece : SplitQuoted(locale.timeFormat(QLocale::ShortFormat))) {
        if (piece.startsWith(QLatin1Char('\''))) {
            separator += QuotedText(piece);
            continue;
        }
        for (QChar c : piece) {
            if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
                afterHour = true;
                separator.clear();
            } else if (afterHour && c == QLatin1Char('m')) {
                return separator.isEmpty() ? QStringLiteral(":") : separator;
            } else {
                separator += c;
            }
        }
    }
    return QStringLiteral(":");
}

QString LongTimeFormat(const QLocale& locale)
{
    // The zone is "t" (in some locales in parentheses) outside quotes.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
    QString format;
    // Only unquoted pieces lose the zone, so a quoted literal "t" survives; trimming drops the
    // space left where the zone stood.
    for (QString piece : SplitQuoted(locale.timeFormat(QLocale::LongFormat)))
        format += piece.startsWith(QLatin1Char('\'')) ? piece : piece.remove(zone);
    return format.trimmed();
}

QString FormatDateTime(const QString& format, const QDateTime& value, const QLocale& locale)
{
    QString text;
    // A position with no code copies one character and moves on: "hh:nn" at 9:05 gives "09", the
    // separator, then "05".
    for (qsizetype i = 0; i < format.size();) {
        if (const std::optional<Code> code = CodeAt(format, i, value, locale)) {
            text += code->text;
            i += code->length;
        } else {
            text += format[i++];
        }
    }
    return text;
}

QDateTime LocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The wall-clock fields are relabelled as UTC, so adding seconds never skips or repeats an
    // hour at a daylight saving change.
    return QDateTime(now.date(), now.time(), Qt::UTC);
}
