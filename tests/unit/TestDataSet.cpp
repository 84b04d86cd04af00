/*
 * Exercises the in-memory data set and the Qt grid model built on it. DataSetTest gives each test
 * a table of three text fields, and its RefusingTable subclass can reject one value when saving.
 * Those tests cover field sizes, cursor ends, sorting through IndexFieldNames, edit, cancel,
 * delete and error texts. ModelTest adds a message handler that gathers QAbstractItemModelTester
 * warnings, so model tests can end by asserting there were none. EditingTest binds a model and a
 * view to the table and captures message boxes, so editing can be tested through the grid.
 */
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/GridEditing.h"
#include "platform/DataSet.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The message of the Exception that action raises, empty when none.
QString ErrorOf(const std::function<void()>& action)
{
    // Only Exception and its subclasses are caught; any other exception passes through and fails
    // the test.
    try {
        action();
    } catch (const Exception& error) {
        return error.Message();
    }
    // An empty string means the action threw nothing.
    return QString();
}

// An in-memory table whose saving refuses one value, as a server would.
class RefusingTable : public TClientDataSet {
public:
    // Refusal is off while this is empty. Otherwise a saved change whose first field equals this
    // text is thrown back.
    QString refused;

protected:
    // Called for each change being saved. When after is null, nothing is refused.
    void ApplyRecordChange(const TRecord*, const TRecord* after) override
    {
        // Looks only at field 0, which is branch_name in DataSetTest's table.
        if (after && !refused.isEmpty() && (*after)[0].toString() == refused)
            throw EDatabaseError("refused: " + refused);
    }
};

// A table like the lending list: three text fields.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes are 255, 255 and 25 characters; TextIsCutToTheFieldSize relies on the 25.
        table.FieldDefs.Add("branch_name", ftString, 255);
        table.FieldDefs.Add("database_name", ftString, 255);
        table.FieldDefs.Add("latestEntry", ftString, 25);
        // Turns the definitions into an open, empty table.
        table.CreateDataSet();
    }

    // Appends and posts in one step, so the new record becomes current, in its sorted place when
    // an index is set.
    void Add(const QString& branch, const QString& database, const QString& latest = QString())
    {
        table.Append();
        table.FieldByName("branch_name").SetAsString(branch);
        table.FieldByName("database_name").SetAsString(database);
        table.FieldByName("latestEntry").SetAsString(latest);
        table.Post();
    }

    // The given field of every record, in view order, by walking the cursor.
    QStringList Walk(const QString& field)
    {
        QStringList values;
        // The loop leaves the cursor at Eof, which some tests then check.
        for (table.First(); !table.Eof(); table.Next())
            values << table.FieldByName(field).AsString();
        return values;
    }

    // With refused left empty, this behaves as a plain TClientDataSet.
    RefusingTable table;
};

TEST_F(DataSetTest, TextIsCutToTheFieldSize)
{
    // The 33-character text keeps only its first 25 characters.
    Add("b", "d", "R-0123456789012345678901234567890");
    EXPECT_EQ(table.FieldByName("latestEntry").AsString(), "R-01234567890123456789012");
    EXPECT_EQ(table.FieldByName("latestEntry").AsString().size(), 25);
    table.Edit();
    // An integer assigned to a string field is stored as its text.
    table.FieldByName("latestEntry").SetAsInteger(12345);
    EXPECT_EQ(table.FieldByName("latestEntry").AsString(), "12345") << "the edit buffer is read while editing";
    table.Post();
    EXPECT_EQ(table.FieldByName("latestEntry").AsInteger(), 12345);
}

