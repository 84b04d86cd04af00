// The main window's database actions (backup, drop, truncate) from its two
// lists, against the local test server, with scripted message boxes.

#include "OperationTestSupport.h"

#include "app/frm_Main.h"
#include "common/LogSchema.h"
#include "gui/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Thread.h"
#include "support/LocalServer.h"
#include "support/ServerDatabases.h"
#include "support/TestSettings.h"

#include <QTest>
#include <QWindow>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The text the drop's password box must receive exactly; the drop test shows that added spaces or
// upper case are refused.
const QString DropPassword = QStringLiteral("qz7wk");
// Each test gets databases under these names of its own, copied from fixtures, so actions never
// touch the shared fixtures.
const QString OwnLending = QStringLiteral("zorvsoftdb_ops_action");
// Written into branch row id 1 of the lending copy; confirmations and activity-log rows show it as
// the branch name.
const QString OwnBranch = QStringLiteral("Ops Action Branch");
const QString OwnPos = QStringLiteral("zorvposdb_ops_action");

// Before each test, fresh copies of a lending and a point-of-sale database exist, the backup
// folder is empty, and log rows for those names are gone, so log and file checks start from
// nothing.
class DatabaseActionsTest : public ::testing::Test {
protected:
    // Runs once for the suite, since every test acts on the local server.
    static void SetUpTestSuite() { LocalServer::RequireRunning(); }

    void SetUp() override
    {
        // The window constructed later in the test reads these settings and connects to the local
        // server.
        TestSettings::WriteLocalServer();
        // Backup tests compare the folder's full listing, so archives left by earlier tests are
        // removed.
        QDir(LocalBackupFolder()).removeRecursively();
        // A lending and a point-of-sale database of the test's own, the
        // lending one listed under its own branch.
        for (const QString& name : {OwnLending, OwnPos})
            ServerDatabases::Drop(name);
        ServerDatabases::Copy("zorvsoftdb_fresh", OwnLending);
        // Only row id 1 is renamed; the truncate test later expects the branch table to keep its
        // two rows.
        LocalServer::RootSql("UPDATE " + OwnLending + ".branch SET description = '" + OwnBranch + "' WHERE id = 1");
        ServerDatabases::Copy("zorvposdb_store", OwnPos);
        // The log schema must exist before the delete below can run against it.
        CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
        // Also clears rows with an empty name, the name that an action on an empty list would be
        // logged under.
        LocalServer::RootSql("DELETE FROM Redurero.logdata WHERE dbname IN ('" + OwnLending + "', '')");
    }

    void TearDown() override
    {
        // Background work must finish before the databases are dropped below.
        EXPECT_TRUE(WaitForWorkers());
        // A shown window has started its clock fetch.
        EXPECT_TRUE(TThread::StopAll(std::chrono::seconds(20)));
        for (const QString& name : {OwnLending, OwnPos})
            ServerDatabases::Drop(name);
    }

    // Constructing the window loads both lists. The expectation checks that this showed no box
    // against the running server, then Clear drops the record so tests see only boxes from their
    // own actions.
    static std::unique_ptr<TForm1> Start(MessageBoxScript& boxes)
    {
        auto form = std::make_unique<TForm1>(nullptr);
        EXPECT_EQ(boxes.Texts(), QStringList{});
        boxes.Clear();
        return form;
    }

    // Makes the row of dbName the current record of the list's data set.
    static void Select(TDataSet& list, const QString& field, const QString& dbName)
    {
        // Rows are numbered from zero here, but SetRecNo counts from one, so a match at row 2
        // becomes record 3.
        for (int row = 0; row < list.RecordCount(); ++row)
            if (list.TextAt(row, field) == dbName) {
                list.SetRecNo(row + 1);
                return;
            }
        // FAIL returns only from this helper; the calling test goes on with the list's current
        // record unchanged.
        FAIL() << dbName.toStdString() << " is not listed";
    }

    // Drops the test's lending database from the list, confirmed.
    static void DropOwnLending(TForm1& form, MessageBoxScript& boxes)
    {
        // Answers are queued before the click: Yes for the confirmation, then the password for the
        // input box.
        Select(form.ClientDataSet1, "database_name", OwnLending);
        boxes.Answer(mrYes);
        boxes.AnswerInput(DropPassword);
        form.DropDatabaseClick();
    }

