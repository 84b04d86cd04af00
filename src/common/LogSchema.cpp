/*
 * Creates the log database and its table over a connection of its own. It first connects without a
 * database and runs the CREATE DATABASE statement, then names the database in the parameters and
 * reconnects to run the table statement; both use IF NOT EXISTS, so a second run over an existing
 * schema changes nothing.
 */
#include "common/LogSchema.h"

#include "db/FDConnection.h"
#include "db/FDQuery.h"

namespace {

const QString CreateDatabaseStatement =
    QStringLiteral("CREATE DATABASE IF NOT EXISTS `Redurero` DEFAULT CHARACTER SET latin1;");

// The table statement, its column lines indented by `indent` three times and
// its closing line twice.
QString CreateTableStatement(const QString& indent)
{
    // With a tab indent the column lines get three tabs and the closing line two; with blanks,
    // twelve and eight spaces.
    const QString column = indent.repeated(3);
    return "CREATE TABLE IF NOT EXISTS `logdata` (\n" + column + "`dbname` varchar(250) NOT NULL DEFAULT '',\n" + column
           + "`bname` varchar(250) DEFAULT '',\n" + column + "`restored` datetime DEFAULT '0000-00-00 00:00:00',\n"
           + column + "`dropped` datetime DEFAULT '0000-00-00 00:00:00',\n" + column
           + "`truncated` datetime DEFAULT '0000-00-00 00:00:00',\n" + column + "PRIMARY KEY (`dbname`)\n"
           + indent.repeated(2) + ") ENGINE=InnoDB DEFAULT CHARSET=latin1;";
}

}

void CreateLogSchema(const QString& server, const QString& user, const QString& password, LogTableIndent indent)
{
    TFDConnection connection;
    TFDQuery query;
    connection.Params.SetValue("DriverID", "MySQL");
    connection.Params.SetValue("Server", server);
    connection.Params.SetValue("User_Name", user);
    connection.Params.SetValue("Password", password);
    // No Port line is set, so the port reads as 0, which the client library takes as its default
    // port.
    connection.SetConnected(true);

    query.Connection = &connection;
    query.SQL.SetText(CreateDatabaseStatement);
    query.ExecSQL();

    // Changing the parameters closes the connection; it reopens in Redurero.
    connection.Params.SetValue("Database", "Redurero");
    connection.SetConnected(true);
    query.SQL.SetText(
        CreateTableStatement(indent == LogTableIndent::Tabs ? QStringLiteral("\t") : QStringLiteral("    ")));
    query.ExecSQL();
}
