#pragma once

#include <QString>
#include <QStringList>

class TClientDataSet;
class TFDConnection;
class TFDQuery;

// The rows of the lending list (LoanDatabaseRow): one per database whose
// name begins with "zorvsoftdb", with its first branch and its newest ledger
// entry of transaction code 31000032, green when at most three days old.

// The five fields, in order, with their widths.
void DefineLoanDatabaseRows(TClientDataSet& rows);

// The statement giving the row of one database (no row when its `branch`
// table is empty). The name is quoted as an identifier where it names the
// schema and as a string literal where it is a value.
QString LoanRowStatement(const QString& databaseName);

// One statement giving the rows of all the databases, in their order.
QString CombinedLoanStatement(const QStringList& databaseNames);

// Fills `rows` (already emptied) for the databases that `databases` lists,
// inside the caller's transaction: first with one combined statement; when
// that fails, database by database, where a database whose statement fails
// gets its row marked " - Corrupted" with "N/A" in the other fields.
// `perDatabaseOnly` skips the combined statement. Exceptions that the
// per-database path cannot absorb leave with the transaction rolled back.
void FillLoanDatabaseRows(TFDConnection& connection, TFDQuery& databases, TFDQuery& statement, TClientDataSet& rows,
                          bool perDatabaseOnly = false);