    // The database's row of the activity log: bname and the three dates
    // ("NULL", "now" when within a minute of now, else the date).
    static QString LogRow(const QString& dbName)
    {
        // Turns each date into 'NULL', 'now' when it lies within sixty seconds on either side of
        // the server clock, or the stored value, so expectations need no clock.
        const auto date = [](const char* column) {
            return QString("IF(%1 IS NULL, 'NULL', IF(ABS(TIMESTAMPDIFF(SECOND, %1, NOW())) < 60, 'now', %1))")
                .arg(column);
        };
        // When the database has no log row, the trimmed result is an empty string.
        return LocalServer::RootSql("SELECT bname, " + date("restored") + ", " + date("dropped") + ", "
                                    + date("truncated") + " FROM Redurero.logdata WHERE dbname = '" + dbName + "'")
            .trimmed();
    }
};

// Each handler is answered No. Each must show one Yes/No information box with the selected row's
// text and must start no operation.
TEST_F(DatabaseActionsTest, ConfirmationsShowTheRowAndNoDoesNothing)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    Select(form->ClientDataSet1, "database_name", OwnLending);
    Select(form->FDQuery3, "DatabaseName", OwnPos);
    // Member-function pointers let one loop drive all four handlers. Backup from the lending list
    // names the branch, while backup from the other list names the database.
    const struct {
        void (TForm1::*handler)();
        QString question;
    } cases[] = {
        {&TForm1::CreateBackupClick, "Branch Name: " + OwnBranch
                                         + "\n\nThis may take a while. Do you really\nwant to create backup for\n"
                                         + OwnLending},
        {&TForm1::MenuItem1Click,
         "Database Name: " + OwnPos + "\n\nThis may take a while. Do you really\nwant to create backup for\n" + OwnPos},
        {&TForm1::TruncateDatabaseClick,
         "Branch Name: " + OwnBranch + "\nDatabase Name: " + OwnLending
             + "\n\nTruncate database is a permanent action\nthat cannot be undone.\n\nTruncate database?"},
        {&TForm1::DropDatabaseClick,
         "Branch Name: " + OwnBranch + "\nDatabase Name: " + OwnLending
             + "\n\nDropping database is a permanent action\nthat cannot be undone.\n\nDrop database?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.toStdString());
        boxes.Clear();
        // A fresh No is queued before each handler, which consumes it.
        boxes.Answer(mrNo);
        (form.get()->*c.handler)();
        const std::vector<MessageBoxRecord> shown = boxes.Records();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, MessageBoxRecord::Kind::Dialog);
        EXPECT_EQ(shown[0].type, mtInformation);
        EXPECT_EQ(shown[0].buttons, mbYesNo);
        EXPECT_EQ(shown[0].text, c.question);
        EXPECT_EQ(RunningOperation::Count(), 0);
    }
    // None of the declined actions left an activity-log row.
    EXPECT_EQ(LogRow(OwnLending), "");
    EXPECT_FALSE(form->TruncateDatabase->isVisible());
}

// With the lending list empty, every confirmation shows blank names, and even a confirmed drop
// with the right password starts nothing.
TEST_F(DatabaseActionsTest, EmptyLendingListAsksButStartsNothing)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    form->ClientDataSet1.EmptyDataSet();

    form->CreateBackupClick();
    form->TruncateDatabaseClick();
    boxes.Answer(mrYes);
    boxes.AnswerInput(DropPassword);
    form->DropDatabaseClick();

    // Exactly four boxes appear, in order: three confirmations and the password prompt, with no
    // result box after any of them.
    EXPECT_EQ(boxes.Texts(),
              QStringList({"Branch Name: \n\nThis may take a while. Do you really\nwant to create backup for\n",
                           "Branch Name: \nDatabase Name: \n\nTruncate database is a permanent action\nthat cannot be "
                           "undone.\n\nTruncate database?",
                           "Branch Name: \nDatabase Name: \n\nDropping database is a permanent action\nthat cannot be "
                           "undone.\n\nDrop database?",
                           "Password:"}));
    EXPECT_EQ(RunningOperation::Count(), 0);
    // Nothing was logged under the empty name either.
    EXPECT_EQ(LogRow(""), "");
}

