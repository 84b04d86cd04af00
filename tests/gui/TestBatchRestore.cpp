/*
 * Drives the batch-restore window the way a user would, with scripted message boxes and file
 * dialogs supplying the answers. Each test builds a TBatchRestore and works it through its
 * actions, the Restore button or UpdateBackupProgress. It then reads back the ClientDataSet1 rows,
 * the grid's current row, FinishedRows and the painted colours. Zip extraction runs on a thread,
 * so those tests pump events until rows or a box appear and call FinishThreads before any check.
 * The last test checks that WindowLink reaches a window from a worker thread only while that
 * window exists.
 */
#include "BatchGridTestSupport.h"

#include "gui/Dialogs.h"
#include "gui/TextContrast.h"
#include "operations/BackupArchive.h"
#include "operations/WorkerFrame.h"
#include "operations/WindowLink.h"
#include "operations/frm_BatchRestore.h"
#include "platform/DataSet.h"
#include "platform/DateTimeFormat.h"
#include "platform/Thread.h"
#include "support/ProcessEvents.h"
#include "support/QtPrinters.h"
#include "support/TestSettings.h"
#include "support/ZipFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Creates or truncates the file and writes `data`; a failed open ends only this helper, as ASSERT
// in a void function returns from it and records the failure.
void Touch(const QString& path, const QByteArray& data = "archive")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The archive name the backup gives a database at `when`.
QString Stamped(const QString& database, const QDateTime& when)
{
    // Day comes before month: "zorvsoftdb1" at 5 March 2026 14:07:09 gives
    // "zorvsoftdb1_05032026140709.tar.gz".
    return database + "_" + when.toString("ddMMyyyyhhmmss") + ".tar.gz";
}

// What the grid shows in row `row` of the table, without the location.
QStringList Row(const TBatchRestore& window, int row)
{
    // Reads the four shown fields by row index through TextAt; the bckLocation field is checked on
    // its own where a test needs it.
    const TClientDataSet& table = *window.ClientDataSet1;
    return {table.TextAt(row, "databaseName"), table.TextAt(row, "dateCreated"), table.TextAt(row, "bckStatus"),
            table.TextAt(row, "bckProgress")};
}

// Once what a zip thread shows has been seen: lets it end.
void FinishThreads()
{
    // Waits up to 60 seconds for every thread to stop, then runs the events still queued for the
    // GUI thread so their effects are in place before the checks.
    ASSERT_TRUE(TThread::StopAll(60s));
    QCoreApplication::processEvents();
}

// Its result is whatever ProcessEventsUntil returns for an exact match of the row count, so a
// count that overshoots `rows` also counts as a miss.
bool ProcessEventsUntilRows(const TBatchRestore& window, int rows)
{
    return ProcessEventsUntil([&] { return window.ClientDataSet1->RecordCount() == rows; });
}

class BatchRestoreWindow : public ::testing::Test {
protected:
    // Every test starts from the local server settings; the restore test overwrites them with a
    // server that cannot be reached.
    void SetUp() override { TestSettings::WriteLocalServer(); }

    // Each row gets a path inside the temporary folder, although no file is written there. All
    // rows share the same date, the "1 Day" status and progress 0, so only the name tells them
    // apart.
    void AddRows(TBatchRestore& window, int count)
    {
        for (int i = 0; i < count; ++i)
            window.AppendBatchRow({dir.filePath(QString("vodozevo_%1.tar.gz").arg(i)),
                                   QString("vodozevo_%1.tar.gz").arg(i), "05/03/2026 14:07:09", "1 Day", 0});
    }

    // Records every message box the window raises, so tests can read the kind and text of each
    // one.
    MessageBoxScript boxes;
    // Answers file dialogs in the order they open and keeps the options each one was shown with.
    FileDialogScript dialogs;
    // Holds the archives and extraction folders a test creates; it is removed along with the
    // fixture.
    QTemporaryDir dir;
};

