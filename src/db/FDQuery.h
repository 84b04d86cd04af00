#pragma once

#include "db/StringLines.h"
#include "platform/DataSet.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class TFDConnection;
struct StatementResult;

// One ":name" parameter of a query's statement. Setting a value sets the data
// type too; Clear makes it NULL and keeps the data type, so a NULL can be
// sent once the type is known (SetDataType, or an earlier value).
class TFDParam {
public:
    explicit TFDParam(const QString& name);

    const QString& Name() const;
    TFieldType DataType() const;
    void SetDataType(TFieldType dataType);

    bool IsNull() const;
    // NULL as a null QVariant; else QString, int, qint64, double or QDateTime.
    const QVariant& Value() const;

    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    // Sent as the local date and time it holds (no time-zone conversion); an
    // invalid QDateTime is NULL.
    void SetAsDateTime(const QDateTime& value);
    void Clear();

private:
    void set(TFieldType dataType, const QVariant& value);

    QString name;
    TFieldType dataType = ftUnknown;
    QVariant value;
};

// A statement on a TFDConnection. Its text may hold ":name" parameters (names
// compare without case; a name may repeat; "::" is a plain colon); with any,
// it runs as a prepared statement with the parameters bound, without any as
// plain text (so statements the prepared protocol refuses run too).
//
// Open fetches the whole result into the data set, read-only: one field per
// column, named by the column (a repeated name gets "_1", "_2", ...), typed
// by the column: integers ftInteger or ftLargeint, floating-point and decimal
// numbers ftFloat, DATE/DATETIME/TIMESTAMP ftDateTime (a zero date reads as
// NULL), everything else ftString; NULL stays NULL. ExecSQL runs the
// statement and drops any result. Both open the connection when it is closed.
//
// Changing the text closes the query and makes the parameters anew (with no
// values). Errors: EFDDBEngineException from the server or client library;
// EFDException for an unknown parameter name, a parameter with neither type
// nor value, Open of a statement without a result set, and a statement that
// returns more than one result.
class TFDQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TFDQuery(QObject* parent = nullptr);

    TFDConnection* Connection = nullptr;
    StringLines SQL;

    int ParamCount() const;
    TFDParam& Params(int index);
    TFDParam* FindParam(const QString& name);
    TFDParam& ParamByName(const QString& name);

    void ExecSQL();
    // Rows changed by the last ExecSQL (for a statement with a result set:
    // its row count); -1 before the first.
    qint64 RowsAffected() const;

protected:
    void InternalOpen() override;
    bool CanModify() const override;

private:
    StatementResult run();
    void sqlChanged();

    QString statement;         // the text with "?" for each parameter marker
    QStringList markerNames;   // the parameter of each "?", in order
    std::vector<TFDParam> params;
    qint64 rowsAffected = -1;
};
