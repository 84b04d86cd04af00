#include "app/frm_Main.h"

#include "app/ImageCollection.h"
#include "app/LoanDatabaseList.h"
#include "app/ServerClock.h"
#include "app/ShellIntegration.h"
#include "common/ConnectionSettings.h"
#include "common/LogSchema.h"
#include "common/ProgressScriptInstall.h"
#include "common/RunningOperations.h"
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/Label.h"
#include "gui/StyleManager.h"
#include "gui/TextContrast.h"
#include "operations/ActivityLog.h"
#include "operations/BackupDB.h"
#include "operations/DropDB.h"
#include "operations/RestoreDB.h"
#include "operations/TruncateDB.h"
#include "operations/frm_BatchRestore.h"
#include "platform/ClientId.h"
#include "platform/KnownFolders.h"
#include "platform/Thread.h"
#include "platform/VersionInfo.h"
#include "ssh/SSHClient.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"
#include "tools/frm_Update.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <functional>
#include <memory>

TForm1* Form1 = nullptr;

namespace {

constexpr int ClientWidth = 542;
constexpr int ClientHeight = 486;

// The window's "Segoe UI" of height -12 and the grids' "Calibri" at 9
// points: the desktop's sans face, 12 pixels high.
QFont windowFont()
{
    return FormFont(12);
}

QFont gridFont()
{
    return windowFont();
}

// Wide enough for a whole date and time ("yyyy-mm-dd hh:nn:ss", as the list
// gives the entry date) in the grid's face, as the grid's style lays out a
// cell, with the grid line; never narrower than the layout's 123 pixels.
int dateColumnWidth(const QTableView* grid)
{
    QStyleOptionViewItem cell;
    cell.initFrom(grid);
    cell.font = gridFont();
    cell.fontMetrics = QFontMetrics(cell.font);
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("0000-00-00 00:00:00");
    const QSize text = grid->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), grid);
    return std::max(123, text.width() + (grid->showGrid() ? 1 : 0));
}

// Gives every control of the window the window's face (the grids keep their
// own). Qt passes a window's font on to its controls by itself only while no
// application style sheet is in force, and the entry point applies the
// start-up style before the window is built.
void useWindowFont(QWidget* window)
{
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (!control->testAttribute(Qt::WA_SetFont))
            control->setFont(window->font());
    }
}

// The start folder: where the program was started, before start-up made the
// client-library folder current.
QString& startFolder()
{
    static QString folder;
    return folder;
}

QTableView* newGrid(QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFont(gridFont());
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->verticalHeader()->setFixedWidth(12);
    return grid;
}

// A grid's pop-up menu acts on the grid's current row, wherever it was
// opened (over a row, over empty space, by the menu key): that row is
// brought into view so the administrator sees what the menu acts on.
void ShowGridPopup(QTableView* grid, QMenu* menu, const QPoint& at)
{
    if (grid->currentIndex().isValid())
        grid->scrollTo(grid->currentIndex());
    menu->popup(grid->viewport()->mapToGlobal(at));
}

QAction* newAction(QMenu* menu, const QString& caption, const QString& image = {}, const QKeySequence& shortCut = {})
{
    QAction* action = menu->addAction(VirtualImage(image), caption);
    action->setShortcut(shortCut);
    return action;
}

}

void RememberStartFolder()
{
    if (startFolder().isEmpty())
        startFolder() = QDir::currentPath();
}

QString StartFolder()
{
    return startFolder();
}

bool ExtractClientLibraries()
{
    const QString appData = RoamingAppDataFolder();
    if (appData.isEmpty()) {
        ShowMessage("Failed to get AppData path.");
        return false;
    }
    const QString folder = appData + "/Vexo Department DLL";
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowMessage("Failed to create directory.");
        return false;
    }
    // The data set and MySQL layers are linked in, so no library files are
    // written here; the folder stays the current folder, as later steps
    // resolve bare file names in it.
    QDir::setCurrent(folder);
    return true;
}

