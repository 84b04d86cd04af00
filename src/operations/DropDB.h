#pragma once

#include "operations/SqlWorker.h"

// DROP DATABASE IF EXISTS of the database, its name quoted as an identifier.
QStringList DropStatements(const QString& dbName);

// Removes one lending database from the server.
class TDropDB final : public TSqlWorker {
public:
    TDropDB(const QString& dbName, const QString& host, const QString& dbUser, const QString& dbPassword,
            const QString& sshUser, const QString& sshPassword, bool CreateSuspended);
};