TEST_F(DataSetTest, CursorWalksAndReportsItsEnds)
{
    // A fresh, empty table is at both Bof and Eof, with RecNo 0.
    EXPECT_TRUE(table.Eof());
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(table.FieldByName("branch_name").AsString(), "") << "an empty table reads empty";

    Add("A", "zorvsoftdb1");
    Add("B", "zorvsoftdb2");
    Add("C", "zorvsoftdb3");
    EXPECT_EQ(table.RecNo(), 3) << "a posted record becomes current";
    EXPECT_FALSE(table.Eof());

    table.First();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);
    table.Next();
    table.Next();
    EXPECT_FALSE(table.Eof());
    // On the last record, Next sets Eof without moving.
    table.Next();
    EXPECT_TRUE(table.Eof()) << "Next on the last record";
    EXPECT_EQ(table.RecNo(), 3) << "the last record stays current";
    EXPECT_EQ(table.FieldByName("database_name").AsString(), "zorvsoftdb3");
    table.Prior();
    EXPECT_FALSE(table.Eof());
    EXPECT_EQ(table.RecNo(), 2);
    // Last also sets Eof, just as First sets Bof.
    table.Last();
    EXPECT_TRUE(table.Eof());
    // Moving to a record by number clears Eof.
    table.SetRecNo(1);
    EXPECT_FALSE(table.Eof());
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(Walk("branch_name"), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(table.Eof()) << "a walk leaves the cursor past the last record";
}

TEST_F(DataSetTest, IndexFieldNamesSortTheViewAndFollowEdits)
{
    Add("beta", "db1");
    Add("Alpha", "db2");
    Add("gamma", "db3");
    Add("alpha", "db4");
    Add("beta", "db5");
    EXPECT_EQ(Walk("database_name"), (QStringList{"db1", "db2", "db3", "db4", "db5"})) << "unsorted: order added";

    // The field name matches without case. Sorting ignores case and keeps equal keys in the order
    // added: Alpha (db2) before alpha (db4), and beta db1 before db5.
    table.SetIndexFieldNames("BRANCH_NAME");
    EXPECT_EQ(Walk("database_name"), (QStringList{"db2", "db4", "db1", "db5", "db3"}))
        << "without case first, equal keys in the order added";

    // RecNo counts in view order, so record 1 is Alpha/db2; renamed to zeta, it moves to position
    // 5.
    table.SetRecNo(1);
    table.Edit();
    table.FieldByName("branch_name").SetAsString("zeta");
    table.Post();
    EXPECT_EQ(table.RecNo(), 5) << "the edited record moves to its place and stays current";
    EXPECT_EQ(Walk("branch_name"), (QStringList{"alpha", "beta", "beta", "gamma", "zeta"}));

    // delta sorts between beta and gamma, fourth of six.
    Add("delta", "db6");
    EXPECT_EQ(table.RecNo(), 4) << "an appended record lands in order";
    EXPECT_EQ(table.FieldByName("database_name").AsString(), "db6");

    // Every latestEntry is empty, so the order falls to database_name; a semicolon separates the
    // key fields.
    table.SetIndexFieldNames("latestEntry;database_name");
    EXPECT_EQ(Walk("database_name"), (QStringList{"db1", "db2", "db3", "db4", "db5", "db6"}));
}

TEST(DataSetSortTest, NumbersSortAsNumbersAndNullFirst)
{
    TClientDataSet table;
    table.FieldDefs.Add("n", ftInteger);
    table.CreateDataSet();
    table.SetIndexFieldNames("n");
    // Empty text stores NULL in an integer field. NULL sorts before -1, and 10 comes after 2
    // because the values compare as numbers.
    for (const char* value : {"10", "2", "", "-1"}) {
        table.Append();
        table.FieldByName("n").SetAsString(value);
        table.Post();
    }
    QStringList order;
    for (table.First(); !table.Eof(); table.Next())
        order << (table.FieldByName("n").IsNull() ? "NULL" : table.FieldByName("n").AsString());
    EXPECT_EQ(order, (QStringList{"NULL", "-1", "2", "10"}));
}

