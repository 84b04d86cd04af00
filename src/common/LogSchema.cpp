#include "common/LogSchema.h"

#include "db/FDConnection.h"
#include "db/FDQuery.h"

namespace {

const QString CreateDatabaseStatement =
    QStringLiteral("CREATE DATABASE IF NOT EXISTS `Redurero` DEFAULT CHARACTER SET latin1;");

const QString CreateTableStatement = QStringLiteral("CREATE TABLE IF NOT EXISTS `logdata` (\n"
                                                    "\t\t\t`dbname` varchar(250) NOT NULL DEFAULT '',\n"
                                                    "\t\t\t`bname` varchar(250) DEFAULT '',\n"
                                                    "\t\t\t`restored` datetime DEFAULT '0000-00-00 00:00:00',\n"
                                                    "\t\t\t`dropped` datetime DEFAULT '0000-00-00 00:00:00',\n"
                                                    "\t\t\t`truncated` datetime DEFAULT '0000-00-00 00:00:00',\n"
                                                    "\t\t\tPRIMARY KEY (`dbname`)\n"
                                                    "\t\t) ENGINE=InnoDB DEFAULT CHARSET=latin1;");

}

void CreateLogSchema(const QString& server, const QString& user, const QString& password)
{
    TFDConnection connection;
    TFDQuery query;
    connection.Params.SetValue("DriverID", "MySQL");
    connection.Params.SetValue("Server", server);
    connection.Params.SetValue("User_Name", user);
    connection.Params.SetValue("Password", password);
    connection.SetConnected(true);

    query.Connection = &connection;
    query.SQL.SetText(CreateDatabaseStatement);
    query.ExecSQL();

    // Changing the parameters closes the connection; it reopens in Redurero.
    connection.Params.SetValue("Database", "Redurero");
    connection.SetConnected(true);
    query.SQL.SetText(CreateTableStatement);
    query.ExecSQL();
}
