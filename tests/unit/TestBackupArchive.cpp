#include "operations/BackupArchive.h"
#include "platform/DateTimeFormat.h"
#include "platform/Exception.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// A date text that stands for a moment within a minute of now.
bool IsNow(const QString& text)
{
    const QDateTime when = BackupDateFromText(text);
    return qAbs(when.secsTo(LocalNow())) < 60;
}

TEST(BackupArchive, DateTextOfAStampedNameIsItsStamp)
{
    const struct {
        QString path;
        QString text;
    } cases[] = {
        // As the backup names its archives; the file need not exist.
        {"/nowhere/zorvsoftdb1_05032026140709.tar.gz", "05/03/2026 14:07:09"},
        {"/nowhere/vodozevo_a_b_31122025235959.tar.gz", "31/12/2025 23:59:59"},
        // Only the 14 characters after the last "_" count.
        {"/nowhere/db_0503202614070912345.tar.gz", "05/03/2026 14:07:09"},
        // They are not checked for digits.
        {"/nowhere/db_abcdefghijklmn.tar.gz", "ab/cd/efgh ij:kl:mn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBackupDate(c.path), c.text) << c.path.toStdString();
}

TEST(BackupArchive, WithoutAStampTheDateTextIsTheFileCreationTime)
{
    QTemporaryDir dir;
    // No "_"; a short stamp; a "_" that lies only in a folder name.
    const QString paths[] = {dir.filePath("archive.tar.gz"), dir.filePath("db_1.tar.gz"),
                             dir.filePath("daily_backups_of_march/zorvsoftdb1.tar.gz")};
    for (const QString& path : paths) {
        Touch(path);
        const QString text = ParseBackupDate(path);
        EXPECT_TRUE(IsNow(text)) << text.toStdString() << " for " << path.toStdString();
    }
    EXPECT_EQ(ParseBackupDate(dir.filePath("missing.tar.gz")), "Invalid date and time");
    EXPECT_EQ(ParseBackupDate(""), "Invalid date and time");
}

TEST(BackupArchive, DateTextsConvertOnlyToRealDates)
{
    EXPECT_EQ(BackupDateFromText("05/03/2026 14:07:09"), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC));
    EXPECT_EQ(BackupDateFromText("29/02/2024 00:00:00"), QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    // Separators are not looked at, only the places of the numbers.
    EXPECT_EQ(BackupDateFromText("05.03.2026 14.07.09"), QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC));
    for (const QString text :
         {"ab/cd/efgh ij:kl:mn", "05/13/2026 14:07:09", "29/02/2025 10:00:00", "05/03/2026 24:00:00",
          "05/03/2026 14:60:00", "5/3/2026 14:07:09", "05/03/2026", "Invalid date and time", "-1/03/2026 14:07:09"}) {
        try {
            BackupDateFromText(text);
            ADD_FAILURE() << "converted " << text.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid date and time");
        }
    }
}

TEST(BackupArchive, AgeTextNamesTheLargestWholeUnit)
{
    const QDateTime now(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
    const qint64 day = 86400;
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {400 * day, "1 Year"},
        {800 * day, "2 Years"},
        {45 * day, "1 Month"},
        {10 * day + day / 2, "10 Days"},
        {day, "1 Day"},
        {day / 2, "12 Hours"},
        {3600, "1 Hour"},
        {90, "1 Minute"},
        {59, "59 Seconds"},
        {1, "1 Second"},
        {0, "0 Seconds"},
        // In the future: what is left after whole negative units, in seconds.
        {-(2 * day + 3 * 3600), "0 Seconds"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgeText(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
    EXPECT_EQ(AgeText(now.addMSecs(90500), now), "-30 Seconds");
}

}
