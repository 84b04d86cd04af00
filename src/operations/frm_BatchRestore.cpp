/*
 * Builds and runs the batch-restore window, a fixed-size dialog whose grid shows an in-memory
 * table with one row per backup archive. Rows come from a multi-file dialog or from a zip that a
 * thread unpacks. Each appended row gets an integer key from nextRowKey, and the pop-up exclusion,
 * the job list, the outcome reset and the progress readings all find rows by that key through
 * RowOfKey, because view row numbers shift when a row is deleted. Restore copies every row into a
 * BatchItem, clears their outcomes and hands them to a TBatchRes worker with a shared token; the
 * window keeps only a weak copy, which tells it whether that batch still runs. Row colours and the
 * progress cell are repainted from bckProgress and the keys in finishedRows.
 */
#include "operations/frm_BatchRestore.h"

#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/TextContrast.h"
#include "operations/BackupArchive.h"
#include "operations/BatchRes.h"
#include "operations/UnzipThread.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TBatchRestore* BatchRestore = nullptr;

namespace {

// A 10 x 10 coloured square at y 9 for the legend; the caller places its caption about 15 px to
// the right.
QFrame* LegendSquare(QWidget* parent, const QColor& colour, int left)
{
    auto* square = new QFrame(parent);
    square->setGeometry(left, 9, 10, 10);
    SetPanelColour(square, colour);
    return square;
}

QLabel* LegendText(QWidget* parent, const QString& text, int left)
{
    // Legend captions sit at y 4 with font size 13, so they line up with the squares at y 9.
    QLabel* label = PlaceLabel(parent, text, left, 4);
    label->setFont(FormFont(13));
    SetCaption(label, text);
    return label;
}

// Every button shares y 300, just below the grid, which ends at 25 + 273 = 298.
QPushButton* PlaceButton(QWidget* parent, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 300, 153, 25);
    return button;
}

// The progress cell: the row's background, and for a value above 0 a green
// bar over that share of the cell with the value centred on the cell, in a
// colour that stands out on the bar where it lies on it.
class ProgressCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        // For a row that has its own colours, the selected state is removed, so the style paints
        // the row's colour rather than the selection highlight.
        if (index.data(DataSetModel::HookColoursRole).toBool())
            cell.state &= ~QStyle::State_Selected;
        bool isNumber = false;
        // The text is parsed and then cleared, so the base drawing paints only the background; the
        // number is drawn by hand below.
        const int value = cell.text.toInt(&isNumber);
        cell.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        const QRect area = option.rect;
        // A non-number, 0 or an outcome below 0 (-1 invalid, -2 corrupted) gives width 0, so the
        // cell shows only its background.
        const int width = isNumber ? ProgressBarWidth(area.width(), value) : 0;
        if (width <= 0)
            return;
        // The bar is capped at the cell, so a value above 100 fills it. For example, a 110 px cell
        // at 50 gives a 55 px bar.
        const QRect bar(area.left(), area.top(), qMin(width, area.width()), area.height());
        const QString number = QString::number(value);
        const QFontMetrics metrics(cell.font);
        const int textWidth = metrics.horizontalAdvance(number);
        const QRect text(area.left() + (area.width() - textWidth) / 2,
                         area.top() + (area.height() - metrics.height()) / 2, textWidth, metrics.height());
        const QPalette::ColorGroup group = cell.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor cellText =
            cell.palette.color(group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);

        painter->save();
        painter->fillRect(bar, ProgressBarColour);
        painter->setFont(cell.font);
        // The number is drawn twice under two clips: over the bar in a colour that contrasts with
        // green, and right of the bar in the cell's text colour. A number straddling the bar's end
        // changes colour at that edge.
        painter->setClipRect(bar);
        painter->setPen(ContrastingTextColour(ProgressBarColour));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, number);
        // QRect::right() is left + width - 1, so the second clip starts one pixel past the bar,
        // with width area.right() - bar.right().
        painter->setClipRect(QRect(bar.right() + 1, area.top(), area.right() - bar.right(), area.height()));
        painter->setPen(cellText);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, number);
        painter->restore();
    }
};

// The fields of BatchGridRow, in the table's order.
const QString bckLocation = QStringLiteral("bckLocation");
const QString databaseName = QStringLiteral("databaseName");
const QString dateCreated = QStringLiteral("dateCreated");
const QString bckStatus = QStringLiteral("bckStatus");
const QString bckProgress = QStringLiteral("bckProgress");
const QString bckKey = QStringLiteral("bckKey");

}   // namespace

