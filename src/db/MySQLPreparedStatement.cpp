/*
 * Runs a statement through the prepared-statement protocol. RunPrepared prepares the text and
 * checks that the "?" count matches the parameters. ParameterBinding turns each TFDParam into a
 * MYSQL_BIND backed by its own storage. After execution, a ResultReader binds one buffer per
 * column when there is result metadata, and reads every row into records. Any further results are
 * drained, and a second result set raises. The statement and metadata handles are released by
 * unique_ptr deleters on every path, including thrown errors.
 */
#include "db/MySQLStatement.h"

#include "db/FDConnection.h"
#include "db/FDExceptions.h"
#include "db/FDQuery.h"
#include "db/MySQLColumns.h"

#include <memory>

namespace MySQLStatement {

namespace {

struct StatementCloser {
    void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};
using StatementPtr = std::unique_ptr<MYSQL_STMT, StatementCloser>;
using ResultPtr = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

[[noreturn]] void raise(MYSQL_STMT* statement)
{
    // Errors here come from the statement handle, not the connection, so its own number and
    // message are used.
    throw EFDDBEngineException(static_cast<int>(mysql_stmt_errno(statement)),
                               QString::fromUtf8(mysql_stmt_error(statement)));
}

// The bound parameter values; they must outlive the execution.
class ParameterBinding {
public:
    // Both vectors are sized once and never resized, so the pointers each bind keeps into values
    // stay valid.
    explicit ParameterBinding(const std::vector<const TFDParam*>& parameters)
        : values(parameters.size()), binds(parameters.size())
    {
        for (size_t i = 0; i < parameters.size(); ++i)
            bind(*parameters[i], values[i], binds[i]);
    }

    MYSQL_BIND* Binds() { return binds.data(); }

private:
    struct Value {
        QByteArray text;
        long long integer = 0;
        double real = 0;
        MYSQL_TIME time{};
    };

    static void bind(const TFDParam& parameter, Value& value, MYSQL_BIND& target)
    {
        // Resetting the bind zeroes is_null, length and other members that are not set below.
        target = MYSQL_BIND{};
        if (parameter.DataType() == ftUnknown)
            throw EFDException(QStringLiteral("Parameter [%1] has no data type and no value").arg(parameter.Name()));
        // The stored value is passed through TField::ConvertValue for the parameter's data type
        // before it is bound.
        const QVariant converted =
            parameter.IsNull() ? QVariant() : TField::ConvertValue(parameter.Value(), parameter.DataType());
        // The bind starts as NULL, so every early return below sends NULL.
        target.buffer_type = MYSQL_TYPE_NULL;
        if (!converted.isValid())
            return;
        switch (parameter.DataType()) {
        // Both integer kinds are sent as 64-bit, so an ftInteger value needs no separate buffer
        // type.
        case ftInteger:
        case ftLargeint:
            value.integer = converted.toLongLong();
            target.buffer_type = MYSQL_TYPE_LONGLONG;
            target.buffer = &value.integer;
            break;
        case ftFloat:
            value.real = converted.toDouble();
            target.buffer_type = MYSQL_TYPE_DOUBLE;
            target.buffer = &value.real;
            break;
        case ftDateTime:
            // A date-time that is invalid after conversion is sent as NULL.
            if (!converted.toDateTime().isValid())
                return;
            value.time = MySQLColumns::ToTime(converted.toDateTime());
            target.buffer_type = MYSQL_TYPE_DATETIME;
            target.buffer = &value.time;
            break;
        default:
            value.text = converted.toString().toUtf8();
            target.buffer_type = MYSQL_TYPE_STRING;
            // buffer points into value.text, which lives in values as long as the binding does.
            target.buffer = value.text.data();
            target.buffer_length = static_cast<unsigned long>(value.text.size());
            break;
        }
    }

    std::vector<Value> values;
    std::vector<MYSQL_BIND> binds;
};

// Receives the rows of an executed statement: numbers and date-times in
// their binary form, everything else (text, decimals) fetched column by
// column at its full length.
class ResultReader {
public:
    ResultReader(MYSQL_STMT* statement, MYSQL_RES* metadata)
        : statement(statement), fields(MySQLColumns::FieldDefs(metadata)), columns(static_cast<size_t>(fields.size())),
          binds(columns.size())
    {
        const MYSQL_FIELD* meta = mysql_fetch_fields(metadata);
        for (size_t i = 0; i < columns.size(); ++i)
            prepare(meta[i], fields[static_cast<qsizetype>(i)].DataType, columns[i], binds[i]);
    }

    StatementResult ReadAll()
    {
        // Storing the whole result on the client makes mysql_stmt_num_rows a full count, and lets
        // fetchText fetch columns afterwards.
        if (mysql_stmt_store_result(statement) != 0 || mysql_stmt_bind_result(statement, binds.data()))
            raise(statement);
        StatementResult result;
        result.hasResultSet = true;
        for (;;) {
            // MYSQL_DATA_TRUNCATED is neither value checked below, so the row is read anyway; text
            // columns have no buffer and always report truncation, and fetchText then reads them.
            const int status = mysql_stmt_fetch(statement);
            if (status == MYSQL_NO_DATA)
                break;
            if (status == 1)
                raise(statement);
            result.records.push_back(readRow());
        }
        result.fields = fields;
        result.rowsAffected = static_cast<qint64>(mysql_stmt_num_rows(statement));
        return result;
    }

private:
    struct Column {
        long long integer = 0;
        double real = 0;
        MYSQL_TIME time{};
        unsigned long length = 0;
        my_bool isNull = 0;
        my_bool error = 0;
    };