TEST_F(BatchRestoreWindow, AddsChosenArchivesUntilOneHasADateThatDoesNotConvert)
{
    // Three days back, so the stamped archive's status reads "3 Days".
    const QDateTime threeDaysAgo = LocalNow().addDays(-3);
    const QString stamped = dir.filePath(Stamped("zorvsoftdb1", threeDaysAgo));
    const QString plain = dir.filePath("plain.tar.gz");
    // The stamp's month field is 13, which becomes '05/13/2026 14:07:09' and fails to convert.
    const QString badMonth = dir.filePath("zorvsoftdb2_05132026140709.tar.gz");
    const QString after = dir.filePath(Stamped("zorvsoftdb3", threeDaysAgo));
    for (const QString& path : {stamped, plain, badMonth, after})
        Touch(path);
    TBatchRestore window(nullptr);

    // A cancelled dialog adds nothing, but it is still recorded, which is why two dialogs are
    // counted below.
    dialogs.Cancel();
    window.BatchFiles1->trigger();
    EXPECT_EQ(window.ClientDataSet1->RecordCount(), 0);

    dialogs.Choose({stamped, plain, badMonth, after});
    window.BatchFiles1->trigger();
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    // Index 1 holds the options of the second dialog, the one that chose files.
    const TOpenDialogOptions shown = dialogs.Shown()[1];
    EXPECT_EQ(shown.Title, "Select .tar.gz Files");
    EXPECT_EQ(shown.Filter, "Compressed Files (*.tar.gz)|*.tar.gz|All Files (*.*)|*.*");
    EXPECT_TRUE(shown.AllowMultiSelect);
    EXPECT_TRUE(shown.FileMustExist);

    // Only the two files before badMonth are added; `after` comes later in the list and is never
    // reached.
    ASSERT_EQ(window.ClientDataSet1->RecordCount(), 2);
    EXPECT_EQ(Row(window, 0), QStringList({QFileInfo(stamped).fileName(), threeDaysAgo.toString("dd/MM/yyyy hh:mm:ss"),
                                           "3 Days", "0"}));
    EXPECT_EQ(window.ClientDataSet1->TextAt(0, "bckLocation"), stamped);
    // Without a stamp: the file's creation time, a few seconds ago.
    const QStringList second = Row(window, 1);
    EXPECT_EQ(second[0], "plain.tar.gz");
    // Allows up to a minute between the file's creation and this check.
    EXPECT_LT(qAbs(BackupDateFromText(second[1]).secsTo(LocalNow())), 60);
    // The age depends on timing, so either singular or plural seconds is accepted.
    EXPECT_TRUE(second[2].endsWith("Seconds") || second[2] == "1 Second") << second[2].toStdString();

    // The failed conversion shows up as exactly one exception box, carrying the conversion's own
    // message.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_EQ(boxes.Texts()[0], "'05/13/2026 14:07:09' is not a valid date and time");
}