TEST_F(DatabaseActionsTest, DropNeedsExactlyTheConfirmationPassword)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    Select(form->ClientDataSet1, "database_name", OwnLending);
    const QString cancelled = "Database drop cancelled.";
    const QString invalid = "Invalid password! Database drop cancelled.";
    // An empty entry with OK, or the right password with Cancel, counts as a cancellation shown in
    // an information box. Any other entry, including the password with a leading or trailing space
    // or in upper case, gets an error box.
    const struct {
        QString typed;
        TModalResult button;
        QString message;
        TMsgDlgType type;
    } cases[] = {
        {"", mrOk, cancelled, mtInformation},         {DropPassword, mrCancel, cancelled, mtInformation},
        {"secret", mrOk, invalid, mtError},           {" " + DropPassword, mrOk, invalid, mtError},
        {DropPassword + " ", mrOk, invalid, mtError}, {DropPassword.toUpper(), mrOk, invalid, mtError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + std::to_string(c.button));
        boxes.Clear();
        boxes.Answer(mrYes);
        boxes.AnswerInput(c.typed, c.button);
        form->DropDatabaseClick();

        const std::vector<MessageBoxRecord> shown = boxes.Records();
        // Three boxes each time: the confirmation, the password input and the outcome message.
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1].kind, MessageBoxRecord::Kind::Input);
        EXPECT_EQ(shown[1].caption, "Confirm Drop Database");
        EXPECT_EQ(shown[1].text, "Password:");
        EXPECT_EQ(shown[2].text, c.message);
        EXPECT_EQ(shown[2].type, c.type);
        EXPECT_EQ(shown[2].buttons, TMsgDlgButtons{mbOK});
        EXPECT_EQ(RunningOperation::Count(), 0);
    }
    // After all six attempts the database still exists and no log row was written.
    EXPECT_TRUE(ServerDatabases::Exists(OwnLending));
    EXPECT_EQ(LogRow(OwnLending), "");
}

TEST_F(DatabaseActionsTest, DropLogsFirstThenDropsAndReloadsTheList)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    DropOwnLending(*form, boxes);
    // The log row already exists when the click returns, before the test waits for the worker:
    // dropped is now, while restored and truncated stay NULL.
    EXPECT_EQ(LogRow(OwnLending), OwnBranch + "\tNULL\tnow\tNULL");
    // ASSERT stops the test here if a worker never finishes, so the list is never read mid-reload.
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts().last(), "Database successfully dropped!");
    EXPECT_EQ(form->Label1->text(), "Database successfully dropped!");
    EXPECT_FALSE(ServerDatabases::Exists(OwnLending));
    QStringList listed;
    for (int row = 0; row < form->ClientDataSet1.RecordCount(); ++row)
        listed << form->ClientDataSet1.TextAt(row, "database_name");
    // The expected list holds only the four fixtures, so the reload no longer shows the dropped
    // database.
    EXPECT_EQ(ServerDatabases::FixturesAnd(listed, {OwnLending}),
              QStringList({"zorvsoftdb_empty", "zorvsoftdb_stale", "zorvsoftdb_fresh", "zorvsoftdb_broken"}));
}

// The server ends the main window's MySQL connection while the drop runs:
// the drop still reports its success, and the list's failed reload after it.
TEST_F(DatabaseActionsTest, DropWhoseListReloadFailsStillReportsItsSuccess)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    DropOwnLending(*form, boxes);
    // The connection is ended right after the click, while the drop runs on its worker.
    KillFromServer(form->FDConnection1);
    ASSERT_TRUE(WaitForWorkers());

    // mid(2) skips the confirmation and the password prompt; the success box must come before the
    // reload failure.
    EXPECT_EQ(BoxesSaid(boxes).mid(2), QStringList({"Database successfully dropped!", FailedReload}));
    EXPECT_EQ(form->Label1->text(), "Database successfully dropped!");
    EXPECT_FALSE(ServerDatabases::Exists(OwnLending));
}

