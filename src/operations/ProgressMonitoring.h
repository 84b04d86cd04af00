#pragma once

#include "operations/WindowLink.h"
#include "platform/Thread.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// The root command that runs the progress script on a mydumper dump folder,
// one value a second; only a script of root's own is run.
QString ProgressScriptCommand(const QString& clientId, const QString& dumpFolder);

// One piece of the script's output as a whole percentage: trimmed on the
// right, converted with the decimal separator of `locale` (no group
// separators), then its floor. Raises EConvertError when the piece is not
// one number.
int ProgressPercentage(const QString& piece, const QLocale& locale = QLocale::system());

// What a restore and the monitor that follows its load share: the restore
// says when its load command has returned, the monitor when it has ended.
class LoadWatch {
public:
    void EndLoad();
    bool LoadEnded() const;
    void EndMonitor();
    // Waits until the monitor has ended or `bound` has passed; true when it
    // has ended.
    bool WaitForMonitor(std::chrono::milliseconds bound);

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool loadEnded = false;
    bool monitorEnded = false;
};

// A thread that follows the load (myloader) of one restore with the
// installed progress script and hands on each percentage it prints. It runs
// the script as root over an SSH connection of its own and reads its
// standard output piece by piece: each piece that is one number becomes a
// whole percentage (ProgressPercentage) for Report, any other text goes to
// ConversionError. It ends when the script's output ends (after the final
// "100") and frees itself.
//
// What it shows are readings only, never the restore's outcome (Reading),
// and none is shown once the load command has returned. The restore shows
// its outcome itself.
//
// The script looks for the load process once, when it starts. Should it
// start before the load has (the monitor is started just before the load
// command is sent), it is run again a moment later, for as long as the
// load has not ended and at most for a bounded time.
class TProgressMonitor : public TThread {
protected:
    TProgressMonitor(const QString& backupFile, const QString& host, const QString& sshUser, const QString& sshPassword,
                     std::shared_ptr<LoadWatch> watch, bool CreateSuspended);

    void Execute() final;

    // On the monitor's thread; each hands over to the GUI thread itself.
    virtual void Report(int value) = 0;
    virtual void ConversionError(const QString& message) = 0;

    // Whether the restore's load command has returned (any thread).
    bool LoadEnded() const;
    // A percentage as shown: between 0 and 99. The script's "100" says only
    // that the load process has gone, and its readings may pass 100 before
    // that.
    static int Reading(int value);

    // The dump folder being loaded.
    const QString backupFile;
    const QString host;
    const QString sshUser;
    const QString sshPassword;

private:
    void RunScript();

    const std::shared_ptr<LoadWatch> watch;
};

// The monitor of a single restore: moves the main window's progress bar and
// adds a line to its hidden memo for every piece that is not a number.
class TProgressMonitoring final : public TProgressMonitor {
public:
    TProgressMonitoring(const QString& backupFile, const QString& host, const QString& sshUser,
                        const QString& sshPassword, std::shared_ptr<LoadWatch> watch, bool CreateSuspended);

    // Sets the main window's progress bar, on the GUI thread, while the load
    // runs.
    void UpdateMemo(int value);

protected:
    void Report(int value) override;
    void ConversionError(const QString& message) override;
};

class TBatchRestore;

// The monitor of one archive of a batch restore: writes the percentages into
// the archive's row of the batch window while that window lives, and drops
// pieces that are not a number. The batch worker writes the outcome itself.
class TProgressMonitoring2 final : public TProgressMonitor {
public:
    TProgressMonitoring2(int rowKey, const QString& backupFile, const QString& host, const QString& sshUser,
                         const QString& sshPassword, const WindowLink<TBatchRestore>& window,
                         std::shared_ptr<LoadWatch> watch, bool CreateSuspended);

    // Writes value into the row with key rowKey, on the GUI thread, while
    // the window lives and the load runs.
    void UpdateMemo(int rowKey, int value);

protected:
    void Report(int value) override;
    void ConversionError(const QString& message) override;

private:
    const int rowKey;
    const WindowLink<TBatchRestore> window;
};
