/*
 * Runs the update window: each programmatic show, and each Check Update click, tests the
 * connection, fetches the update list, picks the row naming this program and enables Download when
 * its version is newer than the running one. A download is confirmed, saved to the desktop (or the
 * program's folder) by TUpdateDownloadThread, and reported back through TThread::Synchronize;
 * AcceptsReports drops every report once the window closes or the download is cancelled. A
 * successful download writes and starts a replacement script, then ends the program.
 * isDownloading, downloadThread and closingDown are shared by both threads' paths, and a thread is
 * always terminated and waited for before its object is freed.
 */
#include "tools/frm_Update.h"

#include "common/RunningOperations.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "platform/DateTimeFormat.h"
#include "platform/KnownFolders.h"
#include "platform/Thread.h"
#include "platform/VersionInfo.h"
#include "tools/UpdateCheck.h"
#include "tools/UpdateDownload.h"
#include "tools/UpdateHttp.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>

#include <thread>

TForm6* Form6 = nullptr;

namespace {

// Status colours: blue while checking or up to date, grey for offline, no data or cancelled, green
// for available or done, red for errors, navy while downloading.
const QColor StatusBlue(0, 0, 255);
const QColor StatusGrey(128, 128, 128);
const QColor StatusGreen(0, 128, 0);
const QColor StatusRed(255, 0, 0);
const QColor StatusNavy(0, 0, 128);

const QString DownloadCaption = QStringLiteral("Download Update");
const QString CancelCaption = QStringLiteral("Cancel");
const QString NotInstalledText = QStringLiteral(
    "The update was not installed: an operation is still running.\nRun the update again once it has ended.");

// Used twice: the pause before the saved file's readability check, and the pause after the
// replacement script starts and before the program exits.
constexpr int SettleMs = 500;
// How long the finished state stays on screen; it runs inside the completion's hand-over, so the
// GUI thread is blocked meanwhile.
constexpr int ShowCompletionMs = 1000;

QString ExecutableFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// The base name without the characters a file name on the desktop of
// either kind of system may not hold.
QString WithoutForbiddenCharacters(QString name)
{
    // For example "My:Tool?" becomes "MyTool".
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    name.removeIf([](QChar c) { return forbidden.contains(c); });
    return name;
}

// The download of one window: the transfer, then a check that the file can
// be read, then the completion on the GUI thread. The window owns it and
// waits for it before it goes, so `window` stays valid while it runs.
class TUpdateDownloadThread final : public TThread {
public:
    TUpdateDownloadThread(TForm6* window, DownloadRequest request)
        : TThread(false), window(window), request(std::move(request))
    {
        AfterConstruction();
    }

protected:
    void Execute() override
    {
        QString message;
        // The progress callback runs on this thread; UpdateProgressInfo blocks it until the GUI
        // thread has shown the figures.
        const DownloadOutcome outcome = DownloadUpdateFile(
            request,
            [this](const DownloadProgress& p) {
                window->UpdateProgressInfo(p.downloaded, p.total, p.bytesPerSecond, p.percent);
            },
            message);
        const bool saved = outcome == DownloadOutcome::Succeeded;
        // The readability check runs only for a file that was saved and not stopped; a file still
        // locked afterwards keeps its saved state but gains a message.
        if (saved && !Terminated()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
            if (!WaitUntilReadable(request.Path()))
                message = QStringLiteral("File is still locked after download. Please try running manually.");
        }
        // Saved but still locked gives false, so the window reports it as a download error.
        const bool succeeded = saved && message.isEmpty();
        // A stopped download reports nothing.
        const bool kept =
            outcome != DownloadOutcome::Cancelled && !Terminated() && window->OnDownloadComplete(succeeded, message);
        // A saved file is removed when it was stopped, when it failed the readability check, or
        // when the user declined to stop running operations; once the window has accepted it for
        // install it stays, even if the script later fails, for a manual update.
        if (saved && !kept)
            QFile::remove(request.Path());
    }

private:
    TForm6* const window;
    const DownloadRequest request;
};

}

// CustomizeWindowHint clears the default decorations, so only the title, system menu and close
// button appear.
TForm6::TForm6(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Check Update"));
    resize(322, 201);
    // A pixel smaller than the layout's font, so that at the desktop's font,
    // wider than the layout's, the "Download Update" caption fits its button.
    setFont(FormFont(11));
    // The replacement plan defaults to this very program and process.
    replacedProgram.programPath = QCoreApplication::applicationFilePath();
    replacedProgram.processId = QCoreApplication::applicationPid();
    BuildLayout();
    FormCreate();
}

