#include "tools/frm_Update.h"

#include "gui/FormLayout.h"
#include "platform/VersionInfo.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

TForm6* Form6 = nullptr;

namespace {
const QColor StatusBlue(0, 0, 255);
}

TForm6::TForm6(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Check Update"));
    resize(322, 201);
    setFont(FormFont(12));
    BuildLayout();
    FormCreate();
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
    btnDownload = new QPushButton(QStringLiteral("Download Update"), this);
    btnDownload->setGeometry(201, 161, 113, 34);
}

void TForm6::FormCreate()
{
    const QString version = GetAppVersion();
    const QString product = GetProductName();
    SetCaption(lblCaption, product);
    SetCaption(lblCurrentVersion, QStringLiteral("Current Version: ") + version);
    SetCaption(lblLatestVersion, QStringLiteral("Latest Version: Unknown"));
    SetCaption(lblStatus, QStringLiteral("Checking connection..."));
    SetFontColour(lblStatus, StatusBlue);
    SetCaption(lblProgressInfo, QStringLiteral("Ready"));
    btnDownload->setEnabled(false);
    ProgressBar1->setValue(0);
    setWindowTitle(product + QStringLiteral(" Update Checker"));
}