// Restored is tested first, so a row in finishedRows is green whatever its progress. A plain
// percentage returns empty colours, meaning the grid's own.
CellColours BatchRowColours(bool restored, int progress)
{
    if (restored)
        return {clLightgreen, ContrastingTextColour(clLightgreen)};
    if (progress == RowInvalid)
        return {clGold, ContrastingTextColour(clGold)};
    if (progress == RowCorrupted)
        return {clTomato, ContrastingTextColour(clTomato)};
    return {};
}

int ProgressBarWidth(int cellWidth, int value)
{
    if (value <= 0)
        return 0;
    // The product is taken in 64 bits so a wide cell times a large value cannot overflow, and the
    // result is capped at INT_MAX. It truncates: 110 px at 37 gives 4070 / 100 = 40.
    return static_cast<int>(std::min<long long>(static_cast<long long>(cellWidth) * value / 100, INT_MAX));
}

TBatchRestore::TBatchRestore(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("BatchRestore"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // A pixel smaller than the layout's font, so that at the desktop's font,
    // wider than the layout's, the buttons' captions fit them.
    setFont(FormFont(11));

    // The client area is 655 x 354 below the menu bar; the layout keeps the
    // window fixed at that size plus the bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // With SetFixedSize the layout fixes the window at its contents' size hint: the 655 x 354
    // client plus the menu bar.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The menus must exist before setMenuBar takes MainMenu1, and the client area must exist
    // before CreateBatchTable binds DBGrid1.
    BuildMenus();
    layout->setMenuBar(MainMenu1);
    auto* client = new QWidget(this);
    client->setFixedSize(655, 354);
    layout->addWidget(client);
    BuildClientArea(client);

    ReadSettings();
    CreateBatchTable();

    connect(BatchFiles1, &QAction::triggered, this, &TBatchRestore::BatchFiles1Click);
    connect(BatchFileszip1, &QAction::triggered, this, &TBatchRestore::BatchFileszip1Click);
    connect(btnRestore, &QPushButton::clicked, this, &TBatchRestore::btnRestoreClick);
    connect(btnClear, &QPushButton::clicked, this, &TBatchRestore::btnClearClick);
    connect(removeBck1, &QAction::triggered, this, &TBatchRestore::removeBck1Click);
}

void TBatchRestore::BuildMenus()
{
    MainMenu1 = new QMenuBar(this);
    Menu1 = MainMenu1->addMenu(QStringLiteral("Menu"));
    BatchFiles1 =
        Menu1->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Batch Files (Multiple)"));
    BatchFileszip1 =
        Menu1->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Batch Files (*.zip)"));
    Exit1 = Menu1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Exit"));

    PopupMenu1 = new QMenu(this);
    removeBck1 = PopupMenu1->addAction(QStringLiteral("Exlude Backup"));
}

void TBatchRestore::BuildClientArea(QWidget* client)
{
    DBGrid1 = new QTableView(client);
    DBGrid1->setGeometry(8, 25, 639, 273);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Right-clicks go to ShowPopup with the position in viewport coordinates.
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, &TBatchRestore::ShowPopup);

    Panel1 = new QFrame(client);
    // The status strip fills the bottom 23 px of the client area.
    Panel1->setGeometry(0, 354 - 23, 655, 23);
    SetPanelColour(Panel1, clDarkslategray);
    Label1 = PlaceLabel(Panel1, QStringLiteral("Status"), 8, 4);
    SetFontColour(Label1, Qt::white);

    btnRestore = PlaceButton(client, QStringLiteral("Restore Multiple backup"), 494);
    btnClear = PlaceButton(client, QStringLiteral("Clear Backup Selection"), 8);

    Panel2 = LegendSquare(client, clLightgreen, 421);
    Label3 = LegendText(client, QStringLiteral("Restored"), 438);
    Panel3 = LegendSquare(client, clTomato, 498);
    Label4 = LegendText(client, QStringLiteral("Corrupted"), 513);
    Panel4 = LegendSquare(client, clGold, 582);
    Label5 = LegendText(client, QStringLiteral("Invalid"), 597);
}

void TBatchRestore::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

