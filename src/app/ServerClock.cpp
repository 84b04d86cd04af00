#include "app/ServerClock.h"
#include "platform/StrUtils.h"

#include "platform/Dialogs.h"
#include "ssh/SSHClient.h"
#include "ssh/SudoCommand.h"

#include <QRegularExpression>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// Every SSH connection of the program goes to port 22; the stored SSH port
// is not used.
constexpr int SSHPort = 22;
constexpr auto PauseAfterCommand = std::chrono::milliseconds(100);

QString Digits(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// A Qt format string split into its quoted literals (quotes kept) and the
// parts between them.
QStringList SplitQuoted(const QString& format)
{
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

// Digits only: the server's fields never carry a sign or blanks.
std::optional<int> Field(const QString& text, qsizetype from, qsizetype length)
{
    const QString field = text.mid(from, length);
    for (QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return field.toInt();
}

// Runs one command through sudo and logs it; false when it could not be
// started or ended with a failure.
bool RunLogged(SSHClient& client, const QString& password, const QString& command, QString& runLog)
{
    QString output;
    if (!client.ExecuteCommandWithOutput(SudoCommand(password, command), output))
        return false;
    if (client.LastExitStatus() == 0) {
        runLog += output + QLatin1Char('\n');
        return true;
    }
    for (const QString& text : {output, Trim(client.LastErrorOutput())})
        if (!text.isEmpty())
            runLog += text + QLatin1Char('\n');
    return false;
}

}

QString TimeSeparator(const QLocale& locale)
{
    QString separator;
    bool afterHour = false;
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
    for (QString piece : SplitQuoted(locale.timeFormat(QLocale::LongFormat)))
        format += piece.startsWith(QLatin1Char('\'')) ? piece : piece.remove(zone);
    return format.trimmed();
}

QString FormatDateTime(const QString& format, const QDateTime& value, const QLocale& locale)
{
    QString text;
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
    return QDateTime(now.date(), now.time(), Qt::UTC);
}

bool ParseServerDateTime(const QString& text, QDateTime& clock, QString& zone)
{
    const QString s = Trim(text);
    if (s.size() < 19)
        return false;
    const auto year = Field(s, 0, 4);
    const auto month = Field(s, 5, 2);
    const auto day = Field(s, 8, 2);
    const auto hour = Field(s, 11, 2);
    const auto minute = Field(s, 14, 2);
    const auto second = Field(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return false;
    if (!QDate::isValid(*year, *month, *day) || !QTime::isValid(*hour, *minute, *second))
        return false;
    clock = QDateTime(QDate(*year, *month, *day), QTime(*hour, *minute, *second), Qt::UTC);
    zone = s.size() >= 21 ? Trim(s.mid(19)) : QStringLiteral("Unknown");
    return true;
}

bool FetchServerClock(const ServerLogin& login, QDateTime& clock, QString& zone)
{
    SSHClient client(login.host, SSHPort, login.user, login.password);
    if (!client.Connect())
        return false;
    QString dateTime;
    QString unusedZone;
    if (!client.GetServerDateTime(dateTime, unusedZone))
        return false;
    return ParseServerDateTime(dateTime, clock, zone);
}

QStringList SetClockCommands(const QString& timeText)
{
    return {QStringLiteral("timedatectl set-timezone Asia/Manila"), QStringLiteral("timedatectl set-ntp false"),
            QStringLiteral("date --set=\"") + timeText + QLatin1Char('"'), QStringLiteral("hwclock --systohc --utc"),
            QStringLiteral("timedatectl set-ntp true")};
}

SetClockResult SetServerClock(const ServerLogin& login)
{
    const QStringList commands = SetClockCommands(FormatDateTime(SetClockTimeFormat, LocalNow()));
    SetClockResult result;
    SSHClient client(login.host, SSHPort, login.user, login.password);
    if (!client.Connect())
        return result;
    result.connected = true;
    result.success = true;
    for (const QString& command : commands) {
        if (!RunLogged(client, login.password, command, result.runLog)) {
            result.success = false;
            break;
        }
        std::this_thread::sleep_for(PauseAfterCommand);
    }
    QString check;
    client.ExecuteCommandWithOutput(SetClockCheckCommand, check);
    result.runLog += QLatin1Char('\n') + check;
    client.Disconnect();
    return result;
}

bool ShowSetClockResult(const SetClockResult& result)
{
    if (!result.connected) {
        ShowMessage(QStringLiteral("Error connecting to server!"));
        return false;
    }
    if (!result.success) {
        ShowMessage(QStringLiteral("Update failed:\n") + result.runLog);
        return false;
    }
    ShowMessage(QStringLiteral("Date/time updated successfully!\n\n") + Trim(result.runLog));
    return true;
}
