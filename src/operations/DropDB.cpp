/*
 * Drops one database through the SQL worker with a single statement, carrying the status, success
 * and failure texts given here.
 */
#include "operations/DropDB.h"

#include "db/SqlQuote.h"

QStringList DropStatements(const QString& dbName)
{
    // IF EXISTS makes a missing database no failure.
    return {"DROP DATABASE IF EXISTS " + QuoteIdentifier(dbName)};
}

TDropDB::TDropDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
                 const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TSqlWorker("Dropping database", dbName, DropStatements(dbName), "Database successfully dropped!",
                 "Drop failed:\n", host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended)
{
    AfterConstruction();
}
