/*
 * Maps result metadata to field definitions and field types, and converts values between the
 * server's text form, the client library's MYSQL_TIME and QVariant. FieldTypeOf decides each
 * field's type, and FromText and the time converters produce the QVariant kind that type implies.
 */
#include "db/MySQLColumns.h"

#include <QByteArray>
#include <QSet>

namespace MySQLColumns {

QList<TFieldDef> FieldDefs(MYSQL_RES* metadata)
{
    const unsigned int count = mysql_num_fields(metadata);
    const MYSQL_FIELD* columns = mysql_fetch_fields(metadata);
    QList<TFieldDef> defs;
    QSet<QString> taken;
    for (unsigned int i = 0; i < count; ++i) {
        const QString base = QString::fromUtf8(columns[i].name, columns[i].name_length);
        QString name = base;
        // Names compare in lower case. For example, columns "id", "ID" and "id_1" become "id",
        // "ID_1" and "id_1_1".
        for (int n = 1; taken.contains(name.toLower()); ++n)
            name = base + u'_' + QString::number(n);
        taken.insert(name.toLower());
        // The size 0 is what leaves text fields without a size limit.
        defs.append(TFieldDef{name, FieldTypeOf(columns[i]), 0});
    }
    return defs;
}

TFieldType FieldTypeOf(const MYSQL_FIELD& column)
{
    switch (column.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: return ftInteger;
    // An unsigned 32-bit value can exceed the int range (for example 4294967295), so it becomes
    // ftLargeint.
    case MYSQL_TYPE_LONG: return (column.flags & UNSIGNED_FLAG) ? ftLargeint : ftInteger;
    case MYSQL_TYPE_LONGLONG: return ftLargeint;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    // Decimal columns are read as double, so digits beyond double precision are lost.
    case MYSQL_TYPE_NEWDECIMAL: return ftFloat;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return ftDateTime;
    // Everything not listed, including TIME, text and binary columns, is read as a string.
    default: return ftString;
    }
}

namespace {

// "YYYY-MM-DD" or "YYYY-MM-DD hh:mm:ss[.ffffff]".
QVariant dateTimeFromText(const QString& text)
{
    // A zero date fails QDate's validity check and becomes NULL.
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    if (text.size() <= 10)
        return QDateTime(date, QTime(0, 0));
    // The time part starts at position 11, after the separator at position 10.
    QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("hh:mm:ss"));
    const QString fraction = text.mid(20);
    if (!fraction.isEmpty())
        time = time.addMSecs((fraction + QStringLiteral("00")).left(3).toInt());
    return QDateTime(date, time);
}

}

QVariant FromText(TFieldType type, const char* data, unsigned long length)
{
    // fromRawData does not copy, so data must stay valid until the conversion below has produced
    // its own value.
    const QByteArray bytes = QByteArray::fromRawData(data, static_cast<qsizetype>(length));
    switch (type) {
    // Text that does not parse as int gives 0.
    case ftInteger: return bytes.toInt();
    case ftLargeint: {
        bool ok = false;
        const qint64 value = bytes.toLongLong(&ok);
        // A value above the qint64 maximum fails toLongLong, and its unsigned value is cast
        // instead; 18446744073709551615 becomes -1.
        return ok ? value : static_cast<qint64>(bytes.toULongLong());
    }
    case ftFloat: return bytes.toDouble();
    case ftDateTime: return dateTimeFromText(QString::fromLatin1(bytes));
    default: return QString::fromUtf8(bytes);
    }
}

QVariant FromTime(const MYSQL_TIME& time)
{
    // A zero date, such as year, month and day all 0, is invalid and reads as NULL.
    const QDate date(static_cast<int>(time.year), static_cast<int>(time.month), static_cast<int>(time.day));
    if (!date.isValid())
        return {};
    // second_part holds microseconds, and dividing by 1000 keeps whole milliseconds.
    return QDateTime(date, QTime(static_cast<int>(time.hour), static_cast<int>(time.minute),
                                 static_cast<int>(time.second), static_cast<int>(time.second_part / 1000)));
}

MYSQL_TIME ToTime(const QDateTime& value)
{
    // Zero-initialised, so every member not set below, such as neg, stays 0.
    MYSQL_TIME time{};
    const QDate date = value.date();
    const QTime clock = value.time();
    time.year = static_cast<unsigned int>(date.year());
    time.month = static_cast<unsigned int>(date.month());
    time.day = static_cast<unsigned int>(date.day());
    time.hour = static_cast<unsigned int>(clock.hour());
    time.minute = static_cast<unsigned int>(clock.minute());
    time.second = static_cast<unsigned int>(clock.second());
    // Milliseconds are scaled back to the microseconds that second_part holds.
    time.second_part = static_cast<unsigned long>(clock.msec()) * 1000;
    time.time_type = MYSQL_TIMESTAMP_DATETIME;
    return time;
}

}