// Under a MySQL login that may read the activity log but not write it.
TEST_F(DatabaseActionsTest, DropWhoseLogEntryFailsStartsNothing)
{
    // The login may read and create in the log schema but has no INSERT there; it has full rights
    // on the lending copy.
    const QString user = QStringLiteral("t_dbactions_logreader");
    const QString password = QStringLiteral("log-reader-pass");
    // Both host forms are created, since a local login may be matched under either one.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const QString account = QString("'%1'@'%2'").arg(user, host);
        LocalServer::RootSql(QString("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY '%2'; GRANT SELECT, CREATE ON "
                                     "`Redurero`.* TO %1; GRANT SELECT ON `mysql`.* TO %1; GRANT ALL ON `%3`.* TO %1;")
                                 .arg(account, password, QString(OwnLending).replace("_", "\\_")));
    }
    TestSettings::Values values = TestSettings::LocalServer();
    values.mySQLUser = user;
    values.mySQLPassword = password;
    // The window started below logs in as this user.
    TestSettings::Write(values);
    MessageBoxScript boxes;
    auto form = Start(boxes);
    Select(form->ClientDataSet1, "database_name", OwnLending);
    boxes.Answer(mrYes);
    boxes.AnswerInput(DropPassword);
    // The failed log insert leaves the handler as an exception; no operation runs, the database
    // stays and no log row appears.
    EXPECT_THROW(form->DropDatabaseClick(), Exception);
    EXPECT_EQ(RunningOperation::Count(), 0);
    EXPECT_TRUE(ServerDatabases::Exists(OwnLending));
    EXPECT_EQ(LogRow(OwnLending), "");
}

// While another job of the program holds the lending database, a backup, a
// truncate and a drop of it each say so and start nothing: no activity-log
// entry, no archive, nothing changed on the server. Once the other job has
// let go, the drop runs.
TEST_F(DatabaseActionsTest, ActionOnADatabaseAnotherJobHoldsIsRefused)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    // Checksums taken now prove later that the refused actions changed no table.
    const QStringList checksums = ServerDatabases::TableChecksums(OwnLending);
    const struct {
        QString name;
        std::function<void()> act;
    } cases[] = {
        {"backup", [&] { form->CreateBackupClick(); }},
        {"truncate", [&] { form->TruncateDatabaseClick(); }},
        {"drop", [&] { DropOwnLending(*form, boxes); }},
    };
    {
        // The hold lasts until this block ends; each refused action is tried while it is in place.
        const DatabaseHold otherJob(OwnLending, DatabaseHold::Use::Changing);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name.toStdString());
            boxes.Clear();
            Select(form->ClientDataSet1, "database_name", OwnLending);
            c.act();
            // value() yields an empty string when no box was shown, so a missing box fails the
            // comparison instead of indexing out of range.
            EXPECT_EQ(boxes.Texts().value(boxes.Count() - 1), DatabaseBusyText(OwnLending));
            EXPECT_EQ(RunningOperation::Count(), 0);
        }
    }
    EXPECT_EQ(LogRow(OwnLending), "");
    EXPECT_EQ(ServerDatabases::TableChecksums(OwnLending), checksums);
    EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList{});

    boxes.Clear();
    // Once the hold is released, the same drop goes through.
    DropOwnLending(*form, boxes);
    ASSERT_TRUE(WaitForWorkers());
    EXPECT_EQ(boxes.Texts().last(), "Database successfully dropped!");
    EXPECT_FALSE(ServerDatabases::Exists(OwnLending));
}

