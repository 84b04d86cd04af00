#pragma once

#include "platform/DataSet.h"

#include <mysql.h>

#include <QDateTime>
#include <QList>
#include <QVariant>

// How result columns and their values become fields and field values, and
// date-times become the client library's time structure.
namespace MySQLColumns {

// One field per column, named by the column; a name met before (without
// case) gets "_1", "_2", ... appended. Text fields have no size limit.
QList<TFieldDef> FieldDefs(MYSQL_RES* metadata);

TFieldType FieldTypeOf(const MYSQL_FIELD& column);

// A value in the text form the server sends, as the field type's QVariant;
// a zero or otherwise impossible date is NULL.
QVariant FromText(TFieldType type, const char* data, unsigned long length);

QVariant FromTime(const MYSQL_TIME& time);
MYSQL_TIME ToTime(const QDateTime& value);

}