    static void prepare(const MYSQL_FIELD& meta, TFieldType type, Column& column, MYSQL_BIND& bind)
    {
        bind = MYSQL_BIND{};
        bind.length = &column.length;
        bind.is_null = &column.isNull;
        bind.error = &column.error;
        // Decimals skip the DOUBLE buffer and go through FromText, so their text is parsed rather
        // than converted by the library.
        const bool decimal = meta.type == MYSQL_TYPE_DECIMAL || meta.type == MYSQL_TYPE_NEWDECIMAL;
        if (type == ftInteger || type == ftLargeint) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &column.integer;
            // is_unsigned tells the library how to fill the 64-bit buffer for unsigned columns.
            bind.is_unsigned = (meta.flags & UNSIGNED_FLAG) != 0;
        } else if (type == ftFloat && !decimal) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &column.real;
        } else if (type == ftDateTime) {
            bind.buffer_type = MYSQL_TYPE_DATETIME;
            bind.buffer = &column.time;
        } else {
            // With no buffer and a buffer_length of 0, the fetch only reports length and NULL;
            // fetchText reads the value afterwards.
            bind.buffer_type = MYSQL_TYPE_STRING;   // no buffer: read by fetchText
        }
    }

    TRecord readRow()
    {
        TRecord record;
        record.reserve(columns.size());
        for (size_t i = 0; i < columns.size(); ++i)
            record.push_back(columns[i].isNull ? QVariant() : valueOf(static_cast<unsigned int>(i)));
        return record;
    }

    QVariant valueOf(unsigned int index)
    {
        const Column& column = columns[index];
        const TFieldType type = fields[index].DataType;
        switch (binds[index].buffer_type) {
        case MYSQL_TYPE_LONGLONG:
            // Every column that FieldTypeOf maps to ftInteger (tiny, short, 24-bit, year, signed
            // 32-bit) has values within int, so this cast keeps them.
            return type == ftInteger ? QVariant(static_cast<int>(column.integer))
                                     : QVariant(static_cast<qint64>(column.integer));
        case MYSQL_TYPE_DOUBLE: return column.real;
        case MYSQL_TYPE_DATETIME: return MySQLColumns::FromTime(column.time);
        default:
            const QByteArray text = fetchText(index);
            return MySQLColumns::FromText(type, text.constData(), static_cast<unsigned long>(text.size()));
        }
    }

    QByteArray fetchText(unsigned int index)
    {
        // length is the value's full length as reported by the fetch; an empty value needs no
        // further fetch.
        QByteArray text(static_cast<qsizetype>(columns[index].length), Qt::Uninitialized);
        if (text.isEmpty())
            return text;
        unsigned long length = 0;
        MYSQL_BIND bind{};
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = text.data();
        bind.buffer_length = static_cast<unsigned long>(text.size());
        bind.length = &length;
        // Offset 0 and a buffer of the full length read the whole value in one call.
        if (mysql_stmt_fetch_column(statement, &bind, index, 0) != 0)
            raise(statement);
        return text;
    }

    MYSQL_STMT* statement;
    QList<TFieldDef> fields;
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> binds;
};

// A CALL ends with a status result besides its result sets.
bool drainFurtherResults(MYSQL_STMT* statement)
{
    bool furtherResultSet = false;
    while (mysql_stmt_more_results(statement)) {
        // A result above 0 is an error, 0 means another result is ready, and -1 means no more.
        if (mysql_stmt_next_result(statement) > 0)
            raise(statement);
        // Only results with columns are result sets; each is stored and freed at once to discard
        // it.
        if (mysql_stmt_field_count(statement) > 0) {
            furtherResultSet = true;
            mysql_stmt_store_result(statement);
            mysql_stmt_free_result(statement);
        }
    }
    return furtherResultSet;
}

}

StatementResult RunPrepared(TFDConnection& connection, const QString& sql,
                            const std::vector<const TFDParam*>& parameters)
{
    MYSQL* mysql = connection.Handle();
    // The cancel scope is held until RunPrepared returns.
    const TThread::InterruptScope cancel = connection.CancelOnStop();
    const StatementPtr statement(mysql_stmt_init(mysql));
    if (!statement)
        connection.RaiseLastError();
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(statement.get(), text.constData(), static_cast<unsigned long>(text.size())) != 0)
        raise(statement.get());
    // sqlChanged turns every :name into one "?", so a larger count means the text holds "?" of its
    // own.
    if (mysql_stmt_param_count(statement.get()) != parameters.size())
        throw EFDException(QStringLiteral("The statement holds \"?\" placeholders besides its :name parameters"));

    // binding stays alive through mysql_stmt_execute, which reads the buffers it points to.
    ParameterBinding binding(parameters);
    if (mysql_stmt_bind_param(statement.get(), binding.Binds()) || mysql_stmt_execute(statement.get()) != 0)
        raise(statement.get());

    StatementResult result;
    // A statement without a result set has no metadata, and the deleter is skipped for a null
    // pointer.
    const ResultPtr metadata(mysql_stmt_result_metadata(statement.get()), mysql_free_result);
    if (metadata) {
        result = ResultReader(statement.get(), metadata.get()).ReadAll();
    } else {
        // Missing metadata with an error number set means failure rather than a statement without
        // rows.
        if (mysql_stmt_errno(statement.get()) != 0)
            raise(statement.get());
        result.rowsAffected = static_cast<qint64>(mysql_stmt_affected_rows(statement.get()));
    }
    // Draining also consumes the status result that ends a CALL, so only an extra result set
    // raises.
    if (drainFurtherResults(statement.get()))
        throw EFDException(QStringLiteral("The statement returned more than one result set"));
    return result;
}

}
