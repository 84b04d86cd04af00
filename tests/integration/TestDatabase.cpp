/*
 * Integration tests for the database layer against a running local MySQL server: a schema with one
 * items table is created once per suite, emptied before each test and dropped at the end. Tests
 * check that TFDConnection opens on first use and closes when its parameters change, and that
 * failures raise EFDDBEngineException carrying the library prefix and the MySQL error code.
 * Further tests cover named parameters, NULL, each column type, transactions, cursors, update
 * tables and worker threads with their own connections. Helper statements run on connections of
 * their own, so they see only committed rows and leave the fixture connection's state alone. Two
 * login tests use a fake server and the client library directly.
 */
#include "db/FDConnection.h"
#include "db/FDExceptions.h"
#include "db/FDQuery.h"
#include "db/MySQLClient.h"
#include "platform/Thread.h"
#include "support/FakeMySQLServer.h"
#include "support/LocalServer.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <errmsg.h>

#include <future>
#include <thread>

namespace {

const QString Schema = QStringLiteral("quorvane_dbtest");

// Clears the parameters before filling them, so a value changed by an earlier case does not
// survive; the password and port can be replaced for the login tests.
void configure(TFDConnection& connection, const QString& password = LocalServer::MySQLPassword,
               int port = LocalServer::MySQLPort)
{
    connection.Params.Clear();
    connection.Params.Add("DriverID=MySQL");
    // Connects to the built-in mysql database, so connecting does not depend on the test schema.
    connection.Params.Add("Database=mysql");
    connection.Params.Add("User_Name=" + LocalServer::MySQLUser);
    connection.Params.Add("Password=" + password);
    connection.Params.Add("Server=" + LocalServer::Host);
    connection.Params.Add("Port=" + QString::number(port));
}

class TestDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LocalServer::RequireRunning();
        exec("DROP DATABASE IF EXISTS " + Schema);
        exec("CREATE DATABASE " + Schema);
        // stamp defaults to the zero date, which a query reads back as NULL and which storedItems
        // prints as text.
        exec("CREATE TABLE " + Schema
             + ".items (id INT PRIMARY KEY, name VARCHAR(50), "
               "amount DOUBLE, stamp DATETIME DEFAULT '0000-00-00 00:00:00') ENGINE=InnoDB");
    }

    static void TearDownTestSuite() { exec("DROP DATABASE IF EXISTS " + Schema); }

    void SetUp() override
    {
        configure(connection);
        // The query uses the fixture's connection, which stays closed until its first use.
        query.Connection = &connection;
        // Removes the rows of the previous test; the table itself lasts for the whole suite.
        exec("DELETE FROM " + Schema + ".items");
    }

    // Runs on a connection of its own, so it never changes the state of the fixture's connection
    // that the tests inspect.
    static void exec(const QString& sql)
    {
        TFDConnection own;
        configure(own);
        TFDQuery statement;
        statement.Connection = &own;
        statement.SQL.SetText(sql);
        statement.ExecSQL();
    }

    // Counted on a connection of its own, so only committed rows show.
    static int committedItems()
    {
        TFDConnection own;
        configure(own);
        TFDQuery count;
        count.Connection = &own;
        count.SQL.SetText("SELECT COUNT(*) FROM " + Schema + ".items");
        count.Open();
        // Fields(0) is the single COUNT column.
        return count.Fields(0).AsInteger();
    }

    // Uses the fixture's query, so it replaces any SQL text the query held and takes part in an
    // open transaction on connection.
    void insertItem(int id, const QString& name)
    {
        query.SQL.SetText("INSERT INTO " + Schema + ".items (id, name) VALUES (:id, :name)");
        query.ParamByName("id").SetAsInteger(id);
        query.ParamByName("name").SetAsString(name);
        query.ExecSQL();
    }

    TFDConnection connection;
    TFDQuery query;
};

TEST_F(TestDatabase, OpensOnDemandAndClosesWhenItsParametersChange)
{
    EXPECT_FALSE(connection.Connected());
    query.SQL.SetText("SELECT DATABASE() AS db");
    // Opening the query connects the idle connection.
    query.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(query.FieldByName("db").AsString(), "mysql");

    connection.Params.SetValue("Database", Schema);
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(query.Active()) << "a fetched result outlives its connection";
    // Reopening reconnects with the new Database value.
    query.Close();
    query.Open();
    EXPECT_EQ(query.FieldByName("db").AsString(), Schema);

    connection.Params.Clear();
    EXPECT_FALSE(connection.Connected());
}

