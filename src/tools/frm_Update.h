#pragma once

#include "tools/UpdateReplace.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TThread;

// The update window: the product name, the running and the latest listed
// version, a coloured status line and the download progress. It checks the
// update list each time it is shown and when Check Update is pressed, and
// downloads a newer version on a thread of its own, after which the program
// replaces itself and ends; while an operation runs, only once the user
// agrees to stop it. While a download runs, the download button cancels it;
// closing the window cancels it too.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* Owner);
    ~TForm6() override;

    QFrame* pnlUpdateInfo;
    QLabel* lblCaption;
    QLabel* lblCurrentVersion;
    QLabel* lblLatestVersion;
    QLabel* lblStatus;
    QProgressBar* ProgressBar1;
    QLabel* lblProgressInfo;
    QPushButton* btnCheckUpdate;
    QPushButton* btnDownload;

    void FormCreate();
    void FormShow();
    void btnCheckUpdateClick();
    void btnDownloadClick();

    void CheckForUpdates();
    // The product name, or the executable's file name when it has none.
    QString GetProductName() const;
    // The update window's fetch of the list; fails with an exception.
    QString HttpGetText(const QString& address) const;
    // The matching row's version (empty when none); a match also sets
    // downloadUrl.
    QString ParseUpdateCsv(const QString& csvText);
    // The size the server announces for address; 0 when none (or when its
    // status is not a success).
    qint64 GetRemoteFileSize(const QString& address) const;

    void StartDownloadThread();
    // Called on the download thread; each shows its report on the GUI thread
    // and returns once it has been shown (nothing is shown once the window
    // is closing or the download has been cancelled). The completion tells
    // whether the window keeps the downloaded file for the update; a file it
    // does not keep is removed as on a cancel.
    void UpdateProgressInfo(qint64 downloaded, qint64 total, double speed, int percent);
    bool OnDownloadComplete(bool success, const QString& message);
    // Stops a running download and removes what it had saved.
    void CancelDownload();
    // Closing the window, by its title bar or Escape, cancels a download.
    void done(int result) override;

    QString latestVersion;
    QString downloadUrl;
    QString downloadPath;
    qint64 remoteFileSize = 0;
    bool isDownloading = false;

    // What a completed download replaces: the running program and its
    // process (tests point it at a stand-in).
    ReplacementPlan replacedProgram;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void SetStatus(const QString& text, const QColor& colour);
    // The window as a cancel leaves it, ready for another download.
    void ShowCancelled();
    void ProcessMessages();
    // Only reports of the running download that nobody has stopped reach
    // the window.
    bool AcceptsReports() const;

    QString downloadFolder;
    QString downloadFileName;
    std::unique_ptr<TThread> downloadThread;
    bool closingDown = false;
};

extern TForm6* Form6;

// The start-up check, run on a background thread that the main window starts
// once it is shown and connected: when the update list names a newer version,
// an update window owned by `owner` is opened on the GUI thread, unless the
// owner has gone meanwhile.
void StartupUpdateCheck(const QPointer<QWidget>& owner);