TEST_F(BatchRestoreWindow, RestoreTakesEveryRowAndExcludeWorksOnceTheBatchHasEnded)
{
    // No SSH server answers there: each batch ends at its first login.
    TestSettings::Values unreachable = TestSettings::LocalServer();
    // The server setting is replaced with a host where nothing listens, so the SSH login fails
    // quickly.
    unreachable.server = QStringLiteral("127.0.0.2");
    TestSettings::Write(unreachable);
    // Clears earlier boxes, then waits until no RunningOperation remains, so every check below
    // sees a batch that has already ended.
    const auto pressRestore = [this](TBatchRestore& window) {
        boxes.Clear();
        QTest::mouseClick(window.btnRestore, Qt::LeftButton);
        ASSERT_TRUE(ProcessEventsUntil([] { return RunningOperation::Count() == 0; }));
    };
    TBatchRestore window(nullptr);
    // With an empty grid the press shows one message and hands nothing over.
    pressRestore(window);
    EXPECT_EQ(boxes.Texts(), QStringList{"No backup information available."});
    EXPECT_TRUE(window.Items().isEmpty());

    AddRows(window, 3);
    // Outcomes from an earlier batch: -1 on the first row and 100 on the last. SetRecNo is
    // 1-based, so record 2 is view row 1.
    window.UpdateBackupProgress(0, -1);
    window.UpdateBackupProgress(2, 100);
    window.ClientDataSet1->SetRecNo(2);
    pressRestore(window);
    EXPECT_EQ(boxes.Texts(), QStringList{"SSH Connection failure!"});
    EXPECT_EQ(window.Label1->text(), "SSH Connection failure");
    // The batch took every row afresh, also those it never reached: none
    // keeps an earlier batch's outcome, and the current row stays.
    EXPECT_EQ(Column(window, "bckProgress"), QStringList({"0", "0", "0"}));
    EXPECT_TRUE(window.FinishedRows().isEmpty());
    EXPECT_EQ(window.DBGrid1->currentIndex().row(), 1);
    QList<BatchItem> expected;
    for (int i = 0; i < 3; ++i)
        expected.append({i, QString("vodozevo_%1.tar.gz").arg(i), dir.filePath(QString("vodozevo_%1.tar.gz").arg(i))});
    // Each item pairs the row key with the name and the path; here the keys are 0 to 2.
    EXPECT_EQ(window.Items(), expected);

    // Outcomes as a batch writes them; then, the batch having ended, the
    // picked row, here the highlighted one, goes, and the row after it
    // becomes current.
    window.UpdateBackupProgress(0, -1);
    window.UpdateBackupProgress(2, 100);
    window.ClientDataSet1->SetRecNo(2);
    // Removes view row 1, vodozevo_1; vodozevo_2 moves up to view row 1 and becomes current.
    ExcludeRow(window, 1);
    EXPECT_EQ(Column(window, "databaseName"), QStringList({"vodozevo_0.tar.gz", "vodozevo_2.tar.gz"}));
    EXPECT_EQ(window.DBGrid1->currentIndex().row(), 1);
    // The restored row moved up one place and keeps its key and its mark.
    EXPECT_EQ(window.FinishedRows(), QList<int>{2});
    EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "databaseName").background, clLightgreen);
    EXPECT_EQ(window.DBGrid1DrawColumnCell(0, "databaseName").background, clGold);

    // A second press hands every row over again.
    pressRestore(window);
    ASSERT_EQ(window.Items().size(), 2);
    EXPECT_EQ(window.Items()[1].fileName, "vodozevo_2.tar.gz");
    EXPECT_EQ(window.Items()[1].rowKey, 2);

    // Excluding view row 0 twice empties the grid, and the finished mark goes with its row.
    ExcludeRow(window, 0);
    ExcludeRow(window, 0);
    EXPECT_EQ(window.ClientDataSet1->RecordCount(), 0);
    EXPECT_TRUE(window.FinishedRows().isEmpty());
    // New rows start unmarked.
    AddRows(window, 2);
    EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "databaseName").background, std::nullopt);
}