TForm1::TForm1(QWidget* Owner) : QMainWindow(Owner)
{
    // The entry point has done this already; a window made without it takes
    // the folder current now.
    RememberStartFolder();
    Form1 = this;
    SetMainWindow(this);
    buildLayout();
    buildMenus();
    buildGrids();
    useWindowFont(this);
    runStartup();
    FormCreate();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
    if (MainWindow() == this)
        SetMainWindow(nullptr);
}

void TForm1::buildLayout()
{
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(windowFont());
    auto* client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);
    // Window managers on Linux ignore the fixed-size hint: the layout holds
    // the window at the client area plus the menu bar, whatever the style.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    Restore = new QGroupBox("Restore", client);
    Restore->setGeometry(8, 0, 526, 65);
    btnOpen = new QPushButton("Open", Restore);
    btnOpen->setGeometry(8, 18, 60, 25);
    txtBackupFile = new QLineEdit(Restore);
    txtBackupFile->setGeometry(74, 19, 300, 23);
    txtBackupFile->setEnabled(false);
    btnRestore = new QPushButton("Restore", Restore);
    btnRestore->setGeometry(380, 18, 70, 25);
    Label4 = new TLabel("Server Date/Time", Restore);
    Label4->setGeometry(8, 45, 510, 16);
    Label3 = new QLabel("Label3", Restore);
    Label3->setGeometry(456, 22, 60, 16);
    Label3->hide();

    PageControl1 = new QTabWidget(client);
    PageControl1->setGeometry(8, 70, 526, 340);
    TabSheet1 = new QWidget;
    PageControl1->addTab(TabSheet1, "ZorvLoans DB");
    DBGrid1 = newGrid(TabSheet1);
    DBGrid1->setGeometry(4, 4, 512, 304);
    Memo1 = new QPlainTextEdit("Memo1", TabSheet1);
    Memo1->hide();
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet2, "ZorvPOS DB");
    DBGrid2 = newGrid(TabSheet2);
    DBGrid2->setGeometry(4, 4, 512, 304);
    PageControl1->setCurrentIndex(0);

    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setGeometry(8, 420, 420, 24);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    btnReload = new QPushButton(VirtualImage("Recurrence_32x32"), "Reload", client);
    btnReload->setGeometry(436, 416, 98, 32);

    Panel1 = new QFrame(client);
    Panel1->setGeometry(0, ClientHeight - 23, ClientWidth, 23);
    const QColor clDarkslategray(47, 79, 79);
    SetPanelColour(Panel1, clDarkslategray);
    Label1 = new QLabel("Status", Panel1);
    Label1->setGeometry(8, 3, 320, 17);
    Label2 = new QLabel("Contact: Vexo Department", Panel1);
    Label2->setGeometry(330, 3, 204, 17);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFontColour(Label1, ContrastingTextColour(clDarkslategray));
    SetFontColour(Label2, ContrastingTextColour(clDarkslategray));

    Timer1.setInterval(1000);

    connect(btnOpen, &QPushButton::clicked, this, &TForm1::btnOpenClick);
    connect(btnRestore, &QPushButton::clicked, this, &TForm1::btnRestoreClick);
    connect(btnReload, &QPushButton::clicked, this, &TForm1::btnReloadClick);
    connect(Label4, &TLabel::DblClick, this, &TForm1::Label4DblClick);
    connect(&Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::buildMenus()
{
    QMenuBar* MainMenu1 = menuBar();
    Menu1 = MainMenu1->addMenu("Menu");
    BackupFiles1 = newAction(Menu1, "Backup Files", "LoadFrom_32x32", QKeySequence("Ctrl+O"));
    BatchRestore1 = newAction(Menu1, "Batch Restore", "Copy_32x32", QKeySequence("Ctrl+Alt+O"));
    Settings1 = newAction(Menu1, "Settings", "Technology_32x32");
    DBHistory1 = newAction(Menu1, "DB History", "HistoryItem_32x32");
    AutoBackup1 = newAction(Menu1, "Auto Backup", "SwitchTimeScalesTo_32x32");
    Exit1 = newAction(Menu1, "Exit", "Error_32x32");
    hemes1 = MainMenu1->addMenu("Themes");
    SelectThemes = newAction(hemes1, "Select Themes", "Action_Edit_32x32");
    Glossy2 = newAction(hemes1, "Restore Default", "Recurrence_32x32");
    About1 = MainMenu1->addMenu("About");
    SystemInformation1 = newAction(About1, "System Information", "Info_32x32");
    About2 = newAction(About1, "About", "Index_32x32");
    Update1 = MainMenu1->addMenu("Update");
    Checkforupdates1 = newAction(Update1, "Check for updates");

    PopupMenu1 = new QMenu(this);
    CreateBackup = newAction(PopupMenu1, "Create Backup", "AddNewDataSource_32x32");
    DBSummary = newAction(PopupMenu1, "View DB Summary", "3DColumn_32x32");
    TruncateDatabase = newAction(PopupMenu1, "Truncate Database", "EditDataSource_32x32");
    TruncateDatabase->setVisible(false);
    DropDatabase = newAction(PopupMenu1, "Drop Database", "DeleteDataSource_32x32");
    PopupMenu2 = new QMenu(this);
    MenuItem1 = newAction(PopupMenu2, "Create Backup", "AddNewDataSource_32x32");

    connect(BackupFiles1, &QAction::triggered, this, &TForm1::BackupFiles1Click);
    connect(BatchRestore1, &QAction::triggered, this, &TForm1::BatchRestore1Click);
    connect(Settings1, &QAction::triggered, this, &TForm1::Settings1Click);
    connect(DBHistory1, &QAction::triggered, this, &TForm1::DBHistory1Click);
    connect(AutoBackup1, &QAction::triggered, this, &TForm1::AutoBackup1Click);
    connect(SelectThemes, &QAction::triggered, this, &TForm1::SelectThemesClick);
    connect(Glossy2, &QAction::triggered, this, &TForm1::Glossy2Click);
    connect(SystemInformation1, &QAction::triggered, this, &TForm1::SystemInformation1Click);
    connect(About2, &QAction::triggered, this, &TForm1::About2Click);
    connect(Checkforupdates1, &QAction::triggered, this, &TForm1::Checkforupdates1Click);
    connect(CreateBackup, &QAction::triggered, this, &TForm1::CreateBackupClick);
    connect(DBSummary, &QAction::triggered, this, &TForm1::DBSummaryClick);
    connect(TruncateDatabase, &QAction::triggered, this, &TForm1::TruncateDatabaseClick);
    connect(DropDatabase, &QAction::triggered, this, &TForm1::DropDatabaseClick);
    connect(MenuItem1, &QAction::triggered, this, &TForm1::MenuItem1Click);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowGridPopup(DBGrid1, PopupMenu1, at); });
    connect(DBGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowGridPopup(DBGrid2, PopupMenu2, at); });
}

