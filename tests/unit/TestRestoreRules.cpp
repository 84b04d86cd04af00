// How a restore judges an archive's listing and its top folder's name, and
// how the progress monitor reads the script's output.

#include "operations/ProgressMonitoring.h"
#include "operations/RestoreSequence.h"
#include "platform/Exception.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One line of GNU tar's verbose listing.
QString Entry(char type, const QString& name)
{
    // Builds a line in the layout of tar's verbose listing: a type character ('d' folder, '-'
    // file, 'h' hard link), permissions, owner/group, size, date, time, then the name.
    return QString(type) + "rw-r--r-- 0/0            1234 2026-01-29 14:05 " + name + "\n";
}

// A listing is usable only when there is exactly one top folder and every other entry is a plain
// file or folder below it. topFolder keeps the folder's name when the listing fails only through a
// second top-level name. It is empty when there is no folder, or when an entry climbs out with
// "..", is absolute, is a link, or cannot be read.
TEST(ArchiveListing, OnlyFoldersAndFilesInsideTheFirstFolder)
{
    const QString top = QStringLiteral("zorvsoftdb_main");
    // Folder first here; the second row shows that entry order does not matter.
    const QString dump =
        Entry('d', top + "/") + Entry('-', top + "/metadata") + Entry('-', top + "/" + top + ".acct-schema.sql");
    const struct {
        QString name;
        QString listing;
        bool usable;
        QString topFolder;
    } cases[] = {
        {"a mydumper archive", dump, true, top},
        {"a file before its folder, names with blanks and escapes",
         Entry('-', top + "/metadata") + Entry('d', top + "/") + Entry('-', top + "/a b\\nc.sql"), true, top},
        {"no folder entry", Entry('-', top + "/metadata"), false, ""},
        {"empty", "", false, ""},
        {"a second top folder", dump + Entry('d', "zorvsoftdb_other/"), false, top},
        {"a folder named like the top folder and more", dump + Entry('-', top + "x/metadata"), false, top},
        {"an entry with ..", dump + Entry('-', top + "/../evil"), false, ""},
        {"an absolute entry", dump + Entry('-', "/etc/cron.d/evil"), false, ""},
        {"a symbolic link", dump + QString("lrwxrwxrwx 0/0 0 2026-01-29 14:05 " + top + "/link -> /etc\n"), false, ""},
        {"a hard link", dump + Entry('h', top + "/link link to " + top + "/metadata"), false, ""},
        {"a line tar never writes", dump + "garbage\n", false, ""},
    };
    for (const auto& c : cases) {
        // Labels any failure below with the row's name.
        SCOPED_TRACE(c.name.toStdString());
        const ArchiveListing listing = ReadArchiveListing(c.listing);
        EXPECT_EQ(listing.usable, c.usable);
        EXPECT_EQ(listing.topFolder, c.topFolder);
    }
}

TEST(ArchiveListing, DatabaseNameOfLettersDigitsUnderscoreAndDollar)
{
    // Only ASCII letters, digits, underscore and dollar are accepted. Blanks, quotes, shell and
    // path characters, non-ASCII letters and the empty name are all refused.
    for (const char* name : {"zorvsoftdb_main", "ZORVposdb2", "zorv$x", "x"})
        EXPECT_TRUE(WellFormedDatabaseName(name)) << name;
    for (const char* name :
         {"", "zorv db", "zorv;touch x", "zorv$(id)", "zorv`id`", "zorv'x", "zorv-x", "zorv.x", "z\u00f6rv", "zorv/x"})
        EXPECT_FALSE(WellFormedDatabaseName(name)) << name;
}

// A failed drop counts as a change unless the mysql client's answer says
// that the server dropped nothing.
TEST(FailedDrop, OnlyAnAnswerFromBeforeAnyTableLeavesTheDatabaseWhole)
{
    // Only a recognised mysql error code leaves the database whole, and the code must match
    // exactly, so 12050 does not count as 1205. An empty error output counts as whole only when
    // the client never started. Any other text, including a message from sudo, counts as a change.
    const struct {
        QString errorOutput;
        bool started;
        bool whole;
    } cases[] = {
        {"ERROR 1205 (HY000) at line 1: Lock wait timeout exceeded; try restarting transaction", true, true},
        {"ERROR 1044 (42000) at line 1: Access denied for user 'u'@'localhost' to database 'zorvsoftdb_x'", true, true},
        {"ERROR 1045 (28000): Access denied for user 'u'@'localhost' (using password: YES)", true, true},
        {"ERROR 2002 (HY000): Can't connect to local server through socket '/run/mysqld/mysqld.sock' (2)", true, true},
        {"", false, true},
        {"ERROR 1010 (HY000) at line 1: Error dropping database (can't rmdir './zorvsoftdb_x', errno: 39 \"Directory"
         " not empty\")",
         true, false},
        {"ERROR 2013 (HY000) at line 1: Lost connection to server during query", true, false},
        {"ERROR 12050 (HY000): not the lock wait", true, false},
        {"sudo: a password is required", true, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        CommandOutcome outcome;
        outcome.started = c.started;
        // -1 stands for a run that never started, 1 for a client that ran and failed.
        outcome.exitStatus = c.started ? 1 : -1;
        outcome.errorOutput = c.errorOutput;
        EXPECT_EQ(FailedDropLeftDatabaseWhole(outcome), c.whole) << c.errorOutput.toStdString();
    }
}

TEST(ProgressOutput, EachPieceIsTheFloorOfOneNumber)
{
    // One locale with "." as decimal separator and one with ",", since parsing follows the locale
    // given.
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    const struct {
        QString piece;
        QLocale locale;
        int value;   // -1: not a number
    } cases[] = {
        {"42.17\n", point, 42},
        {"99.99\n", point, 99},
        {"100\n", point, 100},
        {"100.37\n", point, 100},
        {"0.00 \r\n", point, 0},
        {"42,17\n", comma, 42},
        {"100\n", comma, 100},
        {"42.17\n", comma, -1},
        {"1,234\n", point, -1},
        {"42.17\n43.01\n", point, -1},
        {"\n\x1b[0;31mNo restore process found. Please verify that restore is running.\x1b[0m\n\n", point, -1},
        {"", point, -1},
        {"Session not initialized", point, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece.toStdString());
        // A negative expected value marks a row that must raise EConvertError.
        if (c.value >= 0) {
            EXPECT_EQ(ProgressPercentage(c.piece, c.locale), c.value);
            continue;
        }
        try {
            ProgressPercentage(c.piece, c.locale);
            ADD_FAILURE() << "converted";
        } catch (const EConvertError& e) {
            // Only the end of the message is checked, since it starts with the rejected text.
            EXPECT_TRUE(e.Message().endsWith("' is not a valid floating point value")) << e.Message().toStdString();
        }
    }
}

}
