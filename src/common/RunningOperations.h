#pragma once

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