void TBatchRestore::CreateBatchTable()
{
    // Six fields are defined before CreateDataSet opens the empty table; the key and the location
    // are stored but not shown.
    ClientDataSet1 = new TClientDataSet(this);
    ClientDataSet1->FieldDefs.Add(bckLocation, ftString, 255);
    ClientDataSet1->FieldDefs.Add(databaseName, ftString, 255);
    ClientDataSet1->FieldDefs.Add(dateCreated, ftString, 20);
    ClientDataSet1->FieldDefs.Add(bckStatus, ftString, 100);
    ClientDataSet1->FieldDefs.Add(bckProgress, ftInteger);
    ClientDataSet1->FieldDefs.Add(bckKey, ftInteger);
    ClientDataSet1->CreateDataSet();

    DataSource1 = new DataSetModel(this);
    DataSource1->setDataSet(ClientDataSet1);
    // Only four fields become columns, so the progress field is column 3, the column that gets the
    // delegate below.
    DataSource1->setColumns({
        {databaseName, QStringLiteral("Database Name"), 267},
        {dateCreated, QStringLiteral("Date Created"), 126},
        {bckStatus, QStringLiteral("Status"), 97},
        {bckProgress, QStringLiteral(" Progress %"), 110, Qt::AlignCenter},
    });
    // The field name is not used by the callback, so every cell of a row gets the same colours.
    DataSource1->setCellColours(
        [this](int row, const QString& fieldName) { return DBGrid1DrawColumnCell(row, fieldName); });
    DataSource1->bindView(DBGrid1);
    DBGrid1->setItemDelegateForColumn(3, new ProgressCellDelegate(DBGrid1));
}

void TBatchRestore::AppendBatchRow(const BatchGridRow& row)
{
    ClientDataSet1->Append();
    ClientDataSet1->FieldByName(bckLocation).SetAsString(row.bckLocation);
    ClientDataSet1->FieldByName(databaseName).SetAsString(row.databaseName);
    ClientDataSet1->FieldByName(dateCreated).SetAsString(row.dateCreated);
    ClientDataSet1->FieldByName(bckStatus).SetAsString(row.bckStatus);
    ClientDataSet1->FieldByName(bckProgress).SetAsInteger(row.bckProgress);
    // Post-increment means keys are never reused: after the row with key 0 is deleted, the next
    // row still gets 1.
    ClientDataSet1->FieldByName(bckKey).SetAsInteger(nextRowKey++);
    ClientDataSet1->Post();
}

void TBatchRestore::BatchFiles1Click()
{
    TOpenDialogOptions dialog;
    dialog.Title = QStringLiteral("Select .tar.gz Files");
    dialog.Filter = QStringLiteral("Compressed Files (*.tar.gz)|*.tar.gz|All Files (*.*)|*.*");
    dialog.AllowMultiSelect = true;
    dialog.FileMustExist = true;
    QStringList paths;
    if (!ExecuteOpenDialog(this, dialog, paths))
        return;
    // A date that does not convert stops here; the rows added before stay.
    try {
        for (const QString& path : paths) {
            const QString text = ParseBackupDate(path);
            const QDateTime created = BackupDateFromText(text);
            // Each row stores the full path, the file name as its database name, the parsed date
            // text and its age, and progress 0.
            AppendBatchRow({path, QFileInfo(path).fileName(), text, AgeText(created), 0});
        }
    } catch (const Exception& e) {
        ShowApplicationException(e.Message());
    }
}

void TBatchRestore::BatchFileszip1Click()
{
    TOpenDialogOptions dialog;
    dialog.Title = QStringLiteral("Select .zip File");
    dialog.Filter = QStringLiteral("Compressed Files (*.zip)|*.zip");
    dialog.FileMustExist = true;
    QStringList paths;
    if (!ExecuteOpenDialog(this, dialog, paths))
        return;
    // Multi-select is off, so only the first path is used.
    const QFileInfo zip(paths.first());
    // The folder is beside the zip and named after it minus its last suffix: "a.b.zip" gives
    // "a.b". A folder that already exists is used as it is.
    const QString folder = zip.absoluteDir().filePath(zip.completeBaseName());
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowApplicationException("Cannot create the folder '" + folder + "'.");
        return;
    }
    // The table is opened if it is not active, before the thread is started with it.
    if (!ClientDataSet1->Active())
        ClientDataSet1->Open();
    new TUnzipThread(zip.absoluteFilePath(), folder, &extractedArchives, this, false);
}

void TBatchRestore::btnRestoreClick()
{
    // This check comes first, so a second press during a batch neither rebuilds the job list nor
    // resets any row.
    if (BatchRunning()) {
        SetCaption(Label1, BatchStillRunningText);
        return;
    }
    BuildJobList();
    if (items.isEmpty()) {
        ShowMessage(QStringLiteral("No backup information available."));
        return;
    }
    // Outcomes are cleared before the worker starts, so old colours and bars do not mix with the
    // new readings.
    ClearOutcomes(items);
    StartBatch(items);
}

