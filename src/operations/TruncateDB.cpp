/*
 * Builds the truncate worker: one TRUNCATE statement for each ledger table, handed to the SQL
 * worker frame together with its title and its outcome texts.
 */
#include "operations/TruncateDB.h"

#include "db/SqlQuote.h"

QStringList TruncateStatements(const QString& dbName)
{
    QStringList statements;
    // The database name and the table name each go through QuoteIdentifier and are then joined
    // with a dot.
    for (const char* table : {"acct", "trx_ledger", "geo_zone"})
        statements << "TRUNCATE TABLE " + QuoteIdentifier(dbName) + "." + QuoteIdentifier(table);
    return statements;
}

TTruncateDB::TTruncateDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
                         const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TSqlWorker("Truncating database", dbName, TruncateStatements(dbName), "Database successfully truncated!",
                 "Truncate failed:\n", host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended)
{
    AfterConstruction();
}