TEST_F(TestDatabase, FailedConnectRaisesTheLibraryMessageAfterThePrefix)
{
    struct Case {
        QString param;
        QString value;
        QString messageStart;
        int code;
    };
    // The message is the prefix followed by the client library's own text; 1045 and 2002 are the
    // MySQL codes for denied access and for no connection.
    const Case cases[] = {
        {"Password", "wrong-password",
         "[FireDAC][Phys][MySQL] Access denied for user '" + LocalServer::MySQLUser
             + "'@'127.0.0.1' (using password: YES)",
         1045},
        // Nothing listens on port 1 of this machine.
        {"Port", "1", "[FireDAC][Phys][MySQL] Can't connect to server on '127.0.0.1'", 2002},
    };
    for (const Case& c : cases) {
        // Configured afresh each time, so the previous case's changed parameter is undone.
        configure(connection);
        connection.Params.SetValue(c.param, c.value);
        try {
            connection.SetConnected(true);
            ADD_FAILURE() << "connected with " << c.param.toStdString() << "=" << c.value.toStdString();
        } catch (const EFDDBEngineException& e) {
            EXPECT_TRUE(e.Message().startsWith(c.messageStart)) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), c.code) << e.Message().toStdString();
        }
        // A failed attempt leaves the connection closed.
        EXPECT_FALSE(connection.Connected());
    }
}

// Whatever answers on the MySQL port gets no password by asking for a login
// method that would send it: in clear, or as the answer to the dialog's
// question, in its greeting or after the client's first answer.
TEST(DatabaseLogin, NoPasswordForAServerAskingForItInClear)
{
    // A random secret makes its presence in the fake server's received bytes a clear sign that it
    // was sent.
    const QString secret = "never-sent-" + QString::number(QRandomGenerator::global()->generate());
    // Both login methods that would hand over the password readably, each asked for either in the
    // greeting or by a switch request.
    for (const char* plugin : {"mysql_clear_password", "dialog"}) {
        for (const FakeMySQLServer::Ask ask : {FakeMySQLServer::Ask::InGreeting, FakeMySQLServer::Ask::BySwitch}) {
            SCOPED_TRACE(std::string(plugin) + (ask == FakeMySQLServer::Ask::InGreeting ? " greeting" : " switch"));
            FakeMySQLServer fake(plugin, ask);
            TFDConnection connection;
            configure(connection, secret, fake.Port());
            try {
                connection.Open();
                ADD_FAILURE() << "logged in";
            } catch (const EFDDBEngineException& e) {
                // CR_PLUGIN_NOT_ALLOWED is the client library's refusal of a login method that is
                // not on its allowed list.
                EXPECT_EQ(e.ErrorCode(), CR_PLUGIN_NOT_ALLOWED) << e.Message().toStdString();
            }
            EXPECT_FALSE(connection.Connected());
            // The refusal happens before the password goes out.
            EXPECT_FALSE(fake.Received().contains(secret.toUtf8()));
        }
    }
}