TEST_F(DataSetTest, EditCancelAndDelete)
{
    Add("A", "db1");
    Add("B", "db2");
    Add("C", "db3");

    // Cancel drops the edit buffer, so the record reads B again.
    table.SetRecNo(2);
    table.Edit();
    table.FieldByName("branch_name").SetAsString("changed");
    table.Cancel();
    EXPECT_EQ(table.FieldByName("branch_name").AsString(), "B");

    // Deleting the middle record makes the one after it current.
    table.Delete();
    EXPECT_EQ(table.RecNo(), 2) << "the next record becomes current";
    EXPECT_EQ(table.FieldByName("database_name").AsString(), "db3");
    table.Delete();
    EXPECT_EQ(table.RecNo(), 1) << "after the last record the new last";
    table.Delete();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_TRUE(table.Eof());
    // Delete on an empty table throws with this text.
    EXPECT_EQ(ErrorOf([&] { table.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(DataSetTest, MovingPostsAChangedRecordAndDropsAnUntouchedOne)
{
    Add("A", "db1");
    // A new record with no field set is discarded, not posted, when the cursor moves away.
    table.Append();
    table.First();
    EXPECT_EQ(table.RecordCount(), 1) << "an untouched new record is dropped";
    table.Append();
    table.FieldByName("branch_name").SetAsString("B");
    table.First();
    EXPECT_EQ(table.RecordCount(), 2) << "a changed one is posted";
}

TEST_F(DataSetTest, EmptyAndRecreateKeepTheTableUsable)
{
    Add("A", "db1");
    Add("B", "db2");
    // Set before emptying, to show that the index survives both EmptyDataSet and Close.
    table.SetIndexFieldNames("branch_name");
    table.EmptyDataSet();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.FieldCount(), 3);
    Add("C", "db3");
    EXPECT_EQ(table.RecordCount(), 1);

    // Close deactivates the table and reports zero records; CreateDataSet reopens it empty with
    // the same field definitions.
    table.Close();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    table.CreateDataSet();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.IndexFieldNames(), "branch_name") << "the index stays set";
}

TEST_F(DataSetTest, ErrorsCarryTheDataSetsTexts)
{
    Add("A", "db1");
    // Named so its errors carry the object name as a prefix; table has no name, so its errors
    // carry none.
    TClientDataSet closed;
    closed.setObjectName("ClientDataSet1");
    struct Case {
        std::function<void()> action;
        QString message;
    };
    // Setting a field while the table is only browsing throws, and so does reading the text 'A' as
    // an integer.
    const Case cases[] = {
        {[&] { table.FieldByName("DatabaseName"); }, "Field 'DatabaseName' not found"},
        {[&] { closed.FieldByName("x"); }, "ClientDataSet1: Field 'x' not found"},
        {[&] { closed.Next(); }, "ClientDataSet1: Cannot perform this operation on a closed dataset"},
        {[&] { closed.CreateDataSet(); }, "ClientDataSet1: No fields defined"},
        {[&] { table.FieldByName("branch_name").SetAsString("x"); }, "Dataset not in edit or insert mode"},
        {[&] { table.Fields(0).AsInteger(); }, "'A' is not a valid integer value"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.action), c.message);
    EXPECT_EQ(table.FieldByName("BRANCH_NAME").FieldName(), "branch_name") << "names match without case";
}

TEST(FieldConversionTest, ValuesConvertBetweenTypes)
{
    TClientDataSet table;
    table.FieldDefs.Add("text", ftString, 10);
    table.FieldDefs.Add("number", ftInteger);
    table.FieldDefs.Add("big", ftLargeint);
    table.FieldDefs.Add("amount", ftFloat);
    table.FieldDefs.Add("stamp", ftDateTime);
    table.CreateDataSet();
    table.Append();
    const QDateTime stamp(QDate(2026, 3, 5), QTime(14, 7, 9));
    // A date-time put into a 10-character string field keeps only its first 10 characters,
    // 2026-03-05.
    table.FieldByName("text").SetAsDateTime(stamp);
    // Surrounding spaces are trimmed before the integer conversion.
    table.FieldByName("number").SetAsString(" 42 ");
    // 5000000000 does not fit in 32 bits, hence the large-int field.
    table.FieldByName("big").SetAsString("5000000000");
    table.FieldByName("amount").SetAsString("1234.5");
    table.FieldByName("stamp").SetAsString("2026-03-05 14:07:09");
    table.Post();

    EXPECT_EQ(table.FieldByName("text").AsString(), "2026-03-05") << "cut to 10";
    EXPECT_EQ(table.FieldByName("number").AsInteger(), 42);
    EXPECT_EQ(table.FieldByName("number").AsString(), "42");
    EXPECT_EQ(table.FieldByName("big").AsLargeInt(), 5000000000LL);
    EXPECT_DOUBLE_EQ(table.FieldByName("amount").AsFloat(), 1234.5);
    EXPECT_EQ(table.FieldByName("amount").AsString(), "1234.5");
    EXPECT_EQ(table.FieldByName("stamp").AsDateTime(), stamp);
    EXPECT_EQ(table.FieldByName("stamp").AsString(), "2026-03-05 14:07:09");

    table.Edit();
    // Empty text sets NULL, and a NULL integer reads as 0.
    table.FieldByName("number").SetAsString("");
    EXPECT_TRUE(table.FieldByName("number").IsNull()) << "empty text makes a number NULL";
    EXPECT_EQ(table.FieldByName("number").AsInteger(), 0);
    EXPECT_EQ(ErrorOf([&] { table.FieldByName("number").SetAsString("12a"); }), "'12a' is not a valid integer value");
    EXPECT_EQ(ErrorOf([&] { table.FieldByName("amount").SetAsString("x"); }),
              "'x' is not a valid floating point value");
    EXPECT_EQ(ErrorOf([&] { table.FieldByName("stamp").SetAsString("05/03/2026"); }),
              "'05/03/2026' is not a valid date and time");
    // The same value is refused by the 32-bit integer field.
    EXPECT_EQ(ErrorOf([&] { table.FieldByName("number").SetAsLargeInt(5000000000LL); }),
              "'5000000000' is not a valid integer value");
}

// ---- the grid model

class ModelTest : public DataSetTest {
protected:
    void SetUp() override
    {
        DataSetTest::SetUp();
        // The previous handler is kept so TearDown can restore it. warnings() is a function-local
        // static shared by all tests, hence the clear.
        previous = qInstallMessageHandler(&ModelTest::Collect);
        warnings().clear();
    }

    void TearDown() override { qInstallMessageHandler(previous); }

    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }

    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Keeps only non-debug messages in the qt.modeltest category, where
        // QAbstractItemModelTester reports.
        if (type != QtDebugMsg && QByteArray(context.category ? context.category : "").startsWith("qt.modeltest"))
            warnings() << message;
    }

    // Reads data() with the default display role.
    QString Cell(const DataSetModel& model, int row, int column)
    {
        return model.data(model.index(row, column)).toString();
    }

    QtMessageHandler previous = nullptr;
};

