#pragma once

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
    // The current time into column ("restored", "dropped" or "truncated"),
    // in one statement, so that two loggers stamping a database that has no
    // row yet cannot both try to insert it.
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
