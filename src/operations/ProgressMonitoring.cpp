/*
 * Follows a restore's load by running the progress script over SSH and turning each printed piece
 * into a whole percentage for the single-restore or batch-restore display. Execute runs RunScript
 * on the monitor's own thread, which calls the virtual Report for each number and ConversionError
 * for any other text; each subclass hands these to the GUI thread. LoadWatch is shared with the
 * restore: EndLoad stops retries and further readings, and Execute calls EndMonitor on leaving so
 * WaitForMonitor can return.
 */
#include "operations/ProgressMonitoring.h"

#include "common/MainWindowLink.h"
#include "common/ProgressScriptInstall.h"
#include "gui/Dialogs.h"
#include "operations/WorkerFrame.h"
#include "operations/frm_BatchRestore.h"
#include "platform/Exception.h"
#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

namespace {

// What the script prints when no load process is running (yet).
const QString NoProcessText = QStringLiteral("No restore process found.");
// How long the script is run again while it finds no load process.
constexpr std::chrono::seconds RetryBound{30};
constexpr std::chrono::milliseconds RetryPause{200};

// Drops every trailing character with a code of 32 or below, spaces, line feeds and other control
// characters alike: "42.7\r\n" becomes "42.7".
QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].unicode() <= 32)
        --end;
    return text.left(end);
}

}

QString ProgressScriptCommand(const QString& clientId, const QString& dumpFolder)
{
    return ProgressScriptRunCommand(clientId, ShellQuote("--backup_file=" + dumpFolder)
                                                  + " --progress_interval=1 --backup_type=mydumper");
}

int ProgressPercentage(const QString& piece, const QLocale& locale)
{
    const QString text = TrimRight(piece);
    QLocale numbers(locale);
    numbers.setNumberOptions(QLocale::RejectGroupSeparator);
    bool converted = false;
    // Floor, not rounding: "42.9" gives 42, and with a German locale "12,5" gives 12; an English
    // "1,234" fails rather than reading as 1234.
    const double value = std::floor(numbers.toDouble(text, &converted));
    // The range test comes before the cast, because casting a non-finite or out-of-range double to
    // int is undefined; "1e20" raises instead.
    if (!converted || !std::isfinite(value) || value < INT_MIN || value > INT_MAX)
        throw EConvertError("'" + text + "' is not a valid floating point value");
    return static_cast<int>(value);
}

void LoadWatch::EndLoad()
{
    std::lock_guard lock(mutex);
    loadEnded = true;
    changed.notify_all();
}

bool LoadWatch::LoadEnded() const
{
    std::lock_guard lock(mutex);
    return loadEnded;
}

void LoadWatch::EndMonitor()
{
    std::lock_guard lock(mutex);
    monitorEnded = true;
    changed.notify_all();
}

// The predicate guards against spurious wake-ups, and wait_for returns its final value, so a
// monitor that ended just as the bound passed counts as ended.
bool LoadWatch::WaitForMonitor(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, bound, [this] { return monitorEnded; });
}

TProgressMonitor::TProgressMonitor(const QString& backupFile, const QString& host, const QString& sshUser,
                                   const QString& sshPassword, std::shared_ptr<LoadWatch> watch, bool CreateSuspended)
    : TThread(CreateSuspended), backupFile(backupFile), host(host), sshUser(sshUser), sshPassword(sshPassword),
      watch(std::move(watch))
{
    // The thread frees itself once Execute returns, so whoever starts it keeps no pointer.
    FreeOnTerminate = true;
}

// For example 105 becomes 99 and -3 becomes 0.
int TProgressMonitor::Reading(int value)
{
    // Only a restore that succeeded shows 100.
    return std::clamp(value, 0, 99);
}

bool TProgressMonitor::LoadEnded() const
{
    return watch && watch->LoadEnded();
}

void TProgressMonitor::Execute()
{
    // The guard signals the end also when RunScript leaves by an exception.
    const auto ended = qScopeGuard([this] {
        if (watch)
            watch->EndMonitor();
    });
    RunScript();
}

