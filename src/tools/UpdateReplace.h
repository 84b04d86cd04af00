#pragma once

#include <QDateTime>
#include <QString>

// Replacing the running program by a downloaded one: a small sh script that
// waits for the program's process to end, moves the old program aside,
// makes the new one executable and starts it. When the new one has not
// ended with a failure after a few seconds the old one is deleted;
// otherwise it is put back and started again. Then the script deletes
// itself (and its folder).

struct ReplacementPlan {
    // The program that is replaced, and the process that runs it.
    QString programPath;
    qint64 processId = 0;
    // The downloaded program, started where it was saved.
    QString newProgramPath;
};

// How long the new program must run (or end without a failure) to count as
// started.
inline constexpr int StartCheckSeconds = 3;

// Where the old program waits while the new one starts: beside itself.
QString AsidePath(const QString& programPath);

// "update_" + stamp ("yyyymmdd_hhnnss" of `now`) + ".sh".
QString ReplacementScriptName(const QDateTime& now);

// The script's text; scriptPath is where it lies, so it can remove itself
// and its folder.
QByteArray ReplacementScriptText(const ReplacementPlan& plan, const QString& scriptPath);

// Writes the script into a folder of its own (mode 0700) made under the
// temporary folder; returns the script's path, empty when it could not be
// written (then nothing is left behind).
QString WriteReplacementScript(const ReplacementPlan& plan, const QDateTime& now);

// Starts the script with /bin/sh, detached from this process; false when it
// could not be started.
bool StartReplacementScript(const QString& scriptPath);

// Removes a written script and its folder (after a failed start).
void RemoveReplacementScript(const QString& scriptPath);
