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
// Writing back: the fetched rows are read-only unless UpdateOptions names
// the table they come from and its key fields. Then records may be edited,
// appended and deleted, and each Post or Delete first runs the statement
// that does the same to the table on the query's connection: an INSERT of
// the fields that hold a value, an UPDATE of the fields that changed, or a
// DELETE; the row is found by the key fields' values as fetched. An UPDATE
// or DELETE that does not hit exactly one row raises EFDException "Update
// command updated [n] instead of [1] record.". A refused statement leaves the
// data set as it was before the Post or Delete (still editing after a
// refused Post).
//
// Changing the text closes the query and makes the parameters anew (with no
// values). Errors: EFDDBEngineException from the server or client library;
// EFDException for an unknown parameter name, a parameter with neither type
// nor value, Open of a statement without a result set, and a statement that
// returns more than one result.
struct TFDUpdateOptions {
    // "schema.table" or "table"; empty: the query is read-only.
    QString UpdateTableName;
    // ";"-separated names of the fields that identify a row.
    QString KeyFields;
};

class TFDQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TFDQuery(QObject* parent = nullptr);

    TFDConnection* Connection = nullptr;
    StringLines SQL;
    TFDUpdateOptions UpdateOptions;

    bool CanModify() const override;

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
    void ApplyRecordChange(const TRecord* before, const TRecord* after) override;

private:
    StatementResult run();
    void sqlChanged();

    QString statement;         // the text with "?" for each parameter marker
    QStringList markerNames;   // the parameter of each "?", in order
    std::vector<TFDParam> params;
    qint64 rowsAffected = -1;
};
