#pragma once

#include "operations/SqlWorker.h"

// TRUNCATE TABLE of acct, trx_ledger and geo_zone of the database, in this
// order.
QStringList TruncateStatements(const QString& dbName);

// Empties the three ledger tables of one lending database.
class TTruncateDB final : public TSqlWorker {
public:
    TTruncateDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
                const QString& sshUser, const QString& sshPassword, bool CreateSuspended);
};