void TProgressMonitor::RunScript()
{
    SSHClient client(host, RemoteSSHPort, sshUser, sshPassword);
    if (!client.Connect()) {
        // A failed connection is reported only when the thread was not asked to stop.
        if (!Terminated())
            ShowMessage(ConnectionErrorText);
        return;
    }
    // The client id names the script that the main window installed.
    QString clientId;
    bool windowThere = false;
    // The main window is asked on the GUI thread; without one there is no client id and nobody to
    // report to.
    Synchronize([&] {
        if (MainWindowLink* window = MainWindow()) {
            clientId = window->ClientId();
            windowThere = true;
        }
    });
    if (!windowThere)
        return;
    const QString command = ProgressScriptCommand(clientId, backupFile);
    const auto giveUp = std::chrono::steady_clock::now() + RetryBound;
    for (;;) {
        bool valueSeen = false;
        bool noProcess = false;
        client.ExecuteRootCommand(command, [&](const QString& piece) {
            int value = 0;
            try {
                value = ProgressPercentage(piece);
            } catch (const EConvertError& e) {
                // The no-process text is not a number either, so it also reaches ConversionError;
                // the single restore adds a memo line on each run.
                noProcess = noProcess || piece.contains(NoProcessText);
                ConversionError(e.Message());
                return;
            }
            valueSeen = true;
            Report(value);
        });
        // It runs again only when no number came, the script found no process, and the thread is
        // wanted, the load still runs and the bound has not passed: a script started just before
        // myloader prints the no-process text and runs again 200 ms later.
        if (valueSeen || !noProcess || Terminated() || LoadEnded() || std::chrono::steady_clock::now() > giveUp)
            return;
        std::this_thread::sleep_for(RetryPause);
    }
}

TProgressMonitoring::TProgressMonitoring(const QString& backupFile, const QString& host, const QString& sshUser,
                                         const QString& sshPassword, std::shared_ptr<LoadWatch> watch,
                                         bool CreateSuspended)
    : TProgressMonitor(backupFile, host, sshUser, sshPassword, std::move(watch), CreateSuspended)
{
    AfterConstruction();
}

void TProgressMonitoring::UpdateMemo(int value)
{
    // Asked on the GUI thread, where the worker shows the outcome after the
    // load has returned: no reading lands on the bar after it.
    Synchronize([this, value] {
        if (MainWindowLink* window = MainWindow(); window != nullptr && !LoadEnded())
            window->SetRestoreProgress(value);
    });
}

void TProgressMonitoring::Report(int value)
{
    UpdateMemo(Reading(value));
}

void TProgressMonitoring::ConversionError(const QString& message)
{
    // Each piece that is not a number becomes one memo line with the converter's message.
    Synchronize([&message] {
        if (MainWindowLink* window = MainWindow())
            window->AddMemoLine("Error converting output to int: " + message);
    });
}

TProgressMonitoring2::TProgressMonitoring2(int rowKey, const QString& backupFile, const QString& host,
                                           const QString& sshUser, const QString& sshPassword,
                                           const WindowLink<TBatchRestore>& window, std::shared_ptr<LoadWatch> watch,
                                           bool CreateSuspended)
    : TProgressMonitor(backupFile, host, sshUser, sshPassword, std::move(watch), CreateSuspended), rowKey(rowKey),
      window(window)
{
    AfterConstruction();
}

void TProgressMonitoring2::UpdateMemo(int rowKey, int value)
{
    // Asked on the GUI thread, where the worker writes the outcome after the
    // load has returned: no reading lands on the row after it.
    window.Report([&](TBatchRestore& batch) {
        if (!LoadEnded())
            batch.UpdateBackupProgress(rowKey, value);
    });
}

void TProgressMonitoring2::Report(int value)
{
    UpdateMemo(rowKey, Reading(value));
}

void TProgressMonitoring2::ConversionError(const QString& /*message*/)
{
}
