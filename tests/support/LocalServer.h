#pragma once

#include "QtPrinters.h"

#include <QString>
#include <QStringList>

// The local test server of tests/server: real MariaDB and OpenSSH on
// 127.0.0.1. Tests that talk to MySQL or SSH use these and nothing else.
namespace LocalServer {

inline const QString Host = QStringLiteral("127.0.0.1");
inline constexpr int SSHPort = 22;
inline constexpr int MySQLPort = 3306;
// The login of this test program's own (made on first use, in the login
// users' group like the demo's own login), so that what the server's
// stand-ins record and what a test switches on them is this program's alone.
QString SSHUser();
inline const QString SSHPassword = QStringLiteral("tegv");

// Two more logins of this program's own, allowed sudo like SSHUser(), whose
// passwords hold a single quote, blanks, "$", a double quote and a
// backslash, the second one after a leading "-".
struct SSHLogin {
    QString user;
    QString password;
};
SSHLogin QuotingLogin();
SSHLogin DashLogin();
inline const QString MySQLUser = QStringLiteral("qz7wk");
inline const QString MySQLPassword = QStringLiteral("93r7b0xw6p1165");
// May log in and read the zorv% schemas, but may not create databases.
inline const QString MySQLLimitedUser = QStringLiteral("qz7wk_limited");
inline const QString MySQLLimitedPassword = QStringLiteral("limited-pass");
// The socket that the mysql client, mydumper and myloader use without -h.
inline const QString MySQLSocket = QStringLiteral("/run/mysqld/mysqld.sock");

// Runs tests/server/<script> (start, stop, reset, ...) with the given
// arguments and standard input and returns its exit status; its output goes
// to the test log.
int RunScript(const QString& script, const QStringList& arguments = {}, const QByteArray& input = {});

// Fails the calling test loudly (never skips) when the server is not up.
void RequireRunning();

// The server's state folder: $QUORVANE_SERVER_DIR, else
// /var/lib/quorvane-test-server.
QString StateDir();

// The folder of SSHUser() on the server, where the stand-ins that run on its
// behalf read their switches and write their records.
QString UserDir();

// The file to which the stand-ins for timedatectl, hwclock and date (first
// on the login's sudo path) append one line per call: the command name and
// its arguments joined by blanks, e.g. "date --set=2026-01-29 14:05:09".
QString ClockCallsFile();

// The lines of ClockCallsFile(), in call order.
QStringList ClockCalls();

// Flag files of SSHUser(), one name a line: the stand-ins named in
// CommandSleepFile() (clock ones through sudo, date and chmod on the login's
// own path) sleep while named there, after adding their name to
// CommandSleepingFile(); the clock ones named in ClockFailFile() (by name,
// or by a whole call as ClockCallsFile() writes it) and the plain ones named
// in PlainFailFile() fail.
QString CommandSleepFile();
QString CommandSleepingFile();
QString ClockFailFile();
QString PlainFailFile();
// One line for each myloader run through sudo that is to report a lost lock
// after its load (and exit 1): a lock wait past its time-out for the line
// "lock-wait", else a deadlock; each such run takes a line away.
QString LoadDeadlocksFile();
// Replaces a flag file's names (none: empties it).
void WriteNames(const QString& file, const QStringList& names);
QStringList ReadNames(const QString& file);

// A MySQL login of this test program's own that sees only the databases
// whose names begin with one of `prefixes`, and the activity log: the lists
// the program loads under it hold this program's databases alone. Made on
// first use; every call widens it by its prefixes. It may read the "mysql"
// schema, the one the program connects to.
struct MySQLLogin {
    QString user;
    QString password;
};
MySQLLogin OwnMySQLLogin(const QStringList& prefixes);

// Runs SQL as the server's root over the socket with the mariadb client and
// returns its output (tab-separated rows, no column names). A failing
// statement fails the calling test and returns an empty string.
QString RootSql(const QString& sql);

}
