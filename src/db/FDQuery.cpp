/*
 * Parameters and queries that run through MySQLStatement and write edits back with generated
 * statements. Each TFDParam setter stores a field type together with a QVariant value. The SQL
 * member's change callback calls sqlChanged, which parses the text into a "?" statement plus the
 * marker name of each "?". It then rebuilds the parameter list with one entry per distinct name.
 * run() uses the text protocol when there are no markers; otherwise it binds each marker's
 * parameter, in marker order. ApplyRecordChange turns one record change into an INSERT, UPDATE or
 * DELETE and runs it through a separate TFDQuery on the same connection.
 */
#include "db/FDQuery.h"

#include "db/FDExceptions.h"
#include "db/MySQLStatement.h"
#include "db/QueryParams.h"
#include "db/SqlQuote.h"

TFDParam::TFDParam(const QString& paramName) : name(paramName)
{
}

const QString& TFDParam::Name() const
{
    return name;
}

TFieldType TFDParam::DataType() const
{
    return dataType;
}

void TFDParam::SetDataType(TFieldType type)
{
    dataType = type;
}

bool TFDParam::IsNull() const
{
    return !value.isValid();
}

const QVariant& TFDParam::Value() const
{
    return value;
}

void TFDParam::SetAsString(const QString& text)
{
    set(ftString, text);
}

void TFDParam::SetAsInteger(int number)
{
    set(ftInteger, number);
}

void TFDParam::SetAsLargeInt(qint64 number)
{
    set(ftLargeint, number);
}

void TFDParam::SetAsFloat(double number)
{
    set(ftFloat, number);
}

// The type becomes ftDateTime even for an invalid value, so the NULL is sent as a typed NULL.
void TFDParam::SetAsDateTime(const QDateTime& dateTime)
{
    set(ftDateTime, dateTime.isValid() ? QVariant(dateTime) : QVariant());
}

void TFDParam::Clear()
{
    value = QVariant();
}

void TFDParam::set(TFieldType type, const QVariant& newValue)
{
    dataType = type;
    value = newValue;
}

TFDQuery::TFDQuery(QObject* parent) : TDataSet(parent)
{
    // Every text change reparses the statement, so statement, markerNames and params always follow
    // SQL.
    SQL.SetOnChange([this] { sqlChanged(); });
}

int TFDQuery::ParamCount() const
{
    return static_cast<int>(params.size());
}

TFDParam& TFDQuery::Params(int index)
{
    // at() throws std::out_of_range for an index outside 0..ParamCount()-1.
    return params.at(static_cast<size_t>(index));
}