void TBatchRestore::ClearOutcomes(const QList<BatchItem>& jobs)
{
    TClientDataSet& table = *ClientDataSet1;
    // RecNo is 1-based, and 0 when there is no current row. That is why only a positive value is
    // restored at the end.
    const int current = table.RecNo();
    for (const BatchItem& job : jobs) {
        finishedRows.removeAll(job.rowKey);
        // SetRecNo is 1-based, hence the + 1 on the 0-based view row.
        table.SetRecNo(RowOfKey(job.rowKey) + 1);
        table.Edit();
        table.FieldByName(bckProgress).SetAsInteger(0);
        table.Post();
    }
    if (current > 0)
        table.SetRecNo(current);
    // The grid is repainted by hand because finishedRows lies outside the table and a change to it
    // produces no model signal.
    DBGrid1->viewport()->update();
}

void TBatchRestore::StartBatch(const QList<BatchItem>& jobs)
{
    // The worker receives the only strong copy of the token, so batchRun expires as soon as the
    // worker releases it.
    auto run = std::make_shared<const BatchRunToken>();
    batchRun = run;
    new TBatchRes(jobs, settings.Server, settings.mySQLUsername, settings.mySQLPassword, settings.SSHUsername,
                  settings.SSHPassword, this, std::move(run), false);
}

bool TBatchRestore::BatchRunning() const
{
    // A default weak_ptr is expired, so this is false before any batch has started.
    return !batchRun.expired();
}

void TBatchRestore::ShowPopup(const QPoint& at)
{
    const QModelIndex index = DBGrid1->indexAt(at);
    // The key is stored, not the row number, so the later removal hits the same row even after
    // other rows have shifted.
    pickedRowKey = index.isValid() ? std::optional<int>(RowKey(index.row())) : std::nullopt;
    removeBck1->setEnabled(pickedRowKey.has_value() && !BatchRunning());
    // The position is in viewport coordinates and is mapped to global coordinates for the menu.
    PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at));
}

void TBatchRestore::btnClearClick()
{
}

void TBatchRestore::removeBck1Click()
{
    // The checks are repeated here because the batch may have started, or the row may have gone,
    // while the menu was open.
    if (BatchRunning() || !pickedRowKey)
        return;
    const int picked = RowOfKey(*pickedRowKey);
    if (picked < 0)
        return;
    // Delete removes the current row: the picked row is made current for
    // it, and the row that was current before becomes so again.
    TClientDataSet& table = *ClientDataSet1;
    // A 0-based row, -1 when there is no current row. The previous current row is remembered by
    // key unless it is the one being deleted.
    const int current = table.RecNo() - 1;
    const std::optional<int> currentKey =
        current >= 0 && current != picked ? std::optional<int>(RowKey(current)) : std::nullopt;
    table.SetRecNo(picked + 1);
    finishedRows.removeAll(*pickedRowKey);
    table.Delete();
    // Deleting a row above the previous current row moves it up one: deleting row 2 while row 5
    // was current leaves it at row 4, which is found by its key.
    if (currentKey)
        table.SetRecNo(RowOfKey(*currentKey) + 1);
}

CellColours TBatchRestore::DBGrid1DrawColumnCell(int row, const QString& /*fieldName*/) const
{
    // An inactive table or an out-of-range row gets the grid's own colours.
    if (!ClientDataSet1->Active() || row < 0 || row >= ClientDataSet1->RecordCount())
        return {};
    return BatchRowColours(finishedRows.contains(RowKey(row)), ClientDataSet1->ValueAt(row, bckProgress).toInt());
}

int TBatchRestore::RowKey(int row) const
{
    return ClientDataSet1->ValueAt(row, bckKey).toInt();
}

int TBatchRestore::RowOfKey(int rowKey) const
{
    // A linear search through the view rows, repeated for every lookup by key.
    for (int row = 0; row < ClientDataSet1->RecordCount(); ++row)
        if (RowKey(row) == rowKey)
            return row;
    return -1;
}

void TBatchRestore::BuildJobList()
{
    items.clear();
    const TClientDataSet& table = *ClientDataSet1;
    if (!table.Active())
        return;
    for (int row = 0; row < table.RecordCount(); ++row)
        items.append({RowKey(row), table.TextAt(row, databaseName), table.TextAt(row, bckLocation)});
}

void TBatchRestore::UpdateBackupProgress(int rowKey, int progress)
{
    const int row = RowOfKey(rowKey);
    // A reading for a row that has been excluded is dropped.
    if (row < 0)
        return;
    TClientDataSet& table = *ClientDataSet1;
    table.SetRecNo(row + 1);
    table.Edit();
    table.FieldByName(bckProgress).SetAsInteger(progress);
    table.Post();
    // Only exactly 100 marks a row restored. A repeated 100 appends the key again, and the
    // removeAll calls drop every copy.
    if (progress == RowRestored) {
        finishedRows.append(rowKey);
        DBGrid1->viewport()->update();
    }
}
