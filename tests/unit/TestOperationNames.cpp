/*
 * Tests two helpers of the operations: the archive base name built from a database name and a time
 * stamp, and the cleanup of a tool's error output before it is shown in a box.
 */
#include "operations/BackupDB.h"
#include "operations/WorkerFrame.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(BackupArchiveName, DayMonthYearAndTwentyFourHourTime)
{
    // Each case follows name_DDMMYYYYhhmmss; e.g. 1 Feb 2026 at 09:05:03 gives "x_01022026090503",
    // with zero padding and 24-hour hours.
    const struct {
        QString dbName;
        QDateTime stamp;
        QString expected;
    } cases[] = {
        {"deraviruza_ruvi", QDateTime(QDate(2026, 1, 29), QTime(14, 5, 9)), "deraviruza_ruvi_29012026140509"},
        {"x", QDateTime(QDate(2026, 2, 1), QTime(9, 5, 3)), "x_01022026090503"},
        {"x", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), "x_31122026235959"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupArchiveBaseName(c.dbName, c.stamp), c.expected);
}

TEST(ErrorOutput, ShownWithoutSudoPromptStatementEchoAndSurroundingBlanks)
{
    // The sudo password prompt in front of the message is cut away, as are line feeds and spaces
    // around the text.
    EXPECT_EQ(ErrorOutputText("[sudo] password for tegv: mydumper: Access denied\n"), "mydumper: Access denied");
    EXPECT_EQ(ErrorOutputText("\n  tar: -: Cannot write\n"), "tar: -: Cannot write");
    // The mysql client's echo of the statement that failed.
    const QString dashes = QStringLiteral("--------------\n");
    EXPECT_EQ(ErrorOutputText(dashes + "DROP DATABASE IF EXISTS `x`\n" + dashes
                              + "\nERROR 1010 (HY000) at line 1: Error dropping database\n"),
              "ERROR 1010 (HY000) at line 1: Error dropping database");
    // Only the echoed block between the dash lines goes; the warning before it and the blank line
    // after it stay.
    EXPECT_EQ(ErrorOutputText("mysql: warning\n" + dashes + "SELECT 1;\nSELECT\n2\n" + dashes + "\nERROR 1064\n"),
              "mysql: warning\n\nERROR 1064");
}

// Error output of a line for each failed file, or of one endless line: the
// box shows its beginning.
TEST(ErrorOutput, LongLinesAndManyLinesAreCut)
{
    const QString error = "Error restoring db.t: Deadlock found";
    const QString endless = "tar: " + QString("x").repeated(100000);
    const QString rows = QString("(2,\"y\"),\n").repeated(30);
    const QString shown = ErrorOutputText(error + "\n" + endless + "\n" + rows);
    const QStringList lines = shown.split('\n');
    // The error, the long line cut at 300 characters plus "…", then rows up to 20 lines in all,
    // and a last line "…" for the rest: 21 lines.
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], error);
    EXPECT_EQ(lines[1], endless.left(300) + "…");
    EXPECT_EQ(lines[19], "(2,\"y\"),");
    EXPECT_EQ(lines[20], "…");
}

}