TFDParam* TFDQuery::FindParam(const QString& name)
{
    // sqlChanged adds each name once, compared without case, so at most one parameter can match
    // here.
    for (TFDParam& param : params) {
        if (param.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    }
    return nullptr;
}

TFDParam& TFDQuery::ParamByName(const QString& name)
{
    if (TFDParam* param = FindParam(name))
        return *param;
    throw EFDException(QStringLiteral("Parameter [%1] not found").arg(name));
}

void TFDQuery::ExecSQL()
{
    // Any rows the statement returns are dropped; only the count is kept, which for a result set
    // is its row count.
    rowsAffected = run().rowsAffected;
}

qint64 TFDQuery::RowsAffected() const
{
    return rowsAffected;
}

void TFDQuery::InternalOpen()
{
    // The statement runs before the result-set check, so a non-query passed to Open has already
    // taken effect when the exception is raised.
    StatementResult result = run();
    rowsAffected = result.rowsAffected;
    if (!result.hasResultSet)
        throw EFDException(QStringLiteral("The statement returns no result set"));
    Load(result.fields, std::move(result.records));
}

bool TFDQuery::CanModify() const
{
    // Only the table name is checked here; empty KeyFields is caught later, when an edit or delete
    // needs a WHERE.
    return !UpdateOptions.UpdateTableName.isEmpty();
}

namespace {

void SetParamValue(TFDParam& param, TFieldType type, const QVariant& value)
{
    // The type is set before the NULL check, so a NULL still binds with the field's type;
    // ftUnknown becomes ftString because binding refuses ftUnknown.
    param.SetDataType(type == ftUnknown ? ftString : type);
    if (!value.isValid()) {
        param.Clear();
        return;
    }
    // For example, an ftLargeint field holding 5 calls SetAsLargeInt(5); unlisted types such as
    // ftString go through toString.
    switch (type) {
    case ftInteger: param.SetAsInteger(value.toInt()); break;
    case ftLargeint: param.SetAsLargeInt(value.toLongLong()); break;
    case ftFloat: param.SetAsFloat(value.toDouble()); break;
    case ftDateTime: param.SetAsDateTime(value.toDateTime()); break;
    default: param.SetAsString(value.toString()); break;
    }
}

QString QuoteTableName(const QString& name)
{
    // Each dot-separated part is quoted on its own, so "shop.orders" becomes the quoted "shop", a
    // dot, and the quoted "orders".
    QStringList parts = name.split(QLatin1Char('.'));
    for (QString& part : parts)
        part = QuoteIdentifier(part);
    return parts.join(QLatin1Char('.'));
}

}

// A null before means an appended record (INSERT) and a null after means a deleted one (DELETE);
// with both set, the record was edited (UPDATE). At least one of the two must be non-null, because
// the insert branch dereferences after.
void TFDQuery::ApplyRecordChange(const TRecord* before, const TRecord* after)
{
    // One statement with ":N<i>" for the new and ":O<i>" for the old value
    // of field i.
    QStringList names;
    QStringList newMarkers;
    QStringList assignments;
    QList<int> newFields;
    for (int i = 0; i < FieldCount(); ++i) {
        const QString name = QuoteIdentifier(Fields(i).FieldName());
        const QString marker = QStringLiteral(":N%1").arg(i);
        // An insert lists only the fields holding a value, so columns left NULL are omitted from
        // the INSERT; a delete matches neither branch and binds no ":N" parameters.
        if (!before && (*after)[i].isValid()) {
            names << name;
            newMarkers << marker;
            newFields << i;
        } else if (before && after && (*before)[i] != (*after)[i]) {
            assignments << name + QStringLiteral(" = ") + marker;
            newFields << i;
        }
    }
    QStringList conditions;
    QList<int> keyFields;
    if (before) {
        // Key names are split on ';', with empty entries skipped and each name trimmed before it
        // is looked up.
        for (const QString& key : UpdateOptions.KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const TField& field = FieldByName(key.trimmed());
            const QString name = QuoteIdentifier(field.FieldName());
            // A key that was NULL when fetched is matched with IS NULL and gets no parameter. For
            // example, keys "id;code" with id 7 as field 0 and code NULL give "id = :O0 AND code
            // IS NULL".
            if ((*before)[field.Index()].isValid()) {
                conditions << name + QStringLiteral(" = :O%1").arg(field.Index());
                keyFields << field.Index();
            } else {
                conditions << name + QStringLiteral(" IS NULL");
            }
        }
        // Without at least one condition, the WHERE would be empty.
        if (conditions.isEmpty())
            throw EFDException(QStringLiteral("No key fields to find the record by"));
    }

    const QString table = QuoteTableName(UpdateOptions.UpdateTableName);
    // where is built for an insert too, but only the UPDATE and DELETE use it.
    const QString where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    QString sql;
    if (!before)
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, names.join(QStringLiteral(", ")), newMarkers.join(QStringLiteral(", ")));
    else if (!after)
        sql = QStringLiteral("DELETE FROM ") + table + where;
    else if (!assignments.isEmpty())
        sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "))
              + where;
    else
        return;   // nothing changed

    // A separate query leaves this data set's statement, parameters and open state untouched;
    // SetText makes its ":N"/":O" parameters through sqlChanged.
    TFDQuery command;
    command.Connection = Connection;
    command.SQL.SetText(sql);
    // Markers are numbered by field index, so "N3" always names field 3 and no two fields share a
    // marker.
    for (int i : std::as_const(newFields))
        SetParamValue(command.ParamByName(QStringLiteral("N%1").arg(i)), Fields(i).DataType(), (*after)[i]);
    for (int i : std::as_const(keyFields))
        SetParamValue(command.ParamByName(QStringLiteral("O%1").arg(i)), Fields(i).DataType(), (*before)[i]);
    command.ExecSQL();
    // Inserts are not counted. The UPDATE or DELETE has already run when a count other than 1
    // raises; for example, a key matching two rows gives "updated [2]".
    if (before && command.RowsAffected() != 1)
        throw EFDException(
            QStringLiteral("Update command updated [%1] instead of [1] record.").arg(command.RowsAffected()));
}

StatementResult TFDQuery::run()
{
    if (!Connection)
        throw EFDException(QStringLiteral("The query has no connection"));
    // Without markers, the text protocol runs and the parameter values play no part.
    if (markerNames.isEmpty())
        return MySQLStatement::RunText(*Connection, statement);
    std::vector<const TFDParam*> bound;
    // Every marker name was added to params by sqlChanged, so each lookup finds it; a repeated
    // ":a" binds the same parameter once per occurrence.
    for (const QString& name : std::as_const(markerNames))
        bound.push_back(&ParamByName(name));
    return MySQLStatement::RunPrepared(*Connection, statement, bound);
}

void TFDQuery::sqlChanged()
{
    // Closing first keeps a data set from staying open on the rows of the old text.
    Close();
    const QueryParams::Parsed parsed = QueryParams::Parse(SQL.Text());
    statement = parsed.sql;
    markerNames = parsed.names;
    // Old parameters and their values are discarded, so values must be set again after every text
    // change.
    params.clear();
    for (const QString& name : parsed.names) {
        if (!FindParam(name))
            params.emplace_back(name);
    }
}