// A client library that does not know an option the connection relies on
// (an older one, say, without the login-method restriction) answers with an
// error, and the attempt ends there instead of going on without it.
TEST(DatabaseLogin, OptionTheLibraryRefusesEndsTheAttempt)
{
    // Prepares the client library before mysql_init is called directly.
    MySQLClient::EnsureReady();
    MYSQL* handle = mysql_init(nullptr);
    ASSERT_NE(handle, nullptr);
    // Closes the handle however the test ends.
    const auto close = qScopeGuard([handle] { mysql_close(handle); });
    // An option number used as one the library does not know.
    const auto unknown = static_cast<mysql_option>(0x7fff);
    try {
        // SetOption turns the library's refusal into an exception with CR_NOT_IMPLEMENTED and a
        // message after the prefix.
        MySQLClient::SetOption(handle, unknown, "x");
        ADD_FAILURE() << "the refusal was ignored";
    } catch (const EFDDBEngineException& e) {
        EXPECT_EQ(e.ErrorCode(), CR_NOT_IMPLEMENTED);
        EXPECT_TRUE(e.Message().startsWith(EFDDBEngineException::Prefix
                                           + "The MySQL client library refused a connection option: "))
            << e.Message().toStdString();
    }
    // A known option on the same handle still passes, so the refusal above came from the option
    // and not from the handle.
    EXPECT_NO_THROW(MySQLClient::SetOption(handle, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password"));
}

TEST_F(TestDatabase, ServerErrorsCarryThePrefixAndCode)
{
    struct Case {
        QString sql;
        QString messageStart;
        int code;
    };
    const Case cases[] = {
        {"SELEC 1", "[FireDAC][Phys][MySQL] You have an error in your SQL syntax", 1064},
        {"SELECT * FROM " + Schema + ".missing", "[FireDAC][Phys][MySQL] Table '" + Schema + ".missing' doesn't exist",
         1146},
        {"SELECT * FROM " + Schema + ".missing WHERE id = :id",
         "[FireDAC][Phys][MySQL] Table '" + Schema + ".missing' doesn't exist", 1146},
    };
    // The third case has a parameter and so takes the prepared-statement path; its error is the
    // same as the plain one.
    for (const Case& c : cases) {
        query.SQL.SetText(c.sql);
        if (query.ParamCount() > 0)
            query.Params(0).SetAsInteger(1);
        try {
            query.Open();
            ADD_FAILURE() << c.sql.toStdString() << " ran";
        } catch (const EFDDBEngineException& e) {
            EXPECT_TRUE(e.Message().startsWith(c.messageStart)) << e.Message().toStdString();
            EXPECT_EQ(e.ErrorCode(), c.code) << c.sql.toStdString();
        }
        // A failed Open leaves the query closed.
        EXPECT_FALSE(query.Active());
    }
}

TEST_F(TestDatabase, ParametersOfEachTypeAndNullRoundTrip)
{
    // 29 February with seconds checks that both date and time survive.
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 45, 7));
    query.SQL.SetText("INSERT INTO " + Schema
                      + ".items (id, name, amount, stamp) "
                        "VALUES (:id, :name, :amount, :stamp)");
    query.ParamByName("id").SetAsInteger(1);
    // An accented letter and an emoji, which takes four bytes in UTF-8, check that characters
    // beyond the basic range survive.
    query.ParamByName("name").SetAsString(QString::fromUtf8("Zo\u00eb's \U0001F600"));
    // 1234.125 is exact in binary, so it comes back unchanged.
    query.ParamByName("amount").SetAsFloat(1234.125);
    query.ParamByName("stamp").SetAsDateTime(stamp);
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 1);

    // The same text runs again with a new id; cleared parameters are sent as NULL.
    query.ParamByName("id").SetAsLargeInt(2);
    query.ParamByName("name").Clear();
    query.ParamByName("amount").Clear();
    query.ParamByName("stamp").Clear();
    query.ExecSQL();

    // Row 3 keeps the column default, the zero date.
    insertItem(3, "");

    // Both result paths: the text protocol and a prepared statement.
    for (const QString& sql : {"SELECT * FROM " + Schema + ".items ORDER BY id",
                               "SELECT * FROM " + Schema + ".items WHERE id >= :low ORDER BY id"}) {
        SCOPED_TRACE(sql.toStdString());
        query.SQL.SetText(sql);
        // Only the second text has a parameter; a low of 0 selects all three rows.
        if (query.ParamCount() > 0)
            query.ParamByName("low").SetAsInteger(0);
        query.Open();
        ASSERT_EQ(query.RecordCount(), 3);
        EXPECT_EQ(query.FieldByName("id").DataType(), ftInteger);
        EXPECT_EQ(query.FieldByName("amount").DataType(), ftFloat);
        EXPECT_EQ(query.FieldByName("stamp").DataType(), ftDateTime);
        EXPECT_EQ(query.FieldByName("name").AsString(), QString::fromUtf8("Zo\u00eb's \U0001F600"));
        EXPECT_DOUBLE_EQ(query.FieldByName("amount").AsFloat(), 1234.125);
        EXPECT_EQ(query.FieldByName("stamp").AsDateTime(), stamp);

        query.Next();
        EXPECT_EQ(query.FieldByName("id").AsInteger(), 2);
        for (const char* column : {"name", "amount", "stamp"})
            EXPECT_TRUE(query.FieldByName(column).IsNull()) << column;
        // A NULL field reads as an empty string and as zero.
        EXPECT_EQ(query.FieldByName("name").AsString(), "");
        EXPECT_EQ(query.FieldByName("amount").AsInteger(), 0);

        query.Next();
        EXPECT_FALSE(query.FieldByName("name").IsNull());
        EXPECT_TRUE(query.FieldByName("stamp").IsNull()) << "a zero date reads as NULL";
    }
}