// "Exlude Backup" removes the row the pop-up was opened over, also after a
// reading has moved the current row elsewhere, and leaves the current row
// where it is; opened over no row it is disabled and does nothing.
TEST_F(BatchRestoreWindow, ExcludeRemovesThePickedRowWhereverTheCurrentRowHasMoved)
{
    // Each case right-clicks one view row, then moves the current row with a progress reading
    // before Exclude is chosen.
    const struct {
        QString name;
        int picked;         // view row; -1: below the rows
        int currentAfter;   // moved there by a reading after the pop-up opened
        QStringList names;
        int current;   // view row afterwards
    } cases[] = {
        {"a reading moves to another row", 2, 1, {"vodozevo_0.tar.gz", "vodozevo_1.tar.gz", "vodozevo_3.tar.gz"}, 1},
        {"a reading moves to a row below", 0, 3, {"vodozevo_1.tar.gz", "vodozevo_2.tar.gz", "vodozevo_3.tar.gz"}, 2},
        {"a reading moves to the picked row", 1, 1, {"vodozevo_0.tar.gz", "vodozevo_2.tar.gz", "vodozevo_3.tar.gz"}, 1},
        {"over no row", -1, 1, {"vodozevo_0.tar.gz", "vodozevo_1.tar.gz", "vodozevo_2.tar.gz", "vodozevo_3.tar.gz"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TBatchRestore window(nullptr);
        AddRows(window, 4);
        // Key 3 is marked finished in every case, and in every case it survives, so the check
        // below shows that removals leave keys alone.
        window.UpdateBackupProgress(3, 100);
        RightClickRow(window, c.picked);
        // The Exclude item is enabled only when the right-click landed on a row.
        EXPECT_EQ(window.removeBck1->isEnabled(), c.picked >= 0);
        // A progress reading also makes its row current, as the progress test shows. So the
        // current row can differ from the picked one.
        window.UpdateBackupProgress(c.currentAfter, 45);
        ChooseExclude(window);

        EXPECT_EQ(Column(window, "databaseName"), c.names);
        // RecNo is 1-based, one more than the view row.
        EXPECT_EQ(window.ClientDataSet1->RecNo(), c.current + 1);
        EXPECT_EQ(window.DBGrid1->currentIndex().row(), c.current);
        EXPECT_EQ(window.FinishedRows(), QList<int>{3});
    }
}

TEST_F(BatchRestoreWindow, ProgressGoesToItsRowAndOneHundredMarksItRestored)
{
    TBatchRestore window(nullptr);
    AddRows(window, 3);
    // Rows 5, 3 and -1 are outside 0 to 2, so none of these updates changes anything.
    window.UpdateBackupProgress(5, 50);
    window.UpdateBackupProgress(3, 50);
    window.UpdateBackupProgress(-1, 50);
    EXPECT_EQ(Column(window, "bckProgress"), QStringList({"0", "0", "0"}));

    // A valid reading writes the value and moves the current record there: RecNo 2 is view row 1.
    window.UpdateBackupProgress(1, 45);
    EXPECT_EQ(Column(window, "bckProgress"), QStringList({"0", "45", "0"}));
    EXPECT_EQ(window.ClientDataSet1->RecNo(), 2);
    EXPECT_EQ(window.DBGrid1->currentIndex().row(), 1);
    EXPECT_TRUE(window.FinishedRows().isEmpty());

    // 100 marks the row finished; the later reading of 1 replaces the shown value, but the mark
    // and the green colour stay.
    window.UpdateBackupProgress(1, 100);
    window.UpdateBackupProgress(1, 1);
    EXPECT_EQ(window.FinishedRows(), QList<int>{1});
    EXPECT_EQ(window.ClientDataSet1->TextAt(1, "bckProgress"), "1");
    EXPECT_EQ(window.DBGrid1DrawColumnCell(1, "bckStatus").background, clLightgreen);

    // Once the first row is excluded, what was meant for it reaches no row,
    // and the others still get their own.
    ExcludeRow(window, 0);
    // Key 0 is gone, so -1 reaches no row. Key 2 now sits at view row 1 and gets 100, so the
    // update's first argument is a row key.
    window.UpdateBackupProgress(0, -1);
    window.UpdateBackupProgress(2, 100);
    EXPECT_EQ(Column(window, "bckProgress"), QStringList({"1", "100"}));
    EXPECT_EQ(window.FinishedRows(), QList<int>({1, 2}));
    EXPECT_EQ(window.DBGrid1DrawColumnCell(0, "bckStatus").background, clLightgreen);
}

TEST(BatchRowPaint, RowColoursAndBarWidths)
{
    // A restored row is always green. Otherwise -1 gives gold, -2 gives tomato, and any other
    // value gives no background.
    const struct {
        bool restored;
        int progress;
        std::optional<QColor> background;
    } rows[] = {
        {false, 0, std::nullopt},  {false, 45, std::nullopt}, {false, 1, std::nullopt},
        {false, -1, clGold},       {false, -2, clTomato},     {true, 100, clLightgreen},
        {true, 1, clLightgreen},   {true, -1, clLightgreen},  {true, -2, clLightgreen},
    };
    for (const auto& row : rows) {
        // A text colour comes only with a background, and it must reach LegibleContrast against
        // it.
        const CellColours colours = BatchRowColours(row.restored, row.progress);
        EXPECT_EQ(colours.background, row.background) << row.restored << " " << row.progress;
        if (row.background) {
            ASSERT_TRUE(colours.text.has_value());
            EXPECT_GE(ContrastRatio(*colours.text, *row.background), LegibleContrast);
        } else {
            EXPECT_FALSE(colours.text.has_value());
        }
    }
    // Each entry is cell width, value and expected bar width. 45 of 110 gives 49 (49.5 cut down),
    // 1 of 97 gives 0, and 150 gives 165, so the width is not limited to the cell.
    const int widths[][3] = {{110, 0, 0},     {110, -1, 0}, {110, 45, 49},          {110, 100, 110},
                             {110, 150, 165}, {97, 1, 0},   {110, INT_MAX, INT_MAX}};
    for (const auto& [cell, value, width] : widths)
        EXPECT_EQ(ProgressBarWidth(cell, value), width) << value;
}

TEST_F(BatchRestoreWindow, TheGridPaintsRowColoursAndProgressBars)
{
    TBatchRestore window(nullptr);
    // The values cover an empty bar, a partial bar, both failure outcomes, a full bar and one over
    // 100.
    const int progress[] = {0, 45, -1, -2, 100, 150};
    const int rows = std::size(progress);
    AddRows(window, rows);
    for (int row = 0; row < rows; ++row)
        window.UpdateBackupProgress(row, progress[row]);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Grabs only the viewport, so the rects from visualRect map straight onto image pixels.
    const QImage image = window.DBGrid1->viewport()->grab().toImage();
    const QColor green = ProgressBarColour;

    const QMap<int, QColor> outcomes = {{-1, clGold}, {-2, clTomato}, {100, clLightgreen}};
    for (int row = 0; row < rows; ++row) {
        const QRect name = window.DBGrid1->visualRect(window.DataSource1->index(row, 0));
        // Samples a pixel inside the name cell, 3 pixels left of its right edge and 2 below its
        // top.
        const QColor background = image.pixelColor(name.right() - 3, name.top() + 2);
        // Rows with an outcome must show its colour; the rest must show none of the three outcome
        // colours.
        if (outcomes.contains(progress[row]))
            EXPECT_EQ(background, outcomes[progress[row]]) << row;
        else
            EXPECT_FALSE(outcomes.values().contains(background)) << row;

        const QRect cell = window.DBGrid1->visualRect(window.DataSource1->index(row, 3));
        // Painting stops at the cell edge, so for 150 the expected bar is the full cell width.
        const int bar = qMin(ProgressBarWidth(cell.width(), progress[row]), cell.width());
        const int top = cell.top() + 2;
        // The first pixel is the bar colour exactly when the bar has a positive width.
        EXPECT_EQ(image.pixelColor(cell.left() + 1, top) == green, bar > 0) << row;
        if (bar > 0) {
            EXPECT_EQ(image.pixelColor(cell.left() + bar - 2, top), green) << row;
        }
        // The pixel past the bar is checked only when the bar ends far enough from the cell edge
        // for that pixel to lie inside the cell.
        if (bar > 0 && bar < cell.width() - 4) {
            EXPECT_NE(image.pixelColor(cell.left() + bar + 2, top), green) << row;
        }
        // A value above 100 fills its own cell and no more.
        if (cell.right() + 3 < image.width()) {
            EXPECT_NE(image.pixelColor(cell.right() + 3, top), green) << row;
        }
    }
}

TEST_F(BatchRestoreWindow, AZipOfArchivesAddsARowForEachLendingArchiveAtItsTop)
{
    // Built in UTC, but read back below as "05/03/2026 14:07:09", the same clock time.
    const QDateTime stamp(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC);
    const QString zip = dir.filePath("march.zip");
    // Four entries. Only the two top-level .tar.gz files become rows: the stamped one takes its
    // stamp's date, and the plain one takes its creation time. notes.txt and the nested archive
    // are extracted but not listed.
    ZipFixture(zip)
        .File(Stamped("vodozevo_1", stamp), "first")
        .File("vodozevo_2.tar.gz", "second")
        .File("notes.txt", "text")
        .File("older/" + Stamped("vodozevo_3", stamp), "third");
    TBatchRestore window(nullptr);
    dialogs.Choose({zip});
    window.BatchFileszip1->trigger();
    // Rows arrive from the extraction thread, so events are pumped until both appear.
    ASSERT_TRUE(ProcessEventsUntilRows(window, 2));
    FinishThreads();

    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].Title, "Select .zip File");
    EXPECT_EQ(dialogs.Shown()[0].Filter, "Compressed Files (*.zip)|*.zip");
    EXPECT_FALSE(dialogs.Shown()[0].AllowMultiSelect);
    EXPECT_EQ(boxes.Count(), 0);

    // The zip's contents go into a folder named after the zip, without ".zip", next to it.
    const QString folder = dir.filePath("march");
    for (const QString& file : {Stamped("vodozevo_1", stamp), QString("vodozevo_2.tar.gz"), QString("notes.txt"),
                                "older/" + Stamped("vodozevo_3", stamp)})
        EXPECT_TRUE(QFile::exists(folder + "/" + file)) << file.toStdString();
    const QStringList listed = {folder + "/" + Stamped("vodozevo_1", stamp), folder + "/vodozevo_2.tar.gz"};
    EXPECT_EQ(window.ExtractedArchives(), listed);
    EXPECT_EQ(Column(window, "bckLocation"), listed);
    EXPECT_EQ(Column(window, "databaseName"), QStringList({Stamped("vodozevo_1", stamp), "vodozevo_2.tar.gz"}));
    EXPECT_EQ(window.ClientDataSet1->TextAt(0, "dateCreated"), "05/03/2026 14:07:09");
    EXPECT_EQ(window.ClientDataSet1->TextAt(0, "bckStatus"), AgeText(stamp));
    EXPECT_LT(qAbs(BackupDateFromText(window.ClientDataSet1->TextAt(1, "dateCreated")).secsTo(LocalNow())), 60);
    EXPECT_EQ(Column(window, "bckProgress"), QStringList({"0", "0"}));

    // The same .zip again: extracted again, listed again.
    dialogs.Choose({zip});
    window.BatchFileszip1->trigger();
    ASSERT_TRUE(ProcessEventsUntilRows(window, 4));
    FinishThreads();
    // ExtractedArchives grows with each extraction: the second run appends the same two paths.
    EXPECT_EQ(window.ExtractedArchives(), listed + listed);
}

