/*
 * Runs a statement through the text protocol. The whole result is stored on the client, each row
 * is converted through MySQLColumns using the field types chosen from the result metadata, and any
 * further results are drained afterwards. A second result set raises EFDException, and each result
 * set handle is freed by a unique_ptr.
 */
#include "db/MySQLStatement.h"

#include "db/FDConnection.h"
#include "db/FDExceptions.h"
#include "db/MySQLColumns.h"

#include <memory>

namespace MySQLStatement {

namespace {

using ResultPtr = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

TRecord readRow(MYSQL_ROW row, const unsigned long* lengths, const QList<TFieldDef>& fields)
{
    TRecord record;
    record.reserve(static_cast<size_t>(fields.size()));
    for (qsizetype i = 0; i < fields.size(); ++i)
        record.push_back(row[i] ? MySQLColumns::FromText(fields[i].DataType, row[i], lengths[i]) : QVariant());
    return record;
}

// Reads the results after the first (a CALL ends with a status result) and
// tells whether another result set was among them.
bool drainFurtherResults(TFDConnection& connection, MYSQL* mysql)
{
    bool furtherResultSet = false;
    while (mysql_more_results(mysql)) {
        if (mysql_next_result(mysql) > 0)
            connection.RaiseLastError();
        // Each extra result is freed when the iteration ends; a null one is a result without rows,
        // such as a CALL's status.
        const ResultPtr extra(mysql_store_result(mysql), mysql_free_result);
        furtherResultSet = furtherResultSet || extra != nullptr;
    }
    return furtherResultSet;
}

}

StatementResult RunText(TFDConnection& connection, const QString& sql)
{
    MYSQL* mysql = connection.Handle();
    const TThread::InterruptScope cancel = connection.CancelOnStop();
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(mysql, text.constData(), static_cast<unsigned long>(text.size())) != 0)
        connection.RaiseLastError();

    StatementResult result;
    // A null return means either no result set or a failure; mysql_field_count tells the two apart
    // below.
    const ResultPtr rows(mysql_store_result(mysql), mysql_free_result);
    if (rows) {
        result.hasResultSet = true;
        result.fields = MySQLColumns::FieldDefs(rows.get());
        while (MYSQL_ROW row = mysql_fetch_row(rows.get()))
            result.records.push_back(readRow(row, mysql_fetch_lengths(rows.get()), result.fields));
        // With a result set, rowsAffected holds its row count, which the header documents.
        result.rowsAffected = static_cast<qint64>(mysql_num_rows(rows.get()));
    } else {
        if (mysql_field_count(mysql) != 0)
            connection.RaiseLastError();
        result.rowsAffected = static_cast<qint64>(mysql_affected_rows(mysql));
    }
    if (drainFurtherResults(connection, mysql))
        throw EFDException(QStringLiteral("The statement returned more than one result set"));
    return result;
}

}