void TForm1::buildGrids()
{
    FDQuery1.Connection = &FDConnection1;
    FDQuery2.Connection = &FDConnection1;
    FDQuery3.Connection = &FDConnection1;

    // The lending grid gets its data source from the list loader.
    DataSource1 = new DataSetModel(this);
    DataSource1->setColumns({{"branch_name", "Branch Name", 212},
                             {"dateEntry", "Date Entry", dateColumnWidth(DBGrid1)},
                             {"latestEntry", "Latest Entry", 142}});
    DataSource1->setCellColours(
        [this](int row, const QString& fieldName) { return DBGrid1DrawColumnCell(row, fieldName); });
    DataSource2 = new DataSetModel(this);
    DataSource2->setDataSet(&FDQuery3);
    DataSource2->setColumns({{"DatabaseName", "Database Name", 484}});
    DataSource2->bindView(DBGrid2);
}

void TForm1::runStartup()
{
    ExtractClientLibraries();
    ReadVolumeSerial();
    CreateDefaultSettings();
    ReadSettings();
    // An unknown saved style must not lock the administrator out of the
    // program: say so and go on with the default style.
    try {
        TStyleManager::SetStyle(settings.defaultThemes);
    } catch (const EStyleNotFound& e) {
        ShowMessage(e.Message());
        TStyleManager::SetStyle("Glossy");
    }
    ConfigureConnection();
    openConnection();
}