TEST_F(BatchRestoreWindow, AZipThatCannotBeExtractedEndsWithOneErrorAndNoRows)
{
    // One entry's path climbs out of the extraction folder; the other file is plain text and no
    // zip at all.
    const QString hostile = dir.filePath("hostile.zip");
    ZipFixture(hostile).File("vodozevo_1.tar.gz", "fine").File("../escape.tar.gz", "escaped");
    const QString notAZip = dir.filePath("broken.zip");
    Touch(notAZip, "no zip at all");
    const struct {
        QString zip;
        QString message;
    } cases[] = {
        {hostile,
         "Error: Zip entry '../escape.tar.gz' lies outside the extraction folder; nothing has been extracted."},
        {notAZip, "Error: '" + notAZip + "' is not a zip file or cannot be read."},
    };
    TBatchRestore window(nullptr);
    for (const auto& c : cases) {
        boxes.Clear();
        dialogs.Choose({c.zip});
        window.BatchFileszip1->trigger();
        // The box comes from the extraction thread, so it has to be waited for.
        ASSERT_TRUE(boxes.WaitForCount(1));
        FinishThreads();
        EXPECT_EQ(boxes.Texts(), QStringList{c.message});
    }
    EXPECT_EQ(window.ClientDataSet1->RecordCount(), 0);
    // Nothing was written, not even the harmless entry that comes before the escaping one.
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.tar.gz")));
    EXPECT_FALSE(QFile::exists(dir.filePath("hostile/vodozevo_1.tar.gz")));

    // Where the folder would go there is a file: no extraction starts.
    boxes.Clear();
    const QString inTheWay = dir.filePath("inTheWay.zip");
    ZipFixture(inTheWay).File("vodozevo_1.tar.gz", "fine");
    // A plain file already holds the folder's name, so the folder cannot be created.
    Touch(dir.filePath("inTheWay"));
    dialogs.Choose({inTheWay});
    window.BatchFileszip1->trigger();
    // The failure is reported before any thread starts, so the box is counted without waiting.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_EQ(boxes.Texts()[0], "Cannot create the folder '" + dir.filePath("inTheWay") + "'.");
}

