/*
 * Records when a database was restored, dropped or truncated. Each subclass's Log names one date
 * column and calls Stamp. Stamp builds a single insert-or-update statement on the shared query and
 * binds the database and branch names. It then sets the named column's parameter to the local
 * time, clears the other two and executes the statement.
 */
#include "operations/ActivityLog.h"

#include "db/FDQuery.h"
#include "platform/DateTimeFormat.h"

#include <QDateTime>
#include <QStringList>

namespace {

// The three date parameters, bound in this order. They are also the only column names that Stamp
// splices into its SQL.
const QStringList DateColumns = {QStringLiteral("restored"), QStringLiteral("dropped"), QStringLiteral("truncated")};

}

ActivityLogger::ActivityLogger(const QString& dbName, const QString& branchName, TFDQuery* query)
    : dbName(dbName), branchName(branchName), query(query)
{
}

void ActivityLogger::Stamp(const QString& column)
{
    // column is one of DateColumns, never user input. A new row gets NULL in
    // the other two date columns; an existing one changes in column alone.
    query->SQL.SetText("INSERT INTO Redurero.logdata (dbname, bname, restored, dropped, truncated) VALUES (:dbName, "
                       ":branchName, :restored, :dropped, :truncated) ON DUPLICATE KEY UPDATE "
                       + column + " = VALUES(" + column + ")");
    query->ParamByName("dbName").SetAsString(dbName);
    query->ParamByName("branchName").SetAsString(branchName);
    const QDateTime now = LocalNow();
    for (const QString& date : DateColumns) {
        TFDParam& param = query->ParamByName(date);
        // Every date parameter is given the date-time type, including the two that are cleared to
        // NULL.
        param.SetDataType(ftDateTime);
        if (date == column)
            param.SetAsDateTime(now);
        else
            param.Clear();
    }
    query->ExecSQL();
}

void RestoredLogger::Log()
{
    Stamp("restored");
}

void DroppedLogger::Log()
{
    Stamp("dropped");
}

void TruncatedLogger::Log()
{
    Stamp("truncated");
}
