#pragma once

#include <QDateTime>
#include <QString>

class TFDQuery;

// The activity log: for each database, when it was last restored, dropped
// and truncated, in the table `logdata` of the schema `Redurero` on the
// server. Each logger stamps the PC's current local time into its own column
// for one database: it updates that column of the database's row when there
// is one, else inserts the row with the branch name and NULL in the other two
// date columns. It runs on the caller's thread, on the caller's query (not
// owned), and lets the data layer's exceptions through to the caller.
class ActivityLogger {
public:
    ActivityLogger(const QString& dbName, const QString& branchName, TFDQuery* query);
    virtual ~ActivityLogger() = default;

    virtual void Log() = 0;

protected:
    bool RecordExists();
    void UpdateDate(const QString& column, const QDateTime& date);
    // An invalid date leaves its column NULL.
    void InsertRecord(const QDateTime& restored, const QDateTime& dropped, const QDateTime& truncated);
    // The current time into column ("restored", "dropped" or "truncated").
    void Stamp(const QString& column);

    QString dbName;
    QString branchName;
    TFDQuery* query;
};

class RestoredLogger : public ActivityLogger {
public:
    using ActivityLogger::ActivityLogger;
    void Log() override;
};

class DroppedLogger : public ActivityLogger {
public:
    using ActivityLogger::ActivityLogger;
    void Log() override;
};

class TruncatedLogger : public ActivityLogger {
public:
    using ActivityLogger::ActivityLogger;
    void Log() override;
};