TEST_F(BatchRestoreWindow, AWindowClosedDuringAnExtractionGetsNoReport)
{
    const QString good = dir.filePath("good.zip");
    ZipFixture(good).File("vodozevo_1.tar.gz", "first").File("vodozevo_2.tar.gz", "second");
    const QString hostile = dir.filePath("hostile.zip");
    ZipFixture(hostile).File("../escape.tar.gz", "escaped");
    // Where good.zip's two entries land.
    const QString extracted[] = {dir.filePath("good/vodozevo_1.tar.gz"), dir.filePath("good/vodozevo_2.tar.gz")};
    for (const QString& zip : {good, hostile}) {
        // The window lives on the heap so it can be destroyed while its extraction is still
        // running.
        auto window = std::make_unique<TBatchRestore>(nullptr);
        dialogs.Choose({zip});
        window->BatchFileszip1->trigger();
        // Closed before the thread's first report can reach the GUI thread.
        window.reset();
        if (zip == good) {
            // The extraction itself goes on to its end; the rows it then
            // reports are dropped.
            EXPECT_TRUE(ProcessEventsUntil([&] { return QFile::exists(extracted[0]) && QFile::exists(extracted[1]); }));
        }
        FinishThreads();
    }
    // Neither the rows from good.zip nor the error from hostile.zip raised a box.
    EXPECT_EQ(boxes.Count(), 0);
}

