#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Formats with the date codes of this program: "yyyy" year, "mm" month and
// "dd" day in digits, "mmm" and "ddd" the abbreviated month and day names,
// "hh" (24-hour), "nn" and "ss" hour, minute and second, "tt" the whole time
// in the locale's long time format, ":" the locale's time separator. Every
// other character is copied. Numbers are always written with ASCII digits,
// as the server has to read them.
QString FormatDateTime(const QString& format, const QDateTime& value, const QLocale& locale = QLocale::system());

// The locale's time separator: what stands between hours and minutes in its
// short time format (":" when that format shows none).
QString TimeSeparator(const QLocale& locale);

// The locale's long time format (a QLocale format string) without the time
// zone, which the clock shows on its own.
QString LongTimeFormat(const QLocale& locale);

// The PC's current local date and time as a plain value: adding a second
// always adds exactly one second, whatever daylight saving does.
QDateTime LocalNow();