TForm6::~TForm6()
{
    // From here AcceptsReports rejects every report, so nothing the thread hands over touches the
    // window being destroyed.
    closingDown = true;
    // The wait does not depend on isDownloading: a thread that has already reported its end may
    // still be finishing.
    if (downloadThread) {
        downloadThread->Terminate();
        downloadThread->WaitFor();
    }
}

void TForm6::BuildLayout()
{
    pnlUpdateInfo = new QFrame(this);
    pnlUpdateInfo->setGeometry(8, 8, 308, 113);
    pnlUpdateInfo->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    lblCaption = PlaceLabel(pnlUpdateInfo, QStringLiteral("lblCaption"), 24, 16);
    lblCurrentVersion = PlaceLabel(pnlUpdateInfo, QStringLiteral("lblCurrentVersion"), 24, 37);
    lblLatestVersion = PlaceLabel(pnlUpdateInfo, QStringLiteral("lblLatestVersion"), 24, 58);
    lblStatus = PlaceLabel(pnlUpdateInfo, QStringLiteral("lblStatus"), 24, 80);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(8, 125, 306, 17);
    ProgressBar1->setRange(0, 100);
    lblProgressInfo = PlaceLabel(this, QStringLiteral("lblProgressInfo"), 8, 144);

    btnCheckUpdate = new QPushButton(QStringLiteral("Check Update"), this);
    btnCheckUpdate->setGeometry(8, 161, 113, 34);
    btnDownload = new QPushButton(DownloadCaption, this);
    btnDownload->setGeometry(201, 161, 113, 34);
    setTabOrder(btnCheckUpdate, btnDownload);
    connect(btnCheckUpdate, &QPushButton::clicked, this, &TForm6::btnCheckUpdateClick);
    connect(btnDownload, &QPushButton::clicked, this, &TForm6::btnDownloadClick);
}

void TForm6::FormCreate()
{
    const QString version = GetAppVersion();
    const QString product = GetProductName();
    SetCaption(lblCaption, product);
    SetCaption(lblCurrentVersion, QStringLiteral("Current Version: ") + version);
    SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Unknown"));
    SetStatus(QStringLiteral("Checking connection..."), StatusBlue);
    SetCaption(lblProgressInfo, QStringLiteral("Ready"));
    btnDownload->setEnabled(false);
    ProgressBar1->setValue(0);
    setWindowTitle(product + QStringLiteral(" Update Checker"));
}

void TForm6::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for start a check; a spontaneous show from the window system,
    // such as a restore, does not.
    if (!event->spontaneous())
        FormShow();
}

void TForm6::done(int result)
{
    // Cancelling first stops and joins the thread and removes its partial file before the dialog
    // closes.
    CancelDownload();
    QDialog::done(result);
}

void TForm6::FormShow()
{
    CheckForUpdates();
}

void TForm6::btnCheckUpdateClick()
{
    CheckForUpdates();
}

void TForm6::SetStatus(const QString& text, const QColor& colour)
{
    SetCaption(lblStatus, text);
    SetFontColour(lblStatus, colour);
}