TEST_F(TestDatabase, NamedParametersRepeatAndStayOutOfLiterals)
{
    // ':a' and 'x::y' are literals, and a and A name one parameter, so only a and b count:
    // ParamCount is 2.
    query.SQL.SetText("SELECT :a AS first, ':a' AS literal, :A + :b AS total, 'x::y' AS colons");
    ASSERT_EQ(query.ParamCount(), 2);
    query.ParamByName("a").SetAsInteger(2);
    // B finds the b parameter, since names match regardless of case.
    query.ParamByName("B").SetAsInteger(3);
    query.Open();
    EXPECT_EQ(query.FieldByName("first").AsInteger(), 2);
    EXPECT_EQ(query.FieldByName("literal").AsString(), ":a");
    EXPECT_EQ(query.FieldByName("total").AsInteger(), 5);
    EXPECT_EQ(query.FieldByName("colons").AsString(), "x::y");

    // An unknown name throws instead of returning nothing.
    EXPECT_THROW(query.ParamByName("c"), EFDException);
}

TEST_F(TestDatabase, ParameterWithoutTypeOrValueIsRefused)
{
    query.SQL.SetText("SELECT :never AS v");
    // A parameter with neither a type nor a value is refused at Open.
    EXPECT_THROW(query.Open(), EFDException);

    // A type alone is enough; the parameter then goes to the server as NULL.
    query.ParamByName("never").SetDataType(ftDateTime);
    query.Open();
    EXPECT_TRUE(query.FieldByName("v").IsNull());
}

TEST_F(TestDatabase, RolledBackTransactionLeavesNothingAndCommittedOneStays)
{
    connection.StartTransaction();
    EXPECT_TRUE(connection.Connected()) << "a transaction opens the connection";
    EXPECT_TRUE(connection.InTransaction());
    insertItem(1, "rolled back");
    // committedItems counts on its own connection, so the uncommitted row does not show.
    EXPECT_EQ(committedItems(), 0);
    connection.Rollback();
    EXPECT_FALSE(connection.InTransaction());
    EXPECT_EQ(committedItems(), 0);

    connection.StartTransaction();
    insertItem(2, "committed");
    connection.Commit();
    EXPECT_FALSE(connection.InTransaction());
    // Only the committed row remains; the rolled back one was never stored.
    EXPECT_EQ(committedItems(), 1);
}

TEST_F(TestDatabase, ResultIsReadByFieldNameWithTheCursor)
{
    insertItem(1, "alpha");
    insertItem(2, "beta");
    insertItem(3, "gamma");

    query.SQL.SetText("UPDATE " + Schema + ".items SET amount = 1.5 WHERE id >= 2");
    query.ExecSQL();
    // RowsAffected counts the two rows with id 2 and 3.
    EXPECT_EQ(query.RowsAffected(), 2);

    // Two columns are named id, and the second is read back as ID_1; "Name" is found as "name",
    // and the trailing semicolon is accepted.
    query.SQL.SetText("SELECT id, name AS Name, id AS id FROM " + Schema + ".items ORDER BY id DESC;");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    QStringList names;
    // First, Eof and Next walk the rows in the query's descending order.
    for (query.First(); !query.Eof(); query.Next())
        names << query.FieldByName("name").AsString() + "/" + query.FieldByName("ID_1").AsString();
    EXPECT_EQ(names, QStringList({"gamma/3", "beta/2", "alpha/1"}));

    query.SQL.SetText("SHOW DATABASES LIKE '" + Schema + "%'");
    // Setting new text closes the open query, so it must be opened again.
    EXPECT_FALSE(query.Active()) << "a new text closes the query";
    query.Open();
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.Fields(0).AsString(), Schema);
}

