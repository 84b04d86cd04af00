/*
 * Tests the clock helpers. ParseServerDateTime reads the server's date reply into a UTC QDateTime
 * and a zone caption, and FormatDateTime renders the clock captions for a locale. SetClockTimeText
 * and SetClockCommands build the text and shell commands that set the server's clock, and
 * ShowSetClockResult shows the outcome in a message box and reports whether to fetch the clock
 * again. Some results are compared with the system's date command. One test reruns this test
 * binary under other locales to change the system locale.
 */
#include "app/ServerClock.h"
#include "gui/Dialogs.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <optional>

namespace {

QDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    // Every moment is built in UTC, so results do not depend on the machine's time zone.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

struct ParseCase {
    const char* name;
    QString reply;
    // When the reply is rejected, the clock and zone passed in must stay as they were.
    std::optional<QDateTime> clock;   // none: the reply is rejected
    QString zone;
};

TEST(ParseServerDateTime, RepliesOfTheDateCommand)
{
    const QDateTime usual = At(2026, 1, 29, 14, 3, 7);
    // Going by the rows: leading and trailing blanks and control characters are dropped, and the
    // first 19 characters are read field by field at fixed positions without checking separators.
    // The text from the 21st character on, trimmed, becomes the zone, or "Unknown" when nothing is
    // left. Each field must be all digits and form a real calendar moment with a year above 0.
    const ParseCase cases[] = {
        {"usual reply with line end", "2026-01-29 14:03:07 UTC +0000\n", usual, "UTC +0000"},
        {"blanks and control characters around",
         " \t\x01"
         "2026-01-29 14:03:07 \x02PHT +0800\r\n",
         usual, "PHT +0800"},
        {"date and time only", "2026-01-29 14:03:07", usual, "Unknown"},
        {"20th character ignored", "2026-01-29 14:03:07Z", usual, "Unknown"},
        {"separators not examined", "2026/01/29T14:03:07", usual, "Unknown"},
        {"29 February of a leap year", "2024-02-29 23:59:59 UTC +0000", At(2024, 2, 29, 23, 59, 59), "UTC +0000"},
        {"18 characters", "2026-01-29 14:03:0", std::nullopt, {}},
        {"18 characters after trimming", "  2026-01-29 14:03:0\n", std::nullopt, {}},
        {"no reply", "", std::nullopt, {}},
        {"month 13", "2026-13-29 14:03:07", std::nullopt, {}},
        {"30 February", "2026-02-30 14:03:07", std::nullopt, {}},
        {"29 February of a common year", "2025-02-29 14:03:07", std::nullopt, {}},
        {"year 0", "0000-01-29 14:03:07", std::nullopt, {}},
        {"hour 24", "2026-01-29 24:03:07", std::nullopt, {}},
        {"minute 60", "2026-01-29 14:60:07", std::nullopt, {}},
        {"second 60", "2026-01-29 14:03:60", std::nullopt, {}},
        {"letter inside a field", "2026-01-2x 14:03:07", std::nullopt, {}},
        {"sign inside a field", "2026-+1-29 14:03:07", std::nullopt, {}},
        {"blank inside a field", "2026-01-29 14: 3:07", std::nullopt, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset values make it visible whether a rejected reply wrote to either output.
        const QDateTime untouchedClock = At(2000, 1, 1, 0, 0, 0);
        QDateTime clock = untouchedClock;
        QString zone = "untouched";
        const bool parsed = ParseServerDateTime(c.reply, clock, zone);
        EXPECT_EQ(parsed, c.clock.has_value());
        EXPECT_EQ(clock, c.clock.value_or(untouchedClock));
        EXPECT_EQ(zone, c.clock ? c.zone : "untouched");
    }
}

TEST(FormatDateTime, ClockCaptionsFollowTheLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // ClockFormat shows 24-hour time even in a locale whose own time format is 12-hour; TickFormat
    // follows the locale's time format.
    EXPECT_EQ(FormatDateTime(ClockFormat, At(2026, 1, 29, 14, 3, 7), us), "Thu Jan 29, 2026 14:03:07");
    EXPECT_EQ(FormatDateTime(TickFormat, At(2026, 1, 29, 14, 3, 8), us), "Thu Jan 29, 2026 2:03:08 PM");
    EXPECT_EQ(FormatDateTime(TickFormat, At(2026, 1, 29, 14, 3, 8), QLocale::c()), "Thu Jan 29, 2026 14:03:08");

    const QLocale german(QLocale::German, QLocale::Germany);
    // The expectation is built from QLocale's own short names (day 4 is Thursday in Qt's
    // Monday-first numbering), so the test does not depend on how the locale data spells them.
    EXPECT_EQ(FormatDateTime(ClockFormat, At(2026, 1, 29, 9, 3, 7), german),
              german.dayName(4, QLocale::ShortFormat) + " " + german.monthName(1, QLocale::ShortFormat)
                  + " 29, 2026 09:03:07");
}

// What the date command prints for a moment, in the C locale and in UTC.
QString DateCommand(qint64 secondsSinceEpoch, const QString& format)
{
    QProcess date;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL=C and TZ=UTC make date print English names and UTC, matching QLocale::c() and the UTC
    // moments.
    environment.insert("LC_ALL", "C");
    environment.insert("TZ", "UTC");
    date.setProcessEnvironment(environment);
    date.start("date", {"-d", "@" + QString::number(secondsSinceEpoch), "+" + format});
    // On timeout the failure is recorded, and whatever output arrived is still returned.
    EXPECT_TRUE(date.waitForFinished(30000));
    return QString::fromUtf8(date.readAllStandardOutput()).trimmed();
}

// The server's reply to the clock query, read and shown as the clock label
// does, against the same moment written in the label's form by the date
// command itself.
TEST(FormatDateTime, ClockCaptionsAgreeWithTheDateCommand)
{
    // The moments include a leap day, a century's last second, a midnight and single-digit hours
    // and minutes, which exercises padding.
    const qint64 moments[] = {
        1769695387,   // Thu Jan 29, 2026 14:03:07
        1709208000,   // Thu Feb 29, 2024 12:00:00
        946684799,    // Fri Dec 31, 1999 23:59:59
        1772323200,   // Sun Mar 01, 2026 00:00:00
        1751360703,   // Tue Jul 01, 2025 09:05:03
    };
    for (qint64 at : moments) {
        SCOPED_TRACE(at);
        QDateTime clock;
        QString zone;
        // The line end is appended because the server's reply ends with one; %Z and %z give "UTC"
        // and "+0000".
        ASSERT_TRUE(ParseServerDateTime(DateCommand(at, "%Y-%m-%d %H:%M:%S %Z %z") + "\n", clock, zone));
        EXPECT_EQ(zone, "UTC +0000");
        const QString shown = DateCommand(at, "%a %b %d, %Y %H:%M:%S");
        EXPECT_EQ(FormatDateTime(ClockFormat, clock, QLocale::c()), shown);
        EXPECT_EQ(FormatDateTime(TickFormat, clock, QLocale::c()), shown);
    }
}

// The server's date reads ":" between hours, minutes and seconds, whatever
// the PC's own time separator: each locale is tried as the system locale of
// a process of its own.
TEST(SetClockTimeText, ColonsWhateverThePCsTimeSeparator)
{
    // Year 987 checks that the year is zero-padded to four digits.
    EXPECT_EQ(SetClockTimeText(At(987, 2, 3, 4, 5, 6)), "0987-02-03 04:05:06");
    for (const char* locale : {"fi_FI.UTF-8", "fr_CA.UTF-8"}) {
        SCOPED_TRACE(locale);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", locale);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child runs only the disabled test below.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SetClockTimeTextChild.*", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The OK line is checked as well as the exit code, because a child whose filter matched no
        // test would also exit with 0.
        EXPECT_TRUE(output.contains("[       OK ] SetClockTimeTextChild.DISABLED_UnderTheSystemLocale"))
            << output.toStdString();
    }
}

// Disabled: run only as the child process of the test above.
TEST(SetClockTimeTextChild, DISABLED_UnderTheSystemLocale)
{
    const QDateTime value = At(987, 2, 3, 4, 5, 6);
    // The clock label follows the PC's time separator ...
    ASSERT_NE(TimeSeparator(QLocale::system()), ":");
    EXPECT_FALSE(FormatDateTime(ClockFormat, value).endsWith("04:05:06"));
    // ... the server's time text does not.
    EXPECT_EQ(SetClockTimeText(value), "0987-02-03 04:05:06");
}

TEST(FormatDateTime, LongTimeFormatLeavesOutTheZone)
{
    // The results show the zone part removed from each locale's long time format and the rest
    // kept.
    EXPECT_EQ(LongTimeFormat(QLocale::c()), "HH:mm:ss");
    EXPECT_EQ(LongTimeFormat(QLocale(QLocale::English, QLocale::UnitedStates)), "h:mm:ss AP");
    EXPECT_EQ(LongTimeFormat(QLocale(QLocale::Chinese, QLocale::China)), "HH:mm:ss");
    EXPECT_EQ(LongTimeFormat(QLocale(QLocale::Persian, QLocale::Iran)), "H:mm:ss");
    // A quoted "t" is text, not the zone.
    EXPECT_EQ(LongTimeFormat(QLocale(QLocale::French, QLocale::Canada)), "HH 'h' mm 'min' ss 's'");
}

TEST(SetClockCommands, FiveCommandsAndTheCheck)
{
    // Automatic synchronisation is turned off before the date is set, the hardware clock is
    // written from the system clock, and synchronisation is then turned back on.
    EXPECT_EQ(
        SetClockCommands("2026-01-29 14:05:09"),
        QStringList({"timedatectl set-timezone Asia/Manila", "timedatectl set-ntp false",
                     "date --set=\"2026-01-29 14:05:09\"", "hwclock --systohc --utc", "timedatectl set-ntp true"}));
    EXPECT_EQ(SetClockCheckCommand, "date '+%Y-%m-%d %H:%M:%S %Z' && hwclock --show");
}

TEST(ShowSetClockResult, MessagesAndRefetch)
{
    struct Case {
        const char* name;
        // The fields are, in order: reached the server, succeeded, the log, and a last flag set
        // when synchronisation was left off.
        SetClockResult result;
        QString message;
        bool refetch;
    };
    // Success trims blanks and control characters from the log and asks for a refetch; failure
    // shows the log unchanged and adds a line when the last flag is set.
    const Case cases[] = {
        {"no connection", {false, false, {}}, "Error connecting to server!", false},
        {"success, log trimmed",
         {true, true, "\n\n\n\n\n\n2026-01-29 14:05:09 PST\nline 2 \x01"},
         "Date/time updated successfully!\n\n2026-01-29 14:05:09 PST\nline 2",
         true},
        {"success, blank log", {true, true, "\n\n \n\n\n\n"}, "Date/time updated successfully!\n\n", true},
        {"failure, log as it is",
         {true, false, "\n\nhwclock: failed\n\ncheck\n"},
         "Update failed:\n\n\nhwclock: failed\n\ncheck\n",
         false},
        {"failure that left synchronisation off",
         {true, false, "\n\nhwclock: failed\n\ncheck", true},
         "Update failed:\n\n\nhwclock: failed\n\ncheck\nNetwork time synchronisation is off on the server.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop, so Texts covers only the boxes shown for this row.
        MessageBoxScript boxes;
        EXPECT_EQ(ShowSetClockResult(c.result), c.refetch);
        EXPECT_EQ(boxes.Texts(), QStringList{c.message});
    }
}

}