void TForm1::openConnection()
{
    try {
        FDConnection1.SetConnected(true);
        connected = true;
        EnsureLogSchema();
        UploadProgress();
        LoadLoanDatabaseList();
        LoadPosDatabaseList();
    } catch (const Exception& e) {
        ShowMessage(ConnectionFailedText(e.Message()));
    }
}

void TForm1::ReadVolumeSerial()
{
    volumeSerial = ReadClientId();
    if (volumeSerial != "NoSerial")
        Label3->setText(volumeSerial);
}

void TForm1::CreateDefaultSettings()
{
    CreateDefaultConnectionSettings();
}

void TForm1::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::All);
}

void TForm1::ConfigureConnection()
{
    ::ConfigureConnection(FDConnection1, settings);
}

void TForm1::EnsureLogSchema()
{
    try {
        CreateLogSchema(settings.Server, settings.mySQLUsername, settings.mySQLPassword);
    } catch (const Exception& e) {
        ShowMessage(ConnectionFailedText(e.Message()));
    }
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!event->spontaneous() && !placed) {
        // Centred on the screen at the first show, before the window is
        // mapped, once the style has given the menu bar its height.
        placed = true;
        if (const QScreen* shownOn = screen()) {
            layout()->activate();
            move(shownOn->availableGeometry().center() - QPoint(width() / 2, height() / 2));
        }
    }
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow()
{
    setWindowTitle("Quorvane v" + GetAppVersion());
    if (!connected)
        return;
    LoadDateTime();
    // The update check runs on a thread of its own and opens the update
    // window only while this window is still there.
    const QPointer<QWidget> owner(this);
    TThread::CreateAnonymousThread([owner] { StartupUpdateCheck(owner); })->Start();
}

void TForm1::FormCreate()
{
    RegisterFileAssociation("Vexo Quorvane", "Vexo Quorvane", ".gz");
    const QString archive = QCoreApplication::arguments().value(1);
    if (archive.isEmpty())
        return;
    // A relative path names a file from the folder the program was started
    // in, not the client-library folder that start-up made current.
    const QString path = QDir::cleanPath(QDir(StartFolder()).absoluteFilePath(archive));
    txtBackupFile->setText(path);
    selectedFilePath = path;
    selectedFileName = QFileInfo(path).fileName();
}

void TForm1::UploadProgress()
{
    SSHClient client(settings.Server, RemoteSSHPort, settings.SSHUsername, settings.SSHPassword);
    if (!client.Connect()) {
        ShowMessage("Failed to connect to the server.");
        return;
    }
    // On the main thread: no command may hold the window for long.
    client.SetCommandTimeout(std::chrono::seconds(60));
    InstallProgressScript(client, volumeSerial);
}

void TForm1::LoadLoanDatabaseList()
{
    // The grid lets go of the data set while the rows are added, so it does
    // not follow each one, and gets back whatever data source it had when the
    // load fails. The data set is emptied first, so the grid then shows what
    // the failed load left in it: the rows added before the failure (none
    // when the databases could not be listed). A first load that fails leaves
    // the grid without a data source.
    TDataSet* const bound = DataSource1->dataSet();
    DataSource1->setDataSet(nullptr);
    try {
        if (!ClientDataSet1.Active())
            DefineLoanDatabaseRows(ClientDataSet1);
        ClientDataSet1.EmptyDataSet();
        FDConnection1.StartTransaction();
        FillLoanDatabaseRows(FDConnection1, FDQuery1, FDQuery2, ClientDataSet1);
    } catch (...) {
        DataSource1->setDataSet(bound);
        throw;
    }
    ClientDataSet1.SetIndexFieldNames("branch_name");
    ClientDataSet1.Open();
    // A completed load leaves its first row current, and the grid highlights
    // it.
    ClientDataSet1.First();
    DataSource1->setDataSet(&ClientDataSet1);
    DataSource1->bindView(DBGrid1);
}

