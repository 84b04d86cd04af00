#pragma once

#include "common/ConnectionSettings.h"
#include "gui/DataSetModel.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPoint;
class QPushButton;
class QTableView;
class TClientDataSet;

// One row of the batch grid (the table of ClientDataSet1). The table also
// holds each row's key, which the window gives it when it is appended.
struct BatchGridRow {
    QString bckLocation;    // full local path of the archive
    QString databaseName;   // its file name
    QString dateCreated;    // ParseBackupDate
    QString bckStatus;      // AgeText when the row was added
    // 0 when added; a percentage from the progress monitor; else one of
    // the outcomes below.
    int bckProgress = 0;
};

// The outcomes of an archive in its row's bckProgress.
// Restored: every step succeeded.
inline constexpr int RowRestored = 100;
// Refused, or failed before its database was touched.
inline constexpr int RowInvalid = -1;
// Failed after its database was dropped: it is gone or loaded in part.
inline constexpr int RowCorrupted = -2;

// One archive of a batch, taken from one row. Outcomes and readings reach
// the row by its key, which stays with it when other rows are excluded.
struct BatchItem {
    int rowKey = 0;
    QString fileName;
    QString localPath;
    bool operator==(const BatchItem&) const = default;
};

// Held by the batch worker a window starts, until the worker is freed. The
// window holds it weakly, so it sees whether its batch still runs without
// waiting for the worker and without a report from it.
struct BatchRunToken { };

// What "Restore Multiple backup" says while the window's batch runs.
inline const QString BatchStillRunningText =
    QStringLiteral("The batch restore is still running: a new one can start once it has ended.");

// The colours of the batch grid and its legend.
inline const QColor clLightgreen(144, 238, 144);
inline const QColor clGold(255, 215, 0);
inline const QColor clTomato(255, 99, 71);
inline const QColor clDarkslategray(47, 79, 79);
inline const QColor ProgressBarColour(0, 128, 0);

// The colours of a row: light green once restored, otherwise gold when it
// is invalid and tomato when it is corrupted (its progress), otherwise the
// grid's own; text on those in the colour that stands out on them.
CellColours BatchRowColours(bool restored, int progress);

// The width of the progress bar in a cell cellWidth wide: value per cent of
// it, cut to whole pixels; 0 (no bar and no number) for value 0 or less.
int ProgressBarWidth(int cellWidth, int value);

// The batch-restore window: a grid of backup archives (one BatchGridRow
// each) that are restored one after the other.
class TBatchRestore : public QDialog {
    Q_OBJECT
public:
    explicit TBatchRestore(QWidget* Owner);

    QMenuBar* MainMenu1;
    QMenu* Menu1;
    QAction* BatchFiles1;
    QAction* BatchFileszip1;
    QAction* Exit1;
    QTableView* DBGrid1;
    QFrame* Panel1;
    QLabel* Label1;
    QPushButton* btnRestore;
    QPushButton* btnClear;
    QFrame* Panel2;
    QLabel* Label3;
    QFrame* Panel3;
    QLabel* Label4;
    QFrame* Panel4;
    QLabel* Label5;
    QMenu* PopupMenu1;
    QAction* removeBck1;
    TClientDataSet* ClientDataSet1;
    DataSetModel* DataSource1;

    // Adds .tar.gz archives chosen in a file dialog, one row each.
    void BatchFiles1Click();
    // Unpacks a chosen .zip of archives into a folder beside it, on a thread
    // that adds a row for each lending archive in it.
    void BatchFileszip1Click();
    // Restores every row in one batch, each row starting without the
    // outcome and readings of an earlier batch. While the batch this window
    // started runs, it starts nothing and says so in the status label.
    void btnRestoreClick();
    void btnClearClick();
    // "Exlude Backup": removes the row the pop-up menu was opened over,
    // wherever readings have moved the current row since; the current row
    // stays current. Does nothing (and the entry is disabled) when the menu
    // was opened over no row, and while a batch started by this window runs:
    // that batch restores every archive it started with, so the grid keeps
    // showing them all.
    void removeBck1Click();
    // The colours of a cell of view row `row`.
    CellColours DBGrid1DrawColumnCell(int row, const QString& fieldName) const;

    // Refills the job list with one BatchItem per row, first to last. The
    // table's current row stays where it is.
    void BuildJobList();
    // Writes progress into the row with key rowKey (making it the current
    // row); exactly 100 marks the row as restored. Ignored for a row that
    // does not exist (any more). GUI thread only.
    void UpdateBackupProgress(int rowKey, int progress);
    // Appends and posts a row, with the next key: 0 for the window's first
    // row, then one more for each row.
    void AppendBatchRow(const BatchGridRow& row);

    // The job list of the last Restore.
    const QList<BatchItem>& Items() const { return items; }
    // Keys of the rows that the batch that last took them restored, in the
    // order they were.
    const QList<int>& FinishedRows() const { return finishedRows; }
    // The archives that this window's zip threads have listed.
    const QStringList& ExtractedArchives() const { return extractedArchives; }

private:
    void ReadSettings();
    void BuildMenus();
    void BuildClientArea(QWidget* client);
    void CreateBatchTable();
    // The jobs' rows as new rows: progress 0, not restored. The current row
    // stays where it is.
    void ClearOutcomes(const QList<BatchItem>& jobs);
    // Starts the batch worker with a copy of jobs, the server address, the
    // MySQL and SSH logins, this window to report to and a new batch token;
    // the worker is not kept.
    void StartBatch(const QList<BatchItem>& jobs);
    // True while the batch worker started by this window exists.
    bool BatchRunning() const;
    // Opens the pop-up menu at `at` (viewport coordinates) for the row
    // there, if any.
    void ShowPopup(const QPoint& at);
    // The key of view row `row`.
    int RowKey(int row) const;
    // The view row of the row with key rowKey; -1 when there is none.
    int RowOfKey(int rowKey) const;

    // Only the server address, the MySQL user and password and the SSH user
    // and password are used; the ports are read and ignored.
    ConnectionSettings settings;
    QList<int> finishedRows;
    int nextRowKey = 0;
    // The token of the batch this window started last; expired once its
    // worker has been freed.
    std::weak_ptr<const BatchRunToken> batchRun;
    // The key of the row the pop-up menu was last opened over; none when it
    // was opened over no row.
    std::optional<int> pickedRowKey;
    QList<BatchItem> items;
    QStringList extractedArchives;
};

extern TBatchRestore* BatchRestore;
