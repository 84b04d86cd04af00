#pragma once

#include <QDateTime>
#include <QString>

// What the batch restore reads from a backup archive on the PC: its date text
// and its age. Archives written by the backup are named
// "<database>_<ddmmyyyyhhnnss>.tar.gz".
//
// Dates here are plain values, as LocalNow() gives them: the local wall-clock
// date and time, held without a zone.

// The text shown when an archive has no stamp and its creation time cannot be
// read.
inline const QString InvalidBackupDateText = QStringLiteral("Invalid date and time");

// The date text of the archive at `path`: when at least 14 characters follow
// the last "_" of its file name, those 14 as "dd/mm/yyyy hh:nn:ss" (the
// characters are not checked for digits; what follows them is ignored);
// otherwise the file's creation time formatted so ("nn" minutes, ":" the
// locale's time separator), or InvalidBackupDateText when that cannot be
// read. Never fails.
QString ParseBackupDate(const QString& path);

// The date and time a date text of ParseBackupDate stands for: day from
// characters 1-2, month 4-5, year 7-10, hour 12-13, minute 15-16, second
// 18-19, each all decimal digits. Raises EConvertError ("'<text>' is not a
// valid date and time") for a part that is not a number and for a date or
// time that does not exist.
QDateTime BackupDateFromText(const QString& text);

// The file's creation time (its last modification when the file system keeps
// no creation time), to the second; an invalid value when the file is missing.
QDateTime FileCreationTime(const QString& path);

// The age of `created` at `now`: the first of years (365.25 days), months
// (30.44 days), days, hours and minutes that is above 0, else the seconds
// (which for a date in the future are 0 or fewer), as "<count> <unit>" with
// the unit in the plural unless the count is 1 ("1 Year", "12 Hours",
// "0 Seconds").
QString AgeText(const QDateTime& created, const QDateTime& now);
// The age at LocalNow().
QString AgeText(const QDateTime& created);