CellColours TForm1::DBGrid1DrawColumnCell(int row, const QString& fieldName)
{
    if (!ClientDataSet1.Active() || ClientDataSet1.Eof() || fieldName != "latestEntry")
        return {};
    const QString color = ClientDataSet1.TextAt(row, "color");
    const QColor clRed(255, 0, 0);
    const QColor clGreen(0, 128, 0);
    if (color == "clRed")
        return {clRed, ContrastingTextColour(clRed)};
    if (color == "clGreen")
        return {clGreen, ContrastingTextColour(clGreen)};
    return {};
}

void TForm1::LoadPosDatabaseList()
{
    FDConnection1.SetConnected(true);
    if (!FDConnection1.Connected())
        return;
    FDQuery3.Connection = &FDConnection1;
    FDQuery3.SQL.SetText("SELECT schema_name AS DatabaseName FROM information_schema.schemata"
                         " WHERE schema_name LIKE 'zorvposdb%';");
    try {
        FDQuery3.Open();
    } catch (const Exception&) {
        return;
    }
    DataSource2->setDataSet(&FDQuery3);
}

void TForm1::LoadDateTime()
{
    const QPointer<TForm1> window(this);
    const ServerLogin login{settings.Server, settings.SSHUsername, settings.SSHPassword};
    TThread::CreateAnonymousThread([window, login] {
        QDateTime clock;
        QString zone;
        try {
            if (FetchServerClock(login, clock, zone)) {
                TThread::Synchronize([&] {
                    if (window)
                        window->ShowClock("Server Date/Time: ", clock, zone);
                });
                return;
            }
        } catch (...) {
            // Any failure falls back to the PC's clock below.
        }
        TThread::Synchronize([&] {
            if (window)
                window->ShowClock("Local Date/Time: ", LocalNow(), "Local Time");
        });
    })->Start();
}

void TForm1::ShowClock(const QString& prefix, const QDateTime& clock, const QString& zone)
{
    serverClock = clock;
    serverTimeZone = zone;
    Label4->setText(prefix + FormatDateTime(ClockFormat, serverClock) + " (" + serverTimeZone + ")");
    Timer1.start();
}

void TForm1::UpdateDateTime()
{
    const QPointer<TForm1> window(this);
    const ServerLogin login{settings.Server, settings.SSHUsername, settings.SSHPassword};
    TThread::CreateAnonymousThread([window, login] {
        const SetClockResult result = SetServerClock(login);
        // The outcome is shown even when the window has gone meanwhile; only
        // the refetch needs it.
        TThread::Synchronize([&] {
            if (ShowSetClockResult(result) && window)
                window->LoadDateTime();
        });
    })->Start();
}

void TForm1::Label4DblClick()
{
    UpdateDateTime();
}

void TForm1::btnOpenClick()
{
    TOpenDialogOptions options;
    options.Title = "Select ZorvLoans backup";
    options.Filter = "Tar Files (*.tar.gz)|*.tar.gz";
    QStringList files;
    if (!ExecuteOpenDialog(this, options, files))
        return;
    const QString path = files.first();
    const QString name = QFileInfo(path).fileName();
    txtBackupFile->setText(name);
    selectedFileName = name;
    selectedFilePath = path;
}

