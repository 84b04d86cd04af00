/*
 * The shared frame of the database jobs. Execute opens the wait box, checks the database hold,
 * makes an SSH client and runs Work. Anything it throws becomes a message, and the box is closed
 * on every exit. Work reports its steps through SetStatus and runs its commands through
 * RunCommand; both end the job by throwing OperationStopped once Terminate has been called. Finish
 * and ReloadAndReport close the box and deliver the outcome, each in a blocking Synchronize.
 */
#include "operations/WorkerFrame.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "common/RemoteWork.h"
#include "operations/frm_WaitBox.h"
#include "platform/Exception.h"
#include "platform/StrUtils.h"
#include "ssh/SudoCommand.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

namespace {

// Thrown to end a job that has been stopped; never leaves Execute.
struct OperationStopped { };

}

QString ErrorOutputText(const QString& errorOutput)
{
    // A tool that fails on every file (tar on a full disk, myloader on a
    // dump of many tables) writes a line for each, more than a message box
    // can show.
    constexpr qsizetype MaxLineLength = 300;
    constexpr qsizetype MaxLines = 20;
    const QString cut = QStringLiteral("\u2026");
    static const QRegularExpression prompt(QStringLiteral("\\[sudo\\] password for [^:\\n]*: ?"));
    // The mysql client repeats a statement that failed between two lines of
    // dashes before its error; the step says what was sent.
    static const QRegularExpression statementEcho(QStringLiteral("(^|\\n)-{14}\\n.*\\n-{14}\\n"),
                                                  QRegularExpression::DotMatchesEverythingOption
                                                      | QRegularExpression::InvertedGreedinessOption);
    QString text = errorOutput;
    text.remove(prompt);
    // \1 keeps the line feed in front of the echo. Inverted greediness ends each echo at its first
    // closing dashes, so two echoes are never merged along with the error between them.
    text.replace(statementEcho, QStringLiteral("\\1"));
    QStringList lines = Trim(text).split('\n');
    // For example, 25 lines become the first 20 plus a 21st line holding only "…"; a line of 350
    // characters becomes its first 300 plus "…".
    if (lines.size() > MaxLines) {
        lines.resize(MaxLines);
        lines << cut;
    }
    for (QString& line : lines)
        if (line.size() > MaxLineLength)
            line = line.left(MaxLineLength) + cut;
    return lines.join('\n');
}

TOperationWorker::TOperationWorker(const QString& title, const QString& host, const QString& dbUser,
                                   const QString& dbPassword, const QString& sshUser, const QString& sshPassword,
                                   bool CreateSuspended)
    : TThread(CreateSuspended), host(host), dbUser(dbUser), dbPassword(dbPassword), sshUser(sshUser),
      sshPassword(sshPassword), title(title)
{
    // Each worker deletes itself after Execute; callers keep no pointer that outlives the run.
    FreeOnTerminate = true;
}

TOperationWorker::TOperationWorker(const QString& title, const QString& heldDatabase, DatabaseHold::Use use,
                                   const QString& host, const QString& dbUser, const QString& dbPassword,
                                   const QString& sshUser, const QString& sshPassword, bool CreateSuspended)
    : TOperationWorker(title, host, dbUser, dbPassword, sshUser, sshPassword, CreateSuspended)
{
    // The hold is taken on the constructing thread, before the worker runs, so the check in
    // Execute only reads what was decided at that point.
    hold.emplace(heldDatabase, use);
}

bool TOperationWorker::HoldsItsDatabase() const
{
    // A worker with no hold has no database to be refused.
    return !hold || hold->Held();
}

void TOperationWorker::Execute()
{
    Synchronize([this] { OpenWaitBox(); });
    // Every path ends with the box gone; after a report it is gone already.
    const auto closeBox = qScopeGuard([this] { Synchronize([this] { CloseWaitBox(); }); });
    try {
        // A refused job shows only the busy text and opens no SSH connection.
        if (!HoldsItsDatabase()) {
            FinishWithMessage(DatabaseBusyText(hold->DatabaseName()));
            return;
        }
        SSHClient client(host, RemoteSSHPort, sshUser, sshPassword);
        Work(client);
    } catch (const OperationStopped&) {
        // Stopped: nothing is reported.
    } catch (const Exception& e) {
        FinishWithMessage(e.Message());
    } catch (const std::exception& e) {
        FinishWithMessage(QString::fromLocal8Bit(e.what()));
    }
}

