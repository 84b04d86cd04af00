#pragma once

#include "platform/DateTimeFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The server clock of the main window: reading it over SSH, showing it, and
// setting the server's time zone and clock from the PC's.

// The clock label's formats: after a fetch, and at every tick.
inline const QString ClockFormat = QStringLiteral("ddd mmm dd, yyyy hh:nn:ss");
inline const QString TickFormat = QStringLiteral("ddd mmm dd, yyyy tt");
// The PC's time as the set-clock job sends it to the server. The server's
// date reads only ":" between hours, minutes and seconds, so the text keeps
// it whatever the PC's own time separator is.
QString SetClockTimeText(const QDateTime& localTime);

// Reads the server's date command reply: the date and time from the first
// 19 characters ("yyyy-mm-dd hh:nn:ss", separators not examined) and the
// zone from the rest, "Unknown" when there is none. False, with clock and
// zone untouched, for a reply that is too short or holds no valid date and
// time. Leading and trailing characters of code 32 and below are ignored.
bool ParseServerDateTime(const QString& text, QDateTime& clock, QString& zone);

// Where a background job logs in; copied on the main thread when it starts.
struct ServerLogin {
    QString host;
    QString user;
    QString password;
};

// Connects to the server on port 22 and reads its clock; false when it
// cannot connect, gets no reply within 15 seconds or cannot parse it. On a
// TThread, a stop of the thread ends it at once, with false. A host key it
// refuses is not told about: every action that fetches the clock has
// connected to the server before and said so then.
bool FetchServerClock(const ServerLogin& login, QDateTime& clock, QString& zone);

// The five commands that set the server's time zone and clock, in the order
// they are sent (each through sudo).
QStringList SetClockCommands(const QString& timeText);
// Sent once after them, without sudo, to show what the server now has.
inline const QString SetClockCheckCommand = QStringLiteral("date '+%Y-%m-%d %H:%M:%S %Z' && hwclock --show");

struct SetClockResult {
    bool connected = false;
    // Every command ran and reported success.
    bool success = false;
    // The output of each command that succeeded, each followed by a line
    // feed; for a command that failed its output and error output, each
    // followed by a line feed when not empty; then a line feed and the
    // check command's output.
    QString runLog;
    // Network time synchronisation was switched off and could not be
    // switched on again.
    bool syncLeftOff = false;
};

// The set-clock job's work on its own thread: sets the server's time zone to
// Asia/Manila and its clock to the PC's local time now. Stops at the first
// command that cannot be started, exits with a failure or runs longer than
// 30 seconds (a stop of the thread ends the running command at once); once
// synchronisation has been switched off, a later failure still sends the
// command that switches it on again.
SetClockResult SetServerClock(const ServerLogin& login);

// Shows the job's outcome, a failure that left synchronisation off with a
// line that says so; true when the server clock should be fetched again.
bool ShowSetClockResult(const SetClockResult& result);
