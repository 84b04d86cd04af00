#pragma once

#include <QString>

// The database operations that run: each counts itself from its creation
// until it ends. The main window and the update window both end the
// program, which stops them, so both ask first through the one question
// below.

// Held by an operation for its lifetime. Thread-safe.
class RunningOperation {
public:
    RunningOperation();
    ~RunningOperation();
    RunningOperation(const RunningOperation&) = delete;
    RunningOperation& operator=(const RunningOperation&) = delete;

    // How many operations run now.
    static int Count();
};

// On the GUI thread, before the program ends: true when no operation runs,
// or when the user, asked whether to close anyway, answers Yes.
bool MayStopRunningOperations();

// A job's hold on the database it works on. A job that replaces, drops or
// empties a database would lose or mix its data, or spoil a dump of it, if
// another job worked on it meanwhile: it holds the database alone. Jobs that
// only read it (backups) share it with one another. Jobs on different
// databases run side by side. Names compare exactly, as the server's do.
// Thread-safe.
class DatabaseHold {
public:
    enum class Use { Reading, Changing };

    // Holds dbName unless a hold that the use cannot share has it.
    DatabaseHold(const QString& dbName, Use use);
    // Lets go of the database, if held.
    ~DatabaseHold();
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;

    bool Held() const { return held; }
    const QString& DatabaseName() const { return dbName; }

private:
    const QString dbName;
    const Use use;
    const bool held;
};

// What a job is told when another job holds its database.
QString DatabaseBusyText(const QString& dbName);