void TOperationWorker::OpenWaitBox()
{
    MainWindowLink* window = MainWindow();
    waitForm = new TForm2(window != nullptr ? window->MainForm() : nullptr);
    waitForm->SetMessage(title);
    waitForm->show();
}

void TOperationWorker::CloseWaitBox()
{
    // The null check makes a second call a no-op, which matters because the scope guard in Execute
    // runs after Finish has already closed the box.
    if (waitForm.isNull())
        return;
    // The pointer is cleared before close and delete, so the box is never reached again through
    // waitForm.
    TForm2* box = waitForm;
    waitForm = nullptr;
    box->close();
    delete box;
}

void TOperationWorker::SetStatus(const QString& text)
{
    // A stopped job ends before it shows another step.
    CheckStopped();
    Synchronize([this, &text] { ShowStatus(text); });
}

void TOperationWorker::ShowStatus(const QString& text)
{
    if (MainWindowLink* window = MainWindow())
        window->SetStatusText(text);
}

void TOperationWorker::UpdateMemo(const QString& text)
{
    const QString copy = text;
    Synchronize([copy] {});
}

void TOperationWorker::Finish(const std::function<void(MainWindowLink*)>& report)
{
    // Closing the box and reporting in a single hand-over means the outcome never appears while
    // the wait box is still up.
    Synchronize([&] {
        CloseWaitBox();
        if (!Terminated())
            report(MainWindow());
    });
}

void TOperationWorker::FinishWithMessage(const QString& message)
{
    Finish([&message](MainWindowLink*) { ShowMessage(message); });
}

void TOperationWorker::ReloadAndReport(const ListReload& reload, const std::function<void()>& report)
{
    // The reload error is kept aside and shown only after report, so the job's own outcome comes
    // first.
    std::optional<QString> failure;
    Synchronize([&] {
        MainWindowLink* window = MainWindow();
        if (!reload || window == nullptr || Terminated())
            return;
        try {
            reload(*window);
        } catch (const Exception& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    });
    report();
    if (!failure)
        return;
    Synchronize([&] {
        // report normally calls Finish, which closes the box already; this covers a report that
        // does not.
        CloseWaitBox();
        if (!Terminated())
            ShowApplicationException(*failure);
    });
}

void TOperationWorker::CheckStopped() const
{
    if (Terminated())
        throw OperationStopped();
}

CommandOutcome TOperationWorker::RunCommand(SSHClient& client, const QString& command, const QByteArray& input)
{
    const CommandOutcome outcome = client.ExecuteCommand(
        command, [this](const QString& piece) { UpdateMemo(piece); }, input);
    UpdateMemo(command);
    // The stop is checked only once the remote command has returned, so a running command is never
    // cut off; its outcome is then dropped.
    CheckStopped();
    return outcome;
}

CommandOutcome TOperationWorker::RunRootCommand(SSHClient& client, const QString& command, const QByteArray& input)
{
    return RunCommand(client, SudoCommand(command), SudoInput(sshPassword, input));
}

bool TOperationWorker::PrepareRemoteBackupFolder(SSHClient& client, StepFailure& failure)
{
    SetStatus(QStringLiteral("Checking remote directory"));
    QString answer;
    // Each output piece overwrites answer, so only the last trimmed piece counts.
    client.ExecuteCommand(RemoteFolderCheckCommand(RemoteBackupFolder),
                          [&answer](const QString& piece) { answer = Trim(piece); });
    CheckStopped();
    // Any answer other than "not exists", an empty one included, is taken to mean the folder
    // exists.
    if (answer != QStringLiteral("not exists"))
        return true;
    // The status is recorded only for the create step, since that is the only step whose failure
    // is returned.
    failure.status = QStringLiteral("Creating remote directory");
    SetStatus(failure.status);
    const CommandOutcome outcome = RunRootCommand(client, RemoteFolderCreateCommand(RemoteBackupFolder));
    failure.errorOutput = ErrorOutputText(outcome.errorOutput);
    return outcome.Succeeded();
}
