#pragma once

#include "platform/DataSet.h"

#include <QList>
#include <QString>

#include <vector>

class TFDConnection;
class TFDParam;

// What one statement gave back: a whole result set, or the rows it changed.
struct StatementResult {
    bool hasResultSet = false;
    QList<TFieldDef> fields;
    std::vector<TRecord> records;
    qint64 rowsAffected = 0;   // with a result set: its row count
};

// Running statements through the client library on a connection (opened on
// demand). Errors of the server or library raise EFDDBEngineException; a
// statement that gives more than one result set raises EFDException.
namespace MySQLStatement {

// The text protocol, for statements without parameters.
StatementResult RunText(TFDConnection& connection, const QString& sql);

// The prepared-statement protocol: one parameter per "?" of sql, in order.
StatementResult RunPrepared(TFDConnection& connection, const QString& sql,
                            const std::vector<const TFDParam*>& parameters);

}
