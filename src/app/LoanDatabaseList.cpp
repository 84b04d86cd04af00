/*
 * Builds the lending list. The databases are listed with SHOW DATABASES, then for each one a
 * SELECT reads its first branch and its newest ledger entry of one transaction code, and the
 * result goes into a client data set of five string fields. FillLoanDatabaseRows first tries one
 * UNION ALL of all the per-database selects. If anything in that path throws, it runs them one by
 * one, where a failing database gets a placeholder row instead of ending the load. Both paths
 * commit on the connection the caller put in a transaction.
 */
#include "app/LoanDatabaseList.h"

#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "db/SqlQuote.h"

namespace {

const QString DatabaseListStatement = QStringLiteral("SHOW DATABASES LIKE 'zorvsoftdb%'");

// The row statement without its closing ";".
QString rowSelect(const QString& databaseName)
{
    // The name enters the SQL in two forms: quoted as an identifier where it qualifies trx_ledger
    // and branch, and escaped as a literal where it is returned as database_name.
    const QString schema = QuoteIdentifier(databaseName);
    // The three subqueries repeat one lookup of the newest matching ledger row (highest id). Each
    // falls back to '' or, for color, to 'clRed' when no row matches, so a database without such
    // entries shows red. color is 'clGreen' when that row's trx_date is within three days of the
    // server's NOW(): two days old is green, four days old is red.
    return "SELECT description AS branch_name, '" + EscapeLiteral(databaseName)
           + "' AS database_name, IFNULL((SELECT IFNULL(trx_ref,'')         FROM " + schema
           + ".trx_ledger WHERE trx_code_id = '31000032'         ORDER BY id DESC LIMIT 1),'') AS latestEntry,"
             " IFNULL((SELECT IFNULL(encode_date,'')         FROM "
           + schema
           + ".trx_ledger WHERE trx_code_id = '31000032'         ORDER BY id DESC LIMIT 1),'') AS dateEntry,"
             " IFNULL((SELECT IF(trx_date >= NOW() - INTERVAL 3 DAY,'clGreen','clRed')         FROM "
           + schema
           + ".trx_ledger WHERE trx_code_id = '31000032'         ORDER BY id DESC LIMIT 1),'clRed') AS color FROM "
           + schema + ".branch ORDER BY id ASC LIMIT 1";
}

QStringList listDatabases(TFDQuery& databases)
{
    databases.SQL.SetText(DatabaseListStatement);
    databases.Open();
    QStringList names;
    // Column 0 of the SHOW DATABASES result is the database name.
    for (databases.First(); !databases.Eof(); databases.Next())
        names << databases.Fields(0).AsString();
    return names;
}

void appendRow(TClientDataSet& rows, const QStringList& values)
{
    static const char* const fields[] = {"branch_name", "database_name", "latestEntry", "dateEntry", "color"};
    rows.Append();
    // values must hold at least five strings in the order of fields; resultRow and the placeholder
    // row both give exactly five.
    for (int i = 0; i < 5; ++i)
        rows.FieldByName(fields[i]).SetAsString(values[i]);
    rows.Post();
}

QStringList resultRow(TFDQuery& statement, const QString& databaseName)
{
    return {statement.FieldByName("branch_name").AsString(), databaseName,
            statement.FieldByName("latestEntry").AsString(), statement.FieldByName("dateEntry").AsString(),
            statement.FieldByName("color").AsString()};
}

void fillCombined(TFDConnection& connection, TFDQuery& databases, TFDQuery& statement, TClientDataSet& rows)
{
    const QStringList names = listDatabases(databases);
    if (!names.isEmpty()) {
        statement.SQL.SetText(CombinedLoanStatement(names));
        statement.Open();
        // Each result row carries its own database_name, so rows are never matched to names by
        // position.
        for (statement.First(); !statement.Eof(); statement.Next())
            appendRow(rows, resultRow(statement, statement.FieldByName("database_name").AsString()));
    }
    // No rollback here: an exception propagates to FillLoanDatabaseRows, which retries database by
    // database in the same transaction.
    connection.Commit();
}

void addDatabaseRow(TFDQuery& statement, TClientDataSet& rows, const QString& name)
{
    statement.SQL.SetText(LoanRowStatement(name));
    try {
        statement.Open();
        if (!statement.IsEmpty())
            appendRow(rows, resultRow(statement, name));
    } catch (const Exception&) {
        // A failure inside appendRow can leave the data set in insert or edit state. Cancelling
        // first keeps that half-filled row out of the data set before the placeholder is appended.
        if (rows.State() != dsBrowse)
            rows.Cancel();
        // The placeholder keeps a failing database listed, under its name followed by " -
        // Corrupted".
        appendRow(rows, {name + " - Corrupted", name, "N/A", "N/A", "N/A"});
    }
}

void fillPerDatabase(TFDConnection& connection, TFDQuery& databases, TFDQuery& statement, TClientDataSet& rows)
{
    if (rows.State() != dsBrowse)
        rows.Cancel();
    // Emptying the data set first removes rows that a failed combined attempt appended before it
    // threw, so no database is listed twice.
    rows.EmptyDataSet();
    try {
        for (const QString& name : listDatabases(databases))
            addDatabaseRow(statement, rows, name);
        connection.Commit();
    } catch (...) {
        // Only errors that addDatabaseRow does not absorb, such as the listing or the commit
        // failing, reach this point; the transaction is rolled back and the error passes on.
        connection.Rollback();
        throw;
    }
}

}

void DefineLoanDatabaseRows(TClientDataSet& rows)
{
    // Clearing the definitions first lets a repeated call avoid adding the fields twice.
    rows.FieldDefs.Clear();
    rows.FieldDefs.Add("branch_name", ftString, 255);
    rows.FieldDefs.Add("database_name", ftString, 255);
    rows.FieldDefs.Add("latestEntry", ftString, 25);
    rows.FieldDefs.Add("dateEntry", ftString, 25);
    rows.FieldDefs.Add("color", ftString, 10);
    rows.CreateDataSet();
}

QString LoanRowStatement(const QString& databaseName)
{
    // The combined statement wraps the same select in parentheses without a semicolon; only the
    // single statement gets it.
    return rowSelect(databaseName) + ';';
}

QString CombinedLoanStatement(const QStringList& databaseNames)
{
    QStringList selects;
    for (const QString& name : databaseNames)
        selects << '(' + rowSelect(name) + ')';
    // Two names a and b give "(select of a) UNION ALL (select of b)"; an empty list gives an empty
    // string, which fillCombined never sends.
    return selects.join(" UNION ALL ");
}

void FillLoanDatabaseRows(TFDConnection& connection, TFDQuery& databases, TFDQuery& statement, TClientDataSet& rows,
                          bool perDatabaseOnly)
{
    // Every exception is swallowed here, including one from fillCombined's commit, and control
    // falls through to the per-database path.
    if (!perDatabaseOnly) {
        try {
            fillCombined(connection, databases, statement, rows);
            return;
        } catch (...) {
            // Any failure of the combined statement: build the list database
            // by database, so a broken one is still listed.
        }
    }
    fillPerDatabase(connection, databases, statement, rows);
}