TEST_F(ModelTest, FollowsEveryChangeOfTheDataSet)
{
    DataSetModel model;
    // Warning mode reports failures through Qt's logging, where Collect gathers them for the check
    // at the end.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Each column entry gives the field name, the header title and the column width.
    model.setColumns({{"branch_name", "Branch Name", 212}, {"latestEntry", "Latest Entry", 142}});
    model.setDataSet(&table);
    // Sorted before any rows are added, so the model shows c, m, x.
    table.SetIndexFieldNames("branch_name");

    Add("m", "db1", "r1");
    Add("c", "db2", "r2");
    Add("x", "db3", "r3");
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2) << "only the columns set";
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Latest Entry");
    EXPECT_EQ(Cell(model, 0, 0), "c");
    EXPECT_EQ(Cell(model, 2, 1), "r3");

    // Record 1 is c; renamed to z, it moves to the last row and keeps its r2.
    table.SetRecNo(1);
    table.Edit();
    table.FieldByName("branch_name").SetAsString("z");
    table.Post();
    EXPECT_EQ(Cell(model, 2, 0), "z") << "a record moved by an edit";
    EXPECT_EQ(Cell(model, 2, 1), "r2");

    // The order is now m, x, z, so deleting record 2 removes x.
    table.SetRecNo(2);
    table.Delete();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(Cell(model, 1, 0), "z");

    // Clearing the index returns to insertion order, which puts m first.
    table.SetIndexFieldNames("");
    EXPECT_EQ(Cell(model, 0, 0), "m");
    table.EmptyDataSet();
    EXPECT_EQ(model.rowCount(), 0);
    Add("n", "db4");
    // Close leaves no rows but keeps the two columns that were set.
    table.Close();
    EXPECT_EQ(model.rowCount(), 0) << "a closed data set shows nothing";
    EXPECT_EQ(model.columnCount(), 2);
    table.CreateDataSet();
    // Detaching the data set leaves the model with no rows.
    model.setDataSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);

    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(ModelTest, WithoutColumnsShowsEveryFieldByItsLabel)
{
    Add("A", "db1", "r1");
    DataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    table.FieldByName("database_name").SetDisplayLabel("Database Name");
    model.setDataSet(&table);
    // Without set columns, all three fields appear, each headed by its display label where one is
    // set.
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Database Name");
    EXPECT_EQ(model.fieldNameAt(2), "latestEntry");
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(ModelTest, TheCursorAndTheViewsCurrentRowFollowEachOther)
{
    Add("A", "db1");
    Add("B", "db2");
    Add("C", "db3");
    DataSetModel model;
    model.setDataSet(&table);
    QTableView view;
    // bindView keeps the cursor and the view's current row in step both ways: row = RecNo - 1.
    model.bindView(&view);

    table.SetRecNo(2);
    EXPECT_EQ(view.currentIndex().row(), 1);
    // Choosing row 0 in the view moves the cursor to record 1.
    view.setCurrentIndex(model.index(0, 0));
    EXPECT_EQ(table.RecNo(), 1);

    // Walks to Eof; the last record, row 2, stays current.
    for (table.First(); !table.Eof(); table.Next()) { }
    EXPECT_TRUE(table.Eof());
    view.setCurrentIndex(model.index(2, 0));
    EXPECT_TRUE(table.Eof()) << "the row already current: the data set keeps its end";
    view.setCurrentIndex(model.index(0, 0));
    EXPECT_FALSE(table.Eof()) << "another row chosen";
}

// The rows a view highlights, and its current row when that is not one of
// them.
QList<int> HighlightedRows(const QTableView& view)
{
    QList<int> rows;
    for (const QModelIndex& index : view.selectionModel()->selectedRows())
        rows << index.row();
    // A current row that is not selected is stored as -100 - row, so it can never equal a selected
    // row and shows plainly in a failure.
    if (view.currentIndex().isValid() && !rows.contains(view.currentIndex().row()))
        rows << -100 - view.currentIndex().row();
    return rows;
}

TEST_F(ModelTest, TheHighlightedRowIsAlwaysTheCurrentRecord)
{
    for (const char* branch : {"A", "B", "C", "D", "E", "F"})
        Add(branch, QString("db") + branch);
    DataSetModel model;
    model.setDataSet(&table);
    QTableView view;
    model.bindView(&view);
    // Sized and shown so that visualRect and the simulated clicks map to real pixel positions.
    view.resize(400, 400);
    view.show();
    QWidget* const cells = view.viewport();
    const auto rowCentre = [&](int row) { return view.visualRect(model.index(row, 0)).center(); };
    // A point 30 pixels below the sixth row but still inside the viewport, so clicks there hit no
    // row.
    const QPoint belowTheRows(20, view.rowViewportPosition(5) + view.rowHeight(5) + 30);
    ASSERT_LT(belowTheRows.y(), cells->height());

    struct Step {
        const char* name;
        std::function<void()> act;
        int recNo;   // the current record afterwards
    };
    // The steps run in order on the same view, each starting where the last left off. recNo 0
    // means no current record and nothing highlighted.
    const Step steps[] = {
        {"bound: the record last added", [] {}, 6},
        {"reloaded with the grid let go",
         [&] {
             // Detached while reloading; the view then sees only the sorted W, X, Y, Z, with First
             // making W current.
             model.setDataSet(nullptr);
             table.EmptyDataSet();
             for (const char* branch : {"Z", "Y", "X", "W"})
                 Add(branch, QString("db") + branch);
             table.SetIndexFieldNames("branch_name");
             table.First();
             model.setDataSet(&table);
         },
         1},
        {"click on the third row", [&] { QTest::mouseClick(cells, Qt::LeftButton, {}, rowCentre(2)); }, 3},
        {"key down", [&] { QTest::keyClick(&view, Qt::Key_Down); }, 4},
        {"key up twice",
         [&] {
             QTest::keyClick(&view, Qt::Key_Up);
             QTest::keyClick(&view, Qt::Key_Up);
         },
         2},
        {"ctrl+end", [&] { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); }, 4},
        {"ctrl+home", [&] { QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier); }, 1},
        {"page down", [&] { QTest::keyClick(&view, Qt::Key_PageDown); }, 4},
        {"right click on the second row", [&] { QTest::mouseClick(cells, Qt::RightButton, {}, rowCentre(1)); }, 2},
        {"click on the first row", [&] { QTest::mouseClick(cells, Qt::LeftButton, {}, rowCentre(0)); }, 1},
        {"left click on empty space", [&] { QTest::mouseClick(cells, Qt::LeftButton, {}, belowTheRows); }, 1},
        {"right click on empty space", [&] { QTest::mouseClick(cells, Qt::RightButton, {}, belowTheRows); }, 1},
        {"ctrl+click on the highlighted row",
         [&] { QTest::mouseClick(cells, Qt::LeftButton, Qt::ControlModifier, rowCentre(0)); }, 1},
        {"drag from the second row to the fourth",
         [&] {
             QTest::mousePress(cells, Qt::LeftButton, {}, rowCentre(1));
             QMouseEvent move(QEvent::MouseMove, rowCentre(3), cells->mapToGlobal(rowCentre(3)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(cells, &move);
             QTest::mouseRelease(cells, Qt::LeftButton, {}, rowCentre(3));
         },
         4},
        {"shift+click on the first row",
         [&] { QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, rowCentre(0)); }, 1},
        {"cursor moved by the code", [&] { table.SetRecNo(3); }, 3},
        {"current record deleted", [&] { table.Delete(); }, 3},
        {"reloaded while bound, cursor left on the last record added",
         [&] {
             // branch_name is still the index, so P sorts before Q and the last record added is
             // RecNo 1. The earlier delete of record 3 left four records, with the next one moving
             // into place 3.
             table.EmptyDataSet();
             Add("Q", "dbQ");
             Add("P", "dbP");
         },
         1},
        {"emptied", [&] { table.EmptyDataSet(); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(table.RecNo(), step.recNo);
        // Exactly one highlighted row, the current record's, with no stray current row.
        EXPECT_EQ(HighlightedRows(view), step.recNo == 0 ? QList<int>{} : QList<int>{table.RecNo() - 1});
    }
}

// The colour of a cell as drawn, away from its text.
QRgb PaintedColour(QTableView& view, int row, int column)
{
    // Grabs the viewport as drawn, then samples a point 4 pixels inside the cell's right edge at
    // mid-height, clear of the text.
    const QImage image = view.viewport()->grab().toImage();
    const int x = view.columnViewportPosition(column) + view.columnWidth(column) - 4;
    const int y = view.rowViewportPosition(row) + view.rowHeight(row) / 2;
    return image.pixel(x, y);
}

TEST_F(ModelTest, CellColourHookPaintsAlsoOnTheSelectedRow)
{
    Add("A", "db1", "r1");
    Add("B", "db2", "r2");
    DataSetModel model;
    model.setColumns({{"branch_name", "Branch Name", 120}, {"latestEntry", "Latest Entry", 120}});
    model.setDataSet(&table);
    // The hook gets a view row and a field name and returns background then foreground; an empty
    // result keeps the grid's default look. Once the table is at Eof, it returns nothing for any
    // cell.
    model.setCellColours([&](int row, const QString& field) -> CellColours {
        if (field != "latestEntry" || table.Eof())
            return {};
        // Rows for db1 get red on white; all others get green on white.
        return {table.TextAt(row, "database_name") == "db1" ? QColor(255, 0, 0) : QColor(0, 128, 0),
                QColor(255, 255, 255)};
    });
    // Row 1 is db2, so it is green; column 0 is branch_name, which gets no brush.
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 128, 0));
    EXPECT_EQ(model.data(model.index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 255, 255));
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::BackgroundRole).isValid());

    QTableView view;
    // Whole-row selection, so row 0 is drawn selected and the hook's colour must still show there.
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    model.bindView(&view);
    view.resize(400, 200);
    view.show();
    table.SetRecNo(1);
    // SetRecNo(1) selected row 0 through bindView.
    ASSERT_TRUE(view.selectionModel()->isRowSelected(0));
    EXPECT_EQ(PaintedColour(view, 0, 1), qRgb(255, 0, 0)) << "red on the selected row";
    EXPECT_EQ(PaintedColour(view, 1, 1), qRgb(0, 128, 0));
    EXPECT_NE(PaintedColour(view, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(view.columnWidth(0), 120);

    // Two Next calls reach Eof, after which the hook returns no colours.
    table.Next();
    table.Next();
    ASSERT_TRUE(table.Eof());
    EXPECT_NE(PaintedColour(view, 1, 1), qRgb(0, 128, 0)) << "past the end: drawn the grid's own way";
}

// ---- editing through the grid model

class EditingTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Two columns only; latestEntry is not shown.
        model.setColumns({{"branch_name", "Branch Name", 100}, {"database_name", "Database", 100}});
        model.setDataSet(&table);
        model.bindView(&view);
    }

    QStringList Column(int column)
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << Cell(model, row, column);
        return texts;
    }

    DataSetModel model;
    // Declared after model, so it is built after the model and destroyed before it.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
    QTableView view;
    MessageBoxScript boxes;
};

