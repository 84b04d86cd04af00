/*
 * Tests ServerDateFromText against a table of texts shaped like a date line, each with one of
 * three expected outcomes. Text without the shape of a date line gives no value. Text with that
 * shape but an unknown month, or an impossible day, hour, minute or year, throws EConvertError.
 */
#include "platform/Exception.h"
#include "tools/frm_SystemInformation.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Builds the expected time in UTC, so the comparison does not depend on the local time zone.
QDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Clock expects a value, Nothing expects an empty optional and Error expects EConvertError.
enum class Outcome { Clock, Nothing, Error };

struct DateCase {
    const char* name;
    QString text;
    Outcome outcome;
    // Read only in Clock cases; the other cases leave it at its default.
    QDateTime clock = {};
};

TEST(ServerDateFromText, PiecesOfTheDateCommandsOutput)
{
    // In the third case Feb is the earliest month in calendar order found in the text, so the
    // result is 6 February although the line starts with Sep. A line without its final line feed
    // is rejected. An unknown month such as Mär still counts as well shaped, so it throws.
    const DateCase cases[] = {
        {"usual line", "Tue Jan 27, 2026 14:03:09\n", Outcome::Clock, At(2026, 1, 27, 14, 3, 9)},
        {"December: no earlier month name in the text", "Thu Dec 31, 2026 23:59:59\n", Outcome::Clock,
         At(2026, 12, 31, 23, 59, 59)},
        {"the month is the first name in calendar order found anywhere", "Sun Sep 06, 2026 08:00:00 Feb\n",
         Outcome::Clock, At(2026, 2, 6, 8, 0, 0)},
        {"runs of blanks and none after the comma", "Tue   Jan\t27,2026 14: 03: 09\n", Outcome::Clock,
         At(2026, 1, 27, 14, 3, 9)},
        {"carriage return before the line feed", "Tue Jan 27, 2026 14:03:09\r\n", Outcome::Clock,
         At(2026, 1, 27, 14, 3, 9)},
        {"without the final line feed", "Tue Jan 27, 2026 14:03:09", Outcome::Nothing},
        {"line feed not last", "Tue Jan 27, 2026 14:03:09\n ", Outcome::Nothing},
        {"empty", "", Outcome::Nothing},
        {"a line feed only", "\n", Outcome::Nothing},
        {"a failure text of the client", "Failed to open channel", Outcome::Nothing},
        {"no comma after the day", "Tue Jan 27 2026 14:03:09\n", Outcome::Nothing},
        {"blank before the comma", "Tue Jan 27 , 2026 14:03:09\n", Outcome::Nothing},
        {"no seconds", "Tue Jan 27, 2026 14:03\n", Outcome::Nothing},
        {"no time", "Tue Jan 27, 2026\n", Outcome::Nothing},
        {"a letter where the hour stands", "Tue Jan 27, 2026 x4:03:09\n", Outcome::Nothing},
        {"month in another language", "Di Mär 03, 2026 14:03:09\n", Outcome::Error},
        {"30 February", "Mon Feb 30, 2026 14:03:09\n", Outcome::Error},
        {"day 0", "Mon Feb 00, 2026 14:03:09\n", Outcome::Error},
        {"hour 24", "Tue Jan 27, 2026 24:00:00\n", Outcome::Error},
        {"negative minute", "Tue Jan 27, 2026 14:-3:09\n", Outcome::Error},
        {"year 0", "Tue Jan 27, 0 14:03:09\n", Outcome::Error},
        {"a day too large for any number", "Tue Jan 99999999999999999999, 2026 14:03:09\n", Outcome::Error},
    };
    for (const DateCase& c : cases) {
        // Labels every failure with the case's name, since all cases share one loop.
        SCOPED_TRACE(c.name);
        switch (c.outcome) {
        case Outcome::Clock: EXPECT_EQ(ServerDateFromText(c.text), std::optional<QDateTime>(c.clock)); break;
        case Outcome::Nothing: EXPECT_EQ(ServerDateFromText(c.text), std::nullopt); break;
        case Outcome::Error: EXPECT_THROW(ServerDateFromText(c.text), EConvertError); break;
        }
    }
}

}