TEST(WindowLink, ReportsReachTheWindowOnlyWhileItLives)
{
    auto window = std::make_unique<QObject>();
    // The link is captured by value into each thread lambda below.
    const WindowLink<QObject> link(window.get());
    std::atomic<int> reached{-1};
    std::atomic<bool> ranOnGui{false};
    TThread::CreateAnonymousThread([&, link] {
        // Report's result is recorded as 1 or 0, with -1 meaning it has not yet returned.
        reached = link.Report([&](QObject&) { ranOnGui = TThread::OnGuiThread(); }) ? 1 : 0;
    })->Start();
    // The events pumped here let the callback run; the test then checks that it ran on the GUI
    // thread.
    ASSERT_TRUE(ProcessEventsUntil([&] { return reached != -1; }));
    EXPECT_EQ(reached, 1);
    EXPECT_TRUE(ranOnGui);

    reached = -1;
    std::atomic<bool> ran{false};
    TThread::CreateAnonymousThread([&, link] {
        reached = link.Report([&](QObject&) { ran = true; }) ? 1 : 0;
    })->Start();
    // The window is destroyed while the thread may still be reporting. Report then returns false
    // and the callback never runs.
    window.reset();
    ASSERT_TRUE(ProcessEventsUntil([&] { return reached != -1; }));
    EXPECT_EQ(reached, 0);
    EXPECT_FALSE(ran);
}

}
