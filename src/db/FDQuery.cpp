#include "db/FDQuery.h"

#include "db/FDExceptions.h"
#include "db/MySQLStatement.h"
#include "db/QueryParams.h"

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
    SQL.SetOnChange([this] { sqlChanged(); });
}

int TFDQuery::ParamCount() const
{
    return static_cast<int>(params.size());
}

TFDParam& TFDQuery::Params(int index)
{
    return params.at(static_cast<size_t>(index));
}

TFDParam* TFDQuery::FindParam(const QString& name)
{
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
    rowsAffected = run().rowsAffected;
}

qint64 TFDQuery::RowsAffected() const
{
    return rowsAffected;
}

void TFDQuery::InternalOpen()
{
    StatementResult result = run();
    rowsAffected = result.rowsAffected;
    if (!result.hasResultSet)
        throw EFDException(QStringLiteral("The statement returns no result set"));
    Load(result.fields, std::move(result.records));
}

bool TFDQuery::CanModify() const
{
    return false;
}

StatementResult TFDQuery::run()
{
    if (!Connection)
        throw EFDException(QStringLiteral("The query has no connection"));
    if (markerNames.isEmpty())
        return MySQLStatement::RunText(*Connection, statement);
    std::vector<const TFDParam*> bound;
    for (const QString& name : std::as_const(markerNames))
        bound.push_back(&ParamByName(name));
    return MySQLStatement::RunPrepared(*Connection, statement, bound);
}

void TFDQuery::sqlChanged()
{
    Close();
    const QueryParams::Parsed parsed = QueryParams::Parse(SQL.Text());
    statement = parsed.sql;
    markerNames = parsed.names;
    params.clear();
    for (const QString& name : parsed.names) {
        if (!FindParam(name))
            params.emplace_back(name);
    }
}
