#pragma once

#include "operations/WorkerFrame.h"

#include <QStringList>

// The frame of the workers that run SQL statements on one database with the
// mysql client on the server, as root commands, one statement per command:
// the drop and truncate workers. They stop at the first statement the server
// refuses and then show the failure text followed by its error output,
// otherwise the success text, in a message box whose first line also goes
// into the main window's status label. Either way the lending list is
// reloaded. They write no activity-log entry: the main window does that
// before it starts them, once the worker holds its database.
class TSqlWorker : public TOperationWorker {
protected:
    TSqlWorker(const QString& title, const QString& dbName, const QStringList& statements, const QString& successText,
               const QString& failureText, const QString& host, const QString& dbUser, const QString& dbPassword,
               const QString& sshUser, const QString& sshPassword, bool CreateSuspended);

    void Work(SSHClient& client) override;

    const QString dbName;

private:
    const QStringList statements;
    const QString successText;
    const QString failureText;
};
