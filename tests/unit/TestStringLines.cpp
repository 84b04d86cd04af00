/*
 * Checks StringLines, a list of name=value lines: lookup by name regardless of case, replacing,
 * appending and removing values, splitting text at line feeds, and change notices.
 */
#include "db/StringLines.h"

#include <gtest/gtest.h>

namespace {

TEST(TestStringLines, ValuesAreFoundByNameWithoutCase)
{
    StringLines lines;
    lines.Add("DriverID=MySQL");
    lines.Add("Password=a=b");
    lines.Add("NoEquals");
    // The value is everything after the first equals sign. A line without one reads the same as an
    // absent name.
    EXPECT_EQ(lines.Values("driverid"), "MySQL");
    EXPECT_EQ(lines.Values("Password"), "a=b");
    EXPECT_EQ(lines.Values("NoEquals"), "");
    EXPECT_EQ(lines.Values("Port"), "");
}

TEST(TestStringLines, SetValueReplacesAppendsOrRemoves)
{
    StringLines lines;
    lines.SetText("DriverID=MySQL\nServer=127.0.0.9");
    lines.SetValue("server", "127.0.0.1");
    lines.SetValue("Database", "Redurero");
    // The replaced line takes the caller's spelling of the name, here server. A new name is
    // appended at the end.
    EXPECT_EQ(lines.Text(), "DriverID=MySQL\nserver=127.0.0.1\nDatabase=Redurero");
    lines.SetValue("DriverID", "");
    EXPECT_EQ(lines.Text(), "server=127.0.0.1\nDatabase=Redurero");
}

TEST(TestStringLines, TextSplitsAtLineFeeds)
{
    struct Case {
        QString text;
        int count;
        QString joined;
    };
    const Case cases[] = {
        {"", 0, ""}, {"one", 1, "one"}, {"one\r\n\ttwo\n", 2, "one\n\ttwo"}, {"one\n\n", 2, "one\n"}, {"\n", 1, ""},
    };
    for (const Case& c : cases) {
        StringLines lines;
        lines.SetText(c.text);
        EXPECT_EQ(lines.Count(), c.count) << c.text.toStdString();
        EXPECT_EQ(lines.Text(), c.joined) << c.text.toStdString();
    }
}

TEST(TestStringLines, EveryChangeIsNoticedButAssignKeepsTheOwnNotice)
{
    StringLines lines;
    int changes = 0;
    lines.SetOnChange([&] { ++changes; });
    lines.Add("a=1");
    lines.SetValue("a", "2");
    lines.SetValue("missing", "");
    lines.SetText("b=1");
    lines.Clear();
    // Five calls but only four notices: removing a name that is not there changes nothing.
    EXPECT_EQ(changes, 4);

    StringLines source;
    int sourceChanges = 0;
    source.SetOnChange([&] { ++sourceChanges; });
    lines.Assign(source);
    // Assign notifies only the target's own handler, once, and never fires the source's handler.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(sourceChanges, 0);
}

}