TEST_F(DatabaseActionsTest, TruncateEmptiesTheLedgerTablesAndKeepsTheLoggedBranch)
{
    // An earlier row with a restore time; truncating must keep its branch name and restore time
    // and fill in only the truncated column.
    LocalServer::RootSql("INSERT INTO Redurero.logdata (dbname, bname, restored, dropped, truncated) VALUES ('"
                         + OwnLending + "', 'Earlier Branch', '2020-01-02 03:04:05', NULL, NULL)");
    MessageBoxScript boxes;
    auto form = Start(boxes);
    Select(form->ClientDataSet1, "database_name", OwnLending);
    form->TruncateDatabaseClick();
    ASSERT_TRUE(WaitForWorkers());

    EXPECT_EQ(boxes.Texts().last(), "Database successfully truncated!");
    EXPECT_EQ(form->Label1->text(), "Database successfully truncated!");
    // The ledger tables are emptied while the branch table keeps both rows.
    for (const char* table : {"acct", "trx_ledger", "geo_zone"})
        EXPECT_EQ(ServerDatabases::RowCount(OwnLending, table), 0) << table;
    EXPECT_EQ(ServerDatabases::RowCount(OwnLending, "branch"), 2);
    EXPECT_EQ(LogRow(OwnLending), "Earlier Branch\t2020-01-02 03:04:05\tNULL\tnow");
}

TEST_F(DatabaseActionsTest, BackupFromEitherListLandsInTheBackupFolder)
{
    MessageBoxScript boxes;
    auto form = Start(boxes);
    // Created before the clicks so it records the caption of each wait box.
    WaitBoxWatcher watcher;
    Select(form->ClientDataSet1, "database_name", OwnLending);
    Select(form->FDQuery3, "DatabaseName", OwnPos);
    form->CreateBackupClick();
    form->MenuItem1Click();
    ASSERT_TRUE(WaitForWorkers());

    // mid(2) drops the two confirmations. Sorting puts the point-of-sale archive first, since
    // "zorvpos" sorts before "zorvsoft" ('p' before 's').
    QStringList created = boxes.Texts().mid(2);
    created.sort();
    ASSERT_EQ(created.size(), 2);
    EXPECT_TRUE(created[0].startsWith("Backup created \n" + OwnPos + "_")) << created[0].toStdString();
    EXPECT_TRUE(created[1].startsWith("Backup created \n" + OwnLending + "_")) << created[1].toStdString();
    // "Backup created \n" is 16 characters, so mid(16) leaves the archive name; the folder must
    // hold exactly those two files.
    EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList({created[0].mid(16), created[1].mid(16)}));
    EXPECT_EQ(form->Label1->text(), "Backup created");
    // Each backup showed one wait box with this caption.
    EXPECT_EQ(watcher.shown, QStringList({"Creating Backup", "Creating Backup"}));
}

// The desktop asks the window to close while a backup runs (the whole
// program's path, with its application object, is TestApplicationObject's).
TEST_F(DatabaseActionsTest, ClosingWhileAnOperationRunsAsksFirst)
{
    // Dropped first in case an earlier run left it behind.
    ServerDatabases::Drop("zorvposdb_ops_slow");
    ServerDatabases::CreateRandom("zorvposdb_ops_slow", 24);
    MessageBoxScript boxes;
    auto form = Start(boxes);
    // Shown so that closing through the window handle takes the desktop's route.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    Select(form->FDQuery3, "DatabaseName", "zorvposdb_ops_slow");
    form->MenuItem1Click();
    // Clearing after the click discards the backup's confirmation, so only the close questions are
    // counted.
    boxes.Clear();

    // No keeps the window open and the backup still running.
    boxes.Answer(mrNo);
    form->windowHandle()->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(RunningOperation::Count(), 1);

    // Yes closes the window, and WaitForWorkers(5000) must then succeed.
    boxes.Answer(mrYes);
    form->windowHandle()->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(WaitForWorkers(5000));

    const std::vector<MessageBoxRecord> shown = boxes.Records();
    ASSERT_EQ(shown.size(), 2u);
    for (const MessageBoxRecord& box : shown) {
        EXPECT_EQ(box.text, "An operation is still running. Close anyway?");
        EXPECT_EQ(box.buttons, mbYesNo);
    }
    // No archive is left in the folder after the window closes mid-backup.
    EXPECT_EQ(FilesIn(LocalBackupFolder()), QStringList{});
    ServerDatabases::Drop("zorvposdb_ops_slow");

    // With nothing running the window closes without a question.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->windowHandle()->close();
    EXPECT_FALSE(form->isVisible());
    // The count is still two, so this close asked no question.
    EXPECT_EQ(boxes.Count(), 2);
}

}
