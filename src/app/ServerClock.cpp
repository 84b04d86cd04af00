/*
 * Reads and sets the server's clock over SSH. FetchServerClock connects, gets the server's date
 * reply and parses it with ParseServerDateTime into a date-time and a zone name. SetServerClock
 * sends the commands of SetClockCommands one by one through sudo and stops at the first failure.
 * If network time sync was already switched off, it tries to switch it back on, and it collects
 * everything into a SetClockResult. ShowSetClockResult turns that result into a message.
 */
#include "app/ServerClock.h"
#include "platform/StrUtils.h"

#include "gui/Dialogs.h"
#include "ssh/SSHClient.h"

#include <chrono>
#include <optional>
#include <thread>

namespace {

// The pause is slept after each successful command, before the next one is sent.
constexpr auto PauseAfterCommand = std::chrono::milliseconds(100);
// The longest any command of the clock jobs may take; one that takes longer
// fails, and with it the rest of the job.
constexpr auto ClockCommandTimeout = std::chrono::seconds(30);
// The place of "timedatectl set-ntp false" in the command list; the last
// command switches synchronisation on again.
constexpr qsizetype SyncOffCommand = 1;
// In this format mm is the month and nn the minutes; it is formatted with the C locale, so the
// separators stay as written.
const QString SetClockTimeFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
const QString SyncLeftOffText = QStringLiteral("Network time synchronisation is off on the server.");

// Digits only: the server's fields never carry a sign or blanks.
std::optional<int> Field(const QString& text, qsizetype from, qsizetype length)
{
    const QString field = text.mid(from, length);
    for (QChar c : field)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // For example, "09" gives 9, while "0a" gives nullopt.
    return field.toInt();
}

// Runs one command through sudo and logs it; false when it could not be
// started or ended with a failure.
bool RunLogged(SSHClient& client, const QString& command, QString& runLog)
{
    QString output;
    // A command that never started returns false without logging, so nothing for it appears in
    // runLog.
    const CommandOutcome outcome = client.ExecuteRootCommandWithOutput(command, output);
    if (!outcome.started)
        return false;
    if (outcome.exitStatus == 0) {
        runLog += output + QLatin1Char('\n');
        return true;
    }
    // A failed command logs both its output and its trimmed error output, skipping whichever is
    // empty.
    for (const QString& text : {output, Trim(outcome.errorOutput)})
        if (!text.isEmpty())
            runLog += text + QLatin1Char('\n');
    return false;
}

}

bool ParseServerDateTime(const QString& text, QDateTime& clock, QString& zone)
{
    const QString s = Trim(text);
    // 19 is the length of "yyyy-mm-dd hh:nn:ss". The separators at positions 4, 7, 10, 13 and 16
    // are skipped, not checked.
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
    // The ranges are checked too, so a 30 February or an hour of 24 is rejected.
    if (!QDate::isValid(*year, *month, *day) || !QTime::isValid(*hour, *minute, *second))
        return false;
    // The numbers are kept as the server wrote them and tagged UTC without conversion; the zone
    // text is returned separately.
    clock = QDateTime(QDate(*year, *month, *day), QTime(*hour, *minute, *second), Qt::UTC);
    // The zone is the trimmed text after the time, so "... 12:00:00 PST" gives "PST". A reply
    // ending at the time, or with a single character after it, gives "Unknown".
    zone = s.size() >= 21 ? Trim(s.mid(19)) : QStringLiteral("Unknown");
    return true;
}

bool FetchServerClock(const ServerLogin& login, QDateTime& clock, QString& zone)
{
    SSHClient client(login.host, RemoteSSHPort, login.user, login.password);
    client.SetHostKeyRefusalsShown(false);
    if (!client.Connect())
        return false;
    client.SetCommandTimeout(ClockCommandTimeout);
    QString dateTime;
    QString unusedZone;
    // The zone that GetServerDateTime reports is ignored; zone comes from parsing the date text
    // instead.
    if (!client.GetServerDateTime(dateTime, unusedZone))
        return false;
    return ParseServerDateTime(dateTime, clock, zone);
}

QString SetClockTimeText(const QDateTime& localTime)
{
    return FormatDateTime(SetClockTimeFormat, localTime, QLocale::c());
}

QStringList SetClockCommands(const QString& timeText)
{
    return {QStringLiteral("timedatectl set-timezone Asia/Manila"), QStringLiteral("timedatectl set-ntp false"),
            QStringLiteral("date --set=\"") + timeText + QLatin1Char('"'), QStringLiteral("hwclock --systohc --utc"),
            QStringLiteral("timedatectl set-ntp true")};
}

SetClockResult SetServerClock(const ServerLogin& login)
{
    // The PC's time is taken once, before connecting and before any command runs.
    const QStringList commands = SetClockCommands(SetClockTimeText(LocalNow()));
    SetClockResult result;
    SSHClient client(login.host, RemoteSSHPort, login.user, login.password);
    if (!client.Connect())
        return result;
    client.SetCommandTimeout(ClockCommandTimeout);
    result.connected = true;
    qsizetype done = 0;
    // done counts the commands that succeeded. The loop stops at the first failure, leaving done
    // at the index of the failed command.
    for (; done < commands.size() && RunLogged(client, commands[done], result.runLog); ++done)
        std::this_thread::sleep_for(PauseAfterCommand);
    result.success = done == commands.size();
    const qsizetype syncOn = commands.size() - 1;
    // With five commands, syncOn is 4, and done > 1 means "set-ntp false" succeeded. If done is 4,
    // the failure was "set-ntp true" itself, so sync is left off without a retry. If done is 2 or
    // 3, the last command is sent once more, and syncLeftOff is set only when that also fails. If
    // done is 0 or 1, sync was never switched off.
    if (!result.success && done > SyncOffCommand)
        result.syncLeftOff = done == syncOn || !RunLogged(client, commands[syncOn], result.runLog);
    QString check;
    // The check is sent even after a failure, without sudo and with its outcome unchecked, so the
    // log ends with whatever it printed.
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
        // The extra line appears only on failure, after the run log.
        const QString syncLine = result.syncLeftOff ? QLatin1Char('\n') + SyncLeftOffText : QString();
        ShowMessage(QStringLiteral("Update failed:\n") + result.runLog + syncLine);
        return false;
    }
    // Only the success path trims the log.
    ShowMessage(QStringLiteral("Date/time updated successfully!\n\n") + Trim(result.runLog));
    return true;
}