TEST_F(TestDatabase, OpenNeedsExactlyOneResultSet)
{
    exec("CREATE PROCEDURE " + Schema + ".one_result() SELECT 1 AS n");
    exec("CREATE PROCEDURE " + Schema + ".two_results() BEGIN SELECT 1; SELECT 2; END");

    query.SQL.SetText("CALL " + Schema + ".one_result()");
    query.Open();
    EXPECT_EQ(query.FieldByName("n").AsInteger(), 1);

    // Both two result sets and no result set at all (DO) are refused by Open.
    for (const QString& sql : {"CALL " + Schema + ".two_results()", QStringLiteral("DO 1")}) {
        query.SQL.SetText(sql);
        EXPECT_THROW(query.Open(), EFDException) << sql.toStdString();
        EXPECT_FALSE(query.Active());
    }
    query.SQL.SetText("SELECT 1");
    query.Open();
    EXPECT_EQ(query.Fields(0).AsInteger(), 1) << "the connection is usable after the refusals";
}

// What the table holds, one "id|name|amount|stamp" line per row by id.
static QStringList storedItems()
{
    // RootSql reads through a separate session, so only what reached the table shows; IFNULL
    // prints NULL as a word, since CONCAT_WS would otherwise drop the value.
    return LocalServer::RootSql("SELECT CONCAT_WS('|', id, IFNULL(name, 'NULL'), IFNULL(amount, 'NULL'), stamp) FROM "
                                + Schema + ".items ORDER BY id")
        .split('\n', Qt::SkipEmptyParts);
}

TEST_F(TestDatabase, QueryWithAnUpdateTableWritesPostedChangesBack)
{
    insertItem(1, "alpha");
    insertItem(2, "beta");
    query.SQL.SetText("SELECT * FROM " + Schema + ".items ORDER BY id");
    query.Open();
    EXPECT_FALSE(query.CanModify());
    // Without an update table the result cannot be edited.
    EXPECT_THROW(query.Edit(), EDatabaseError) << "read-only without an update table";

    // Naming an update table and key fields makes the result editable; KeyFields picks the rows
    // the written statements address.
    query.UpdateOptions.UpdateTableName = Schema + ".items";
    query.UpdateOptions.KeyFields = "id";
    ASSERT_TRUE(query.CanModify());
    query.First();
    query.Edit();
    query.FieldByName("id").SetAsInteger(10);
    query.FieldByName("name").SetAsString("it's alpha");
    query.Post();
    query.Append();
    query.FieldByName("id").SetAsInteger(3);
    query.FieldByName("amount").SetAsFloat(2.5);
    query.Post();
    // The records are now 10, 2 and the appended 3, so record number 2 is beta, which is deleted.
    query.SetRecNo(2);
    query.Delete();
    // Only changed fields are written: the zero dates the table holds stay.
    EXPECT_EQ(storedItems(), (QStringList{"3|NULL|2.5|0000-00-00 00:00:00", "10|it's alpha|NULL|0000-00-00 00:00:00"}));
}

TEST_F(TestDatabase, RefusedWriteLeavesTheRecordBeingEdited)
{
    insertItem(1, "alpha");
    insertItem(2, "beta");
    query.SQL.SetText("SELECT id, name FROM " + Schema + ".items ORDER BY id");
    // Assigned as a pair: the update table, then the key fields.
    query.UpdateOptions = {Schema + ".items", "id"};
    query.Open();

    query.Edit();
    query.FieldByName("id").SetAsInteger(2);
    try {
        // Changing the key to 2 collides with beta's row.
        query.Post();
        ADD_FAILURE() << "a duplicate key was posted";
    } catch (const EFDDBEngineException& e) {
        EXPECT_TRUE(e.Message().startsWith("[FireDAC][Phys][MySQL] Duplicate entry '2'")) << e.Message().toStdString();
    }
    // After the refused write the record stays in edit with the new value.
    EXPECT_EQ(query.State(), dsEdit);
    EXPECT_EQ(query.FieldByName("id").AsInteger(), 2) << "the edit is kept";
    query.Cancel();

    // Row 1 is removed from outside the query, so the next write matches no row.
    exec("DELETE FROM " + Schema + ".items WHERE id = 1");
    query.Edit();
    query.FieldByName("name").SetAsString("gone");
    try {
        query.Post();
        ADD_FAILURE() << "an edit of a vanished row was taken as saved";
    } catch (const EFDException& e) {
        EXPECT_EQ(e.Message(), "Update command updated [0] instead of [1] record.");
    }
    EXPECT_EQ(query.State(), dsEdit);
    // beta is untouched, and the vanished row is not recreated.
    EXPECT_EQ(storedItems(), QStringList{"2|beta|NULL|0000-00-00 00:00:00"});
}

