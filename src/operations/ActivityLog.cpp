#include "operations/ActivityLog.h"

#include "db/FDQuery.h"
#include "platform/DateTimeFormat.h"

namespace {

// No date: the column stays NULL.
const QDateTime ZeroDate;

void SetDate(TFDParam& param, const QDateTime& date)
{
    param.SetDataType(ftDateTime);
    if (date == ZeroDate)
        param.Clear();
    else
        param.SetAsDateTime(date);
}

}

ActivityLogger::ActivityLogger(const QString& dbName, const QString& branchName, TFDQuery* query)
    : dbName(dbName), branchName(branchName), query(query)
{
}

bool ActivityLogger::RecordExists()
{
    query->SQL.SetText("SELECT COUNT(*) FROM Redurero.logdata WHERE dbname = :dbName");
    query->ParamByName("dbName").SetAsString(dbName);
    query->Open();
    const int count = query->Fields(0).AsInteger();
    query->Close();
    return count > 0;
}

void ActivityLogger::UpdateDate(const QString& column, const QDateTime& date)
{
    // column is one of the three fixed names below, never user input.
    query->SQL.SetText("UPDATE Redurero.logdata SET " + column + " = :date WHERE dbname = :dbName");
    SetDate(query->ParamByName("date"), date);
    query->ParamByName("dbName").SetAsString(dbName);
    query->ExecSQL();
}

void ActivityLogger::InsertRecord(const QDateTime& restored, const QDateTime& dropped, const QDateTime& truncated)
{
    query->SQL.SetText("INSERT INTO Redurero.logdata (dbname, bname, restored, dropped, truncated) VALUES (:dbName, "
                       ":branchName, :restoredDate, :droppedDate, :truncatedDate)");
    query->ParamByName("dbName").SetAsString(dbName);
    query->ParamByName("branchName").SetAsString(branchName);
    SetDate(query->ParamByName("restoredDate"), restored);
    SetDate(query->ParamByName("droppedDate"), dropped);
    SetDate(query->ParamByName("truncatedDate"), truncated);
    query->ExecSQL();
}

void ActivityLogger::Stamp(const QString& column)
{
    const QDateTime now = LocalNow();
    if (RecordExists()) {
        UpdateDate(column, now);
        return;
    }
    const auto in = [&](const char* name) { return column == QLatin1String(name) ? now : ZeroDate; };
    InsertRecord(in("restored"), in("dropped"), in("truncated"));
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
