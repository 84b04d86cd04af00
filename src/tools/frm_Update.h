#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The update window: the product name, the running and the latest listed
// version, a coloured status line and the download progress.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* Owner);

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

private:
    void BuildLayout();
};

extern TForm6* Form6;