void TForm1::btnRestoreClick()
{
    if (txtBackupFile->text().isEmpty()) {
        MessageDlg("No backup selected", mtInformation, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    if (MessageDlg("This may take a while.\nDo you really want to restore backup\n" + selectedFileName + "?",
                   mtInformation, mbYesNo, 0)
        != mrYes)
        return;
    new TRestoreDB(selectedFilePath, selectedFileName, settings.Server, settings.mySQLUsername, settings.mySQLPassword,
                   settings.SSHUsername, settings.SSHPassword, false);
}

void TForm1::btnReloadClick()
{
    ReadSettings();
    ConfigureConnection();
    UploadProgress();
    LoadLoanDatabaseList();
    LoadPosDatabaseList();
}

void TForm1::BackupFiles1Click()
{
    btnOpenClick();
}

namespace {

// A tool window of the main menu: a new one each time, owned by the main
// window, shown modally and freed when it closes.
template <typename Window>
void ShowToolWindow(QWidget* owner)
{
    const std::unique_ptr<Window> window = std::make_unique<Window>(owner);
    window->exec();
}

}

void TForm1::BatchRestore1Click()
{
    ShowToolWindow<TBatchRestore>(this);
}

void TForm1::Settings1Click()
{
    ShowToolWindow<TSettings>(this);
}

void TForm1::DBHistory1Click()
{
    ShowToolWindow<TDBHistory>(this);
}

void TForm1::AutoBackup1Click()
{
    if (!StartSiblingProgram())
        ShowMessage("Error launching application.");
    NotifySiblingProgram();
}

void TForm1::SelectThemesClick()
{
    ShowToolWindow<TForm3>(this);
}

void TForm1::Glossy2Click()
{
    TStyleManager::SetStyle("Glossy");
    WriteDefaultTheme("Glossy");
}

void TForm1::SystemInformation1Click()
{
    ShowToolWindow<TSystemInformation>(this);
}

void TForm1::About2Click()
{
    ShowToolWindow<TForm4>(this);
}

void TForm1::Checkforupdates1Click()
{
    // Kept by nobody: it lives until the main window goes.
    (new TForm6(this))->show();
}

namespace {

// Typed into the drop dialog to confirm a drop: exactly this, case and all.
const QString DropConfirmationPassword = QStringLiteral("qz7wk");

// How long closing the window waits for running operations to stop.
constexpr std::chrono::seconds OperationStopBound{10};

// The row check: the list is open and one of its rows is current.
bool RowSelected(const TDataSet& dataSet)
{
    return dataSet.Active() && !dataSet.Eof();
}

// A field of the lending list's current row; empty while the list has never
// been loaded.
QString LendingField(TClientDataSet& dataSet, const QString& name)
{
    return dataSet.Active() ? dataSet.FieldByName(name).AsString() : QString();
}

// Starts a worker for dbName with the working copy of the settings; it runs
// on its own and frees itself. Made suspended, it holds its database from
// here: while another job holds it, the user is told so and nothing runs.
// `first` runs once the worker holds it, before it starts; an error from it
// leaves here and nothing starts.
template <typename Worker>
void StartOperation(const QString& dbName, const ConnectionSettings& settings, const std::function<void()>& first = {})
{
    auto worker = std::make_unique<Worker>(dbName, settings.Server, settings.mySQLUsername, settings.mySQLPassword,
                                           settings.SSHUsername, settings.SSHPassword, true);
    if (!worker->HoldsItsDatabase()) {
        ShowMessage(DatabaseBusyText(dbName));
        return;
    }
    if (first)
        first();
    worker.release()->Start();
}

// Starts the worker after writing the activity-log entry on the connection:
// when the entry cannot be written, its error leaves here and nothing starts.
template <typename Logger, typename Worker>
void LogAndStart(TFDConnection& connection, const QString& dbName, const QString& branchName,
                 const ConnectionSettings& settings)
{
    StartOperation<Worker>(dbName, settings, [&] {
        TFDQuery query;
        query.Connection = &connection;
        Logger(dbName, branchName, &query).Log();
    });
}

bool Confirmed(const QString& question)
{
    return MessageDlg(question, mtInformation, mbYesNo, 0) == mrYes;
}

}

void TForm1::CreateBackupClick()
{
    const QString dbName = LendingField(ClientDataSet1, "database_name");
    const QString branchName = LendingField(ClientDataSet1, "branch_name");
    if (!Confirmed("Branch Name: " + branchName
                   + "\n\nThis may take a while. Do you really\nwant to create backup for\n" + dbName))
        return;
    if (RowSelected(ClientDataSet1))
        StartOperation<TBackupDB>(dbName, settings);
}

void TForm1::DBSummaryClick()
{
    TDataSet* const rows = DataSource1->dataSet();
    if (rows == nullptr || !rows->Active() || rows->Eof())
        return;
    const QString databaseName = rows->FieldByName("database_name").AsString();
    // A new window each time, centred on this one and freed when it closes.
    const auto window = std::make_unique<TDBSummary>(this);
    window->dbName = databaseName;
    window->exec();
}

void TForm1::TruncateDatabaseClick()
{
    const QString dbName = LendingField(ClientDataSet1, "database_name");
    const QString branchName = LendingField(ClientDataSet1, "branch_name");
    if (!Confirmed("Branch Name: " + branchName + "\nDatabase Name: " + dbName
                   + "\n\nTruncate database is a permanent action\nthat cannot be undone.\n\nTruncate database?"))
        return;
    if (RowSelected(ClientDataSet1))
        LogAndStart<TruncatedLogger, TTruncateDB>(FDConnection1, dbName, branchName, settings);
}

void TForm1::DropDatabaseClick()
{
    const QString dbName = LendingField(ClientDataSet1, "database_name");
    const QString branchName = LendingField(ClientDataSet1, "branch_name");
    if (!Confirmed("Branch Name: " + branchName + "\nDatabase Name: " + dbName
                   + "\n\nDropping database is a permanent action\nthat cannot be undone.\n\nDrop database?"))
        return;
    QString typed;
    if (InputDlg("Confirm Drop Database", "Password:", typed, true) != mrOk)
        typed.clear();
    if (typed.isEmpty()) {
        MessageDlg("Database drop cancelled.", mtInformation, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    if (typed != DropConfirmationPassword) {
        MessageDlg("Invalid password! Database drop cancelled.", mtError, TMsgDlgButtons{mbOK}, 0);
        return;
    }
    if (RowSelected(ClientDataSet1))
        LogAndStart<DroppedLogger, TDropDB>(FDConnection1, dbName, branchName, settings);
}

void TForm1::MenuItem1Click()
{
    // Raises the data set's error while the list is not open.
    const QString dbName = FDQuery3.FieldByName("DatabaseName").AsString();
    if (!Confirmed("Database Name: " + dbName + "\n\nThis may take a while. Do you really\nwant to create backup for\n"
                   + dbName))
        return;
    if (RowSelected(FDQuery3))
        StartOperation<TBackupDB>(dbName, settings);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (!MayStopRunningOperations()) {
        event->ignore();
        return;
    }
    if (RunningOperation::Count() > 0)
        TThread::StopAll(OperationStopBound);
    QMainWindow::closeEvent(event);
}

QWidget* TForm1::MainForm()
{
    return this;
}

void TForm1::SetStatusText(const QString& text)
{
    Label1->setText(text);
}

void TForm1::SetRestoreProgress(int position)
{
    // The bar holds its range: a reading past the end shows it full.
    ProgressBar1->setValue(std::clamp(position, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm1::AddMemoLine(const QString& line)
{
    Memo1->appendPlainText(line);
}

QString TForm1::ClientId() const
{
    return volumeSerial;
}

const ConnectionSettings& TForm1::Settings() const
{
    return settings;
}

TFDConnection& TForm1::Connection()
{
    return FDConnection1;
}

void TForm1::StartServerClock(const QDateTime& clock)
{
    serverClock = clock;
    Timer1.start();
}

void TForm1::Timer1Timer()
{
    serverClock = serverClock.addSecs(1);
    Label4->setText("Server Date/Time: " + FormatDateTime(TickFormat, serverClock) + " (" + serverTimeZone + ")");
}