TEST_F(TestDatabase, WorkerThreadUsesItsOwnConnectionWithCopiedParameters)
{
    insertItem(1, "alpha");
    int count = -1;
    QString error;
    std::thread worker([&] {
        try {
            TFDConnection own;
            // Only the parameters are copied; the fixture's connection itself is never used from
            // the worker thread.
            own.Params.Assign(connection.Params);
            TFDQuery counter;
            counter.Connection = &own;
            counter.SQL.SetText("SELECT COUNT(*) FROM " + Schema + ".items WHERE id = :id");
            counter.ParamByName("id").SetAsInteger(1);
            counter.Open();
            count = counter.Fields(0).AsInteger();
        } catch (const Exception& e) {
            // The error text is kept for the checks on the main thread after join.
            error = e.Message();
        }
    });
    worker.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(count, 1);
}

// A worker blocked in a statement is freed by its stop: the statement ends
// with an error, for plain and parameter statements alike.
TEST_F(TestDatabase, StopOfAWorkerCancelsTheStatementItWaitsFor)
{
    // A TThread that runs one query on a connection of its own and hands back the outcome through
    // a promise.
    class TQueryJob final : public TThread {
    public:
        TQueryJob(const StringLines& params, QString sql, bool withParameter)
            : TThread(false), sql(std::move(sql)), withParameter(withParameter)
        {
            own.Params.Assign(params);
            AfterConstruction();
        }
        // Set once by Execute: empty on success, otherwise the exception text.
        std::promise<QString> error;

    protected:
        void Execute() override
        {
            try {
                TFDQuery query;
                query.Connection = &own;
                query.SQL.SetText(sql);
                if (withParameter)
                    query.ParamByName("seconds").SetAsInteger(600);
                query.Open();
                error.set_value("");
            } catch (const Exception& e) {
                error.set_value(e.Message());
            }
        }

    private:
        TFDConnection own;
        QString sql;
        bool withParameter;
    };
    for (const bool withParameter : {false, true}) {
        SCOPED_TRACE(withParameter ? "with a parameter" : "plain");
        // A random marker in the column alias lets the processlist query find this statement
        // alone.
        const QString marker = "stop_" + QString::number(QRandomGenerator::global()->bounded(1000000));
        // SLEEP of 600 seconds, so the statement is still running when the stop comes.
        TQueryJob job(connection.Params,
                      "SELECT SLEEP(" + QString(withParameter ? ":seconds" : "600") + ") AS " + marker, withParameter);
        const QString running =
            "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE '%AS " + marker + "'";
        // Polls every 20 ms until the server lists the statement, so the stop lands while the
        // worker is blocked in it.
        while (LocalServer::RootSql(running).trimmed() != "1")
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        job.Terminate();
        // WaitFor returns only once the stop has ended the blocked statement and Execute has
        // finished.
        job.WaitFor();
        const QString error = job.error.get_future().get();
        EXPECT_TRUE(error.startsWith("[FireDAC][Phys][MySQL]")) << error.toStdString();
        // The server would sleep on for a dropped client.
        const QString ids =
            LocalServer::RootSql("SELECT id FROM information_schema.processlist WHERE info LIKE '%AS " + marker + "'");
        // Kills any session still running the marked statement.
        for (const QString& id : ids.split('\n', Qt::SkipEmptyParts))
            LocalServer::RootSql("KILL " + id);
    }
}

}
