/*
 * Counts running operations in an atomic counter and keeps, under one mutex, a table of holds per
 * database name. A hold is taken in DatabaseHold's constructor and given back in its destructor
 * only when it was taken, so a refused hold never changes the table.
 */
#include "common/RunningOperations.h"

#include "gui/Dialogs.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int> running{0};

// The holds on one database: readers share it, a changing job has it alone.
struct Holders {
    int readers = 0;
    bool changing = false;
};

std::mutex heldMutex;
QHash<QString, Holders> heldDatabases;   // guarded by heldMutex

bool TakeDatabase(const QString& dbName, DatabaseHold::Use use)
{
    const std::lock_guard lock(heldMutex);
    // A name not yet held gets an empty entry, which no use refuses.
    Holders& holders = heldDatabases[dbName];
    // A changing hold refuses every other hold, and a changing request is refused while any reader
    // is in; for example, with two readers in, a changer gets false.
    if (holders.changing || (use == DatabaseHold::Use::Changing && holders.readers > 0))
        return false;
    if (use == DatabaseHold::Use::Changing)
        holders.changing = true;
    else
        ++holders.readers;
    return true;
}

void LetGoOfDatabase(const QString& dbName, DatabaseHold::Use use)
{
    const std::lock_guard lock(heldMutex);
    Holders& holders = heldDatabases[dbName];
    if (use == DatabaseHold::Use::Changing)
        holders.changing = false;
    else
        --holders.readers;
    // An entry whose holds drop to none is removed, so the table lists only held databases.
    if (!holders.changing && holders.readers == 0)
        heldDatabases.remove(dbName);
}

}

RunningOperation::RunningOperation()
{
    ++running;
}

RunningOperation::~RunningOperation()
{
    --running;
}

int RunningOperation::Count()
{
    return running;
}

bool MayStopRunningOperations()
{
    return RunningOperation::Count() == 0
           || MessageDlg(QStringLiteral("An operation is still running. Close anyway?"), mtConfirmation, mbYesNo, 0)
                  == mrYes;
}

DatabaseHold::DatabaseHold(const QString& dbName, Use use) : dbName(dbName), use(use), held(TakeDatabase(dbName, use))
{
}

DatabaseHold::~DatabaseHold()
{
    if (held)
        LetGoOfDatabase(dbName, use);
}

QString DatabaseBusyText(const QString& dbName)
{
    return "A job on the database " + dbName + " is still running. Try again once it has ended.";
}
