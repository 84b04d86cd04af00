#pragma once

#include "common/ConnectionSettings.h"
#include "common/MainWindowLink.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "gui/DataSetModel.h"
#include "operations/ProgressMonitoring.h"
#include "platform/DataSet.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class TLabel;

// The main window: the restore box, the lending and point-of-sale lists, the
// server clock and the status bar. Its constructor runs the start-up
// sequence; other windows and the workers reach it through Form1.
class TForm1 : public QMainWindow, public MainWindowLink {
    Q_OBJECT

public:
    explicit TForm1(QWidget* Owner = nullptr);
    ~TForm1() override;

    // Restore group
    QGroupBox* Restore;
    QPushButton* btnOpen;
    QLineEdit* txtBackupFile;
    QPushButton* btnRestore;
    TLabel* Label4;
    QLabel* Label3;

    // The two lists
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QTableView* DBGrid1;
    QPlainTextEdit* Memo1;
    QWidget* TabSheet2;
    QTableView* DBGrid2;

    QProgressBar* ProgressBar1;
    QPushButton* btnReload;

    // Status bar
    QFrame* Panel1;
    QLabel* Label1;
    QLabel* Label2;

    // Main menu
    QMenu* Menu1;
    QAction* BackupFiles1;
    QAction* BatchRestore1;
    QAction* Settings1;
    QAction* DBHistory1;
    QAction* AutoBackup1;
    QAction* Exit1;
    QMenu* hemes1;
    QAction* SelectThemes;
    QAction* Glossy2;
    QMenu* About1;
    QAction* SystemInformation1;
    QAction* About2;
    QMenu* Update1;
    QAction* Checkforupdates1;

    // Pop-up menus of the two grids
    QMenu* PopupMenu1;
    QAction* CreateBackup;
    QAction* DBSummary;
    QAction* TruncateDatabase;
    QAction* DropDatabase;
    QMenu* PopupMenu2;
    QAction* MenuItem1;

    TFDConnection FDConnection1;
    TFDQuery FDQuery1;
    TFDQuery FDQuery2;
    TFDQuery FDQuery3;
    TClientDataSet ClientDataSet1;
    DataSetModel* DataSource1;
    DataSetModel* DataSource2;
    QTimer Timer1;

    void ReadVolumeSerial();
    void CreateDefaultSettings();
    void ReadSettings() override;
    void ConfigureConnection() override;
    void EnsureLogSchema();
    void UploadProgress() override;
    void LoadLoanDatabaseList() override;
    void LoadPosDatabaseList() override;
    void LoadDateTime() override;
    void UpdateDateTime();

    // The rest of what the workers and tool windows use.
    QWidget* MainForm() override;
    void SetStatusText(const QString& text) override;
    void SetRestoreProgress(int position) override;
    void AddMemoLine(const QString& line) override;
    QString ClientId() const override;
    const ConnectionSettings& Settings() const override;
    TFDConnection& Connection() override;
    void StartServerClock(const QDateTime& clock) override;

    // Handlers
    void FormCreate();
    void FormShow();
    void Label4DblClick();
    // Colours of a lending-grid cell: the Latest Entry cell red or green by
    // the row's freshness, its text black or white, whichever stands out.
    CellColours DBGrid1DrawColumnCell(int row, const QString& fieldName);
    void btnOpenClick();
    void btnRestoreClick();
    void btnReloadClick();
    void BackupFiles1Click();
    void BatchRestore1Click();
    void Settings1Click();
    void DBHistory1Click();
    void AutoBackup1Click();
    void SelectThemesClick();
    void Glossy2Click();
    void SystemInformation1Click();
    void About2Click();
    void Checkforupdates1Click();
    void CreateBackupClick();
    void DBSummaryClick();
    void TruncateDatabaseClick();
    void DropDatabaseClick();
    void MenuItem1Click();
    void Timer1Timer();

    // Read by the workers and the tool windows.
    QString volumeSerial;
    QDateTime serverClock;
    bool connected = false;
    QString serverTimeZone;

    // The working copy of the connection settings.
    ConnectionSettings settings;
    QString selectedFileName;
    QString selectedFilePath;

protected:
    void showEvent(QShowEvent* event) override;
    // While an operation runs, asks first; Yes stops the operations and
    // waits for them within a bound.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildGrids();
    void runStartup();
    void openConnection();
    // The clock label after a fetch: prefix, clock and zone; starts the tick.
    void ShowClock(const QString& prefix, const QDateTime& clock, const QString& zone);

    bool placed = false;   // centred on the screen at the first show
};

extern TForm1* Form1;

// The folder the program was started in, kept by the first call of
// RememberStartFolder (the entry point's first step, else the main window's
// construction) before anything makes another folder current.
void RememberStartFolder();
QString StartFolder();

// Makes the per-user client-library folder (created when missing) the current
// folder; shows its own failures.
bool ExtractClientLibraries();