TEST_F(EditingTest, EditShowsInTheGridAndIsPostedWhenAnotherRowIsChosen)
{
    Add("A", "db1");
    Add("B", "db2");
    Add("C", "db3");
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable) << "read-only until made editable";
    // setData returns false while the model is read-only.
    EXPECT_FALSE(model.setData(model.index(0, 0), "x"));
    model.setEditable(true);
    ASSERT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Editing a cell makes its record current and puts the table in Edit state. The change sits in
    // the edit buffer, so TextAt still reads the posted B.
    ASSERT_TRUE(model.setData(model.index(1, 0), "B2"));
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(table.RecNo(), 2) << "the edited record became current";
    EXPECT_EQ(view.currentIndex().row(), 1);
    EXPECT_EQ(Cell(model, 1, 0), "B2") << "the grid shows the edit";
    EXPECT_EQ(model.data(model.index(1, 0), Qt::EditRole).toString(), "B2");
    EXPECT_EQ(table.TextAt(1, "branch_name"), "B") << "not posted yet";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);

    // Choosing another row posts the pending edit.
    view.setCurrentIndex(model.index(0, 0));
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.TextAt(1, "branch_name"), "B2") << "posted on leaving the row";

    ASSERT_TRUE(model.setData(model.index(2, 1), "db9"));
    changed.clear();
    // Cancel emits dataChanged for the row, so the view shows db3 again.
    table.Cancel();
    EXPECT_EQ(Cell(model, 2, 1), "db3") << "a cancelled edit shows the record again";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 2);
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(EditingTest, NewRecordStandsAfterTheLastRowUntilPostedOrDropped)
{
    Add("b", "db1");
    Add("d", "db2");
    model.setEditable(true);
    table.SetIndexFieldNames("branch_name");

    // An insert is accepted only at row == rowCount.
    ASSERT_FALSE(model.insertRows(0, 1)) << "new records come at the end";
    // The new row shows in the model, while RecordCount stays 2 until the record is posted.
    ASSERT_TRUE(model.insertRows(2, 1));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.RecNo(), 3) << "the new record is current";
    EXPECT_EQ(view.currentIndex().row(), 2);
    ASSERT_TRUE(model.setData(model.index(2, 0), "a"));
    ASSERT_TRUE(model.setData(model.index(2, 1), "db3"));
    EXPECT_EQ(Column(0), (QStringList{"b", "d", "a"}));

    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // With the index on branch_name, posting moves a to row 0. This is reported by one rowsMoved,
    // and the view's current row follows it.
    table.Post();
    EXPECT_EQ(Column(0), (QStringList{"a", "b", "d"})) << "posted into its sorted place";
    EXPECT_EQ(Column(1), (QStringList{"db3", "db1", "db2"}));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(view.currentIndex().row(), 0);

    table.SetRecNo(2);
    ASSERT_TRUE(model.insertRows(3, 1));
    ASSERT_EQ(model.rowCount(), 4);
    // Cancelling an insert removes the extra row and returns to the record that was current
    // before, RecNo 2.
    table.Cancel();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(table.RecNo(), 2) << "back on the record current before";
    EXPECT_EQ(view.currentIndex().row(), 1);

    ASSERT_TRUE(model.insertRows(3, 1));
    // Removing the unposted row cancels it; removing row 0 then deletes the record a.
    ASSERT_TRUE(model.removeRows(3, 1)) << "removing the new row drops it";
    ASSERT_TRUE(model.removeRows(0, 1));
    EXPECT_EQ(Column(0), (QStringList{"b", "d"}));
    EXPECT_EQ(Walk("branch_name"), (QStringList{"b", "d"}));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(EditingTest, RefusedPostKeepsTheEditInTheGrid)
{
    Add("A", "db1");
    Add("B", "db2");
    model.setEditable(true);
    table.refused = "bad";

    ASSERT_TRUE(model.setData(model.index(0, 0), "bad"));
    // Leaving the row tries to post. The refusal appears as an exception box, and the table stays
    // in Edit state.
    view.setCurrentIndex(model.index(1, 0));
    EXPECT_EQ(boxes.Texts(), QStringList{"refused: bad"});
    EXPECT_EQ(boxes.Records().at(0).kind, MessageBoxRecord::Kind::Exception);
    EXPECT_EQ(table.State(), dsEdit);
    EXPECT_EQ(Cell(model, 0, 0), "bad") << "the edit stays in the grid";
    EXPECT_EQ(table.TextAt(0, "branch_name"), "A") << "and is not posted";

    // While the refused edit is pending, editing another row fails and shows a second box.
    EXPECT_FALSE(model.setData(model.index(1, 0), "x")) << "another row cannot be edited meanwhile";
    EXPECT_EQ(boxes.Count(), 2);
    ASSERT_TRUE(model.setData(model.index(0, 0), "good"));
    table.Post();
    EXPECT_EQ(Walk("branch_name"), (QStringList{"good", "B"}));

    ASSERT_TRUE(model.insertRows(2, 1));
    ASSERT_TRUE(model.setData(model.index(2, 0), "bad"));
    // A direct Post lets the error reach the caller, unlike leaving the row in the grid.
    EXPECT_THROW(table.Post(), EDatabaseError);
    EXPECT_EQ(model.rowCount(), 3) << "a refused new record stays";
    EXPECT_EQ(Cell(model, 2, 0), "bad");
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

TEST_F(EditingTest, GridKeysAppendDeleteAndCancel)
{
    Add("A", "db1");
    Add("B", "db2");
    // After this, Down past the last row appends, Escape cancels, Insert appends, and Ctrl+Delete
    // asks for confirmation before deleting.
    EnableGridEditing(&view, &model);
    view.show();
    view.setCurrentIndex(model.index(1, 0));

    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(table.State(), dsInsert) << "Down on the last row appends";
    EXPECT_EQ(view.currentIndex().row(), 2);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(view.currentIndex().row(), 1);

    QTest::keyClick(&view, Qt::Key_Insert);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_TRUE(model.setData(model.index(2, 0), "C"));
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(Walk("branch_name"), (QStringList{"A", "B", "C"})) << "posted on moving up";

    view.setCurrentIndex(model.index(0, 0));
    // Sets the answer to the next confirmation; Cancel keeps the record.
    boxes.Answer(mrCancel);
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(table.RecordCount(), 3);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].text, "Delete record?");
    EXPECT_EQ(boxes.Records()[0].type, mtConfirmation);
    EXPECT_EQ(boxes.Records()[0].buttons, mbOKCancel);
    boxes.Answer(mrOk);
    // With OK as the answer, row 0, which holds A, is deleted.
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Walk("branch_name"), (QStringList{"B", "C"}));
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

}