void TForm6::ProcessMessages()
{
    // Paints what changed; clicks wait until the step is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TForm6::GetProductName() const
{
    const QString product = ::GetProductName();
    return product.isEmpty() ? ExecutableFileName() : product;
}

QString TForm6::HttpGetText(const QString& address) const
{
    return HttpGetTextOrFail(address);
}

QString TForm6::ParseUpdateCsv(const QString& csvText)
{
    const QString executable = ExecutableFileName();
    const std::optional<UpdateCsvRow> row =
        FindUpdateRow(csvText, {GetProductName(), executable, NameWithoutExtension(executable)});
    if (!row)
        return {};
    // Only a match replaces the link, so a list with no matching row leaves the previous
    // downloadUrl in place while latestVersion becomes empty.
    downloadUrl = row->link;
    return row->version;
}

void TForm6::CheckForUpdates()
{
    // Both buttons stay disabled for the whole check; ProcessMessages repaints without letting
    // clicks through.
    btnCheckUpdate->setEnabled(false);
    btnDownload->setEnabled(false);
    ProcessMessages();
    SetStatus(QStringLiteral("Checking connection..."), StatusBlue);
    SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Checking..."));
    ProcessMessages();
    bool available = false;
    try {
        // Offline returns early with only Check Update re-enabled.
        if (!IsOnline()) {
            SetStatus(QStringLiteral("Offline - No internet connection"), StatusGrey);
            SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Offline"));
            btnCheckUpdate->setEnabled(true);
            return;
        }
        SetStatus(QStringLiteral("Checking for updates..."), StatusBlue);
        ProcessMessages();
        // The fetch throws on failure, which the catch below turns into the error state.
        const QString text = HttpGetText(UpdateListAddress());
        latestVersion = ParseUpdateCsv(text);
        if (latestVersion.isEmpty()) {
            SetStatus(QStringLiteral("No update information found"), StatusGrey);
            SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Unknown"));
        } else {
            SetCaption(lblLatestVersion, QStringLiteral("Latest Version: ") + latestVersion);
            available = IsNewerVersion(GetAppVersion(), latestVersion);
            if (available)
                SetStatus(QStringLiteral("UPDATE AVAILABLE!"), StatusGreen);
            else
                SetStatus(QStringLiteral("You have the latest version"), StatusBlue);
        }
    } catch (...) {
        SetStatus(QStringLiteral("Error checking updates"), StatusRed);
        SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Error"));
        available = false;
    }
    btnCheckUpdate->setEnabled(true);
    btnDownload->setEnabled(available);
}

qint64 TForm6::GetRemoteFileSize(const QString& address) const
{
    // Only the reply's headers are wanted.
    const HttpReply reply = HttpGet(address, {SizeAgent}, [](QByteArrayView, long) { return false; });
    // A failed status, or a length of 0 or below (none announced), gives 0.
    return reply.StatusSucceeded() && reply.announcedLength > 0 ? reply.announcedLength : 0;
}

void TForm6::btnDownloadClick()
{
    // While a download runs this button is captioned Cancel.
    if (isDownloading) {
        CancelDownload();
        return;
    }
    if (downloadUrl.isEmpty()) {
        ShowMessage(QStringLiteral("No download link available. Please check for updates first."));
        return;
    }
    // The https check comes before any network use, so a non-https link is never contacted.
    if (!IsHttpsAddress(downloadUrl)) {
        ShowMessage("The update list gives a download address that is not https, so the update is not "
                    "downloaded:\n"
                    + downloadUrl);
        return;
    }
    if (!IsOnline()) {
        ShowMessage(QStringLiteral("No internet connection. Please connect to the internet to download updates."));
        return;
    }
    // A size of 0 is left out of the confirmation text and passed to the download as such.
    remoteFileSize = GetRemoteFileSize(downloadUrl);

    const QString product = GetProductName();
    const QString base =
        WithoutForbiddenCharacters(product.isEmpty() ? NameWithoutExtension(ExecutableFileName()) : product);
    // For example product "My:Tool" with version "2.1" gives "MyTool_v2.1"; with no known version,
    // "MyTool_Update".
    const QString fileName =
        latestVersion.isEmpty() ? base + QStringLiteral("_Update") : base + QStringLiteral("_v") + latestVersion;
    QString text = "Download New Version\n\nApplication: " + product + "\nVersion: " + latestVersion + "\n";
    if (remoteFileSize > 0)
        text += "Size: " + FormatBytes(remoteFileSize) + "\n";
    text += "Filename: " + fileName
            + "\n\n"
              "After downloading, you can:\n"
              "\u2022 Manually replace the old .exe with the new one\n"
              "\u2022 Run the new version and close this one\n\n"
              "Start download?";
    if (MessageDlg(text, mtConfirmation, mbYesNo, 0) != mrYes)
        return;

    QString folder = DesktopFolder();
    // A desktop folder that is empty or not a directory falls back to the program's folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QCoreApplication::applicationDirPath();
    downloadFolder = folder;
    downloadFileName = fileName;
    downloadPath = folder + u'/' + fileName;

    btnCheckUpdate->setEnabled(false);
    btnDownload->setEnabled(false);
    ProcessMessages();
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    SetCaption(lblProgressInfo, QStringLiteral("Starting download..."));
    SetStatus(QStringLiteral("Downloading..."), StatusNavy);
    ProcessMessages();
    StartDownloadThread();
}

void TForm6::StartDownloadThread()
{
    if (isDownloading) {
        ShowMessage(QStringLiteral("Download is already in progress!"));
        return;
    }
    // After a completion the thread object lingers until here or the destructor; it is joined and
    // freed before a new one is made.
    if (downloadThread) {
        // The previous download has reported its end; its thread is ending.
        downloadThread->WaitFor();
        downloadThread.reset();
    }
    isDownloading = true;
    btnDownload->setText(CancelCaption);
    btnDownload->setEnabled(true);
    // Every value the thread needs is copied into the request, so later changes to these members
    // do not reach a running download.
    downloadThread = std::make_unique<TUpdateDownloadThread>(
        this, DownloadRequest{downloadUrl, downloadFolder, downloadFileName, remoteFileSize});
}

bool TForm6::AcceptsReports() const
{
    // After CancelDownload resets downloadThread, this is false, so late reports of the old thread
    // are dropped too.
    return !closingDown && downloadThread && !downloadThread->Terminated();
}

void TForm6::UpdateProgressInfo(qint64 downloaded, qint64 total, double speed, int percent)
{
    // Capturing by reference relies on Synchronize returning only after the lambda has run.
    TThread::Synchronize([&] {
        if (!AcceptsReports())
            return;
        SetCaption(lblProgressInfo, ProgressText(downloaded, total, speed, percent));
        ProgressBar1->setValue(percent);
    });
}

bool TForm6::OnDownloadComplete(bool success, const QString& message)
{
    bool kept = false;
    // kept stays false on every return before the running-operations question is answered yes.
    TThread::Synchronize([&] {
        if (!AcceptsReports())
            return;
        isDownloading = false;
        btnCheckUpdate->setEnabled(true);
        btnDownload->setText(DownloadCaption);
        btnDownload->setEnabled(false);
        if (!success) {
            ShowMessage("Error downloading file:\n" + message);
            SetStatus(QStringLiteral("Download error"), StatusRed);
            return;
        }
        SetStatus(QStringLiteral("Download completed successfully!"), StatusGreen);
        ProgressBar1->setValue(100);
        SetCaption(lblProgressInfo, QStringLiteral("Download complete!"));
        ProcessMessages();
        // The GUI thread sleeps here, so the window is frozen for that second.
        QThread::msleep(ShowCompletionMs);
        // Installing ends the program, which stops the running operations.
        if (!MayStopRunningOperations()) {
            ShowCancelled();
            ShowMessage(NotInstalledText);
            return;
        }
        kept = true;

        ReplacementPlan plan = replacedProgram;
        plan.newProgramPath = downloadPath;
        const QString manual = "Update failed. Please update manually:\n\n1. Close app\n2. Delete: "
                               + QFileInfo(plan.programPath).fileName() + "\n3. Run: " + downloadFileName;
        // An empty path means the script could not be written.
        const QString script = WriteReplacementScript(plan, LocalNow());
        if (script.isEmpty()) {
            ShowMessage(manual);
            return;
        }
        ShowMessage(QStringLiteral("Update starting...\n\nClick Ok to restart the application..."));
        if (!StartReplacementScript(script)) {
            // A script that failed to start is removed so that no stale script is left behind; the
            // downloaded file stays for the manual steps.
            RemoveReplacementScript(script);
            ShowMessage(manual);
            return;
        }
        QThread::msleep(SettleMs);
        // Not quit: that would close the windows first, and the main window
        // would ask again and stop the operations here, while the download
        // thread waits for this hand-over to end. The program stops them
        // once its message loop has ended.
        QCoreApplication::exit(0);
    });
    return kept;
}

void TForm6::CancelDownload()
{
    // Nothing to do when no download runs; a thread that has already finished is left for
    // StartDownloadThread or the destructor to join.
    if (!isDownloading || !downloadThread)
        return;
    // Reports that arrive meanwhile are dropped; the thread removes what it
    // had saved.
    downloadThread->Terminate();
    downloadThread->WaitFor();
    downloadThread.reset();
    isDownloading = false;
    ShowCancelled();
}

void TForm6::ShowCancelled()
{
    SetStatus(QStringLiteral("Download cancelled"), StatusGrey);
    SetCaption(lblProgressInfo, QStringLiteral("Ready"));
    ProgressBar1->setValue(0);
    btnCheckUpdate->setEnabled(true);
    btnDownload->setText(DownloadCaption);
    // Download is offered again only when the listed version is still newer than the running one.
    btnDownload->setEnabled(IsNewerVersion(GetAppVersion(), latestVersion));
}

void StartupUpdateCheck(const QPointer<QWidget>& owner)
{
    // The list is fetched on the calling background thread; only the window's creation is handed
    // to the GUI thread.
    const bool available = IsUpdateAvailable();
    TThread::Synchronize([&] {
        // The QPointer reads null once the owner is destroyed, so no window is made for a gone
        // owner; the new window is the owner's child.
        if (available && owner)
            (new TForm6(owner.data()))->show();
    });
}
