/*
 * Helpers that tie tests to the local test server: they run its scripts and the mariadb client as
 * root, check that its SSH and MySQL ports answer, and build the paths of this program's folder
 * under the state folder. SSHUser() makes the program's login once per process and exports its
 * name, so child processes reuse it. The other logins, UserDir() and every flag-file path build on
 * SSHUser(), so the first of them to be called makes the login. Flag files are plain UTF-8 text,
 * one name a line.
 */
#include "LocalServer.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <cerrno>

namespace LocalServer {

int RunScript(const QString& script, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // The script's output goes straight to this process's stdout and stderr, so nothing has to be
    // read back here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(TestEnvironment::SourceDir() + "/tests/server/" + script, arguments);
    process.write(input);
    // Closing the write channel gives the script end of file on stdin, so a script that reads its
    // input does not wait for more.
    process.closeWriteChannel();
    // Five minutes; a script that runs longer, or one that crashes, both give -1.
    if (!process.waitForFinished(300000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void RequireRunning()
{
    for (int port : {SSHPort, MySQLPort}) {
        QTcpSocket socket;
        socket.connectToHost(Host, static_cast<quint16>(port));
        // ASSERT only returns from this helper, so the caller keeps running after a failure unless
        // it checks for fatal failures itself.
        ASSERT_TRUE(socket.waitForConnected(5000))
            << "the local test server does not answer on port " << port << "; start it with tests/server/start";
    }
}

QString StateDir()
{
    const QString fromEnv = qEnvironmentVariable("QUORVANE_SERVER_DIR");
    // An empty variable counts as unset.
    return fromEnv.isEmpty() ? QStringLiteral("/var/lib/quorvane-test-server") : fromEnv;
}

namespace {

// Without the test server the script says why (a test that needs the
// login then fails at RequireRunning or at its first login), and windows
// that only write settings naming the server go on.
SSHLogin MadeLogin(const QString& name, const QString& password)
{
    // The password, ended by a newline, is the script's stdin; its exit status is ignored.
    RunScript("login-user", {name}, password.toUtf8() + "\n");
    return {name, password};
}

}

QString SSHUser()
{
    // "t_" and the program's name, at most 29 characters: a user name of at
    // most 32 with the suffixes of the other logins. A test's child process
    // goes on under its parent's login.
    static const QString user = [] {
        const char* const inherited = "QUORVANE_TEST_LOGIN";
        if (qEnvironmentVariableIsSet(inherited))
            return qEnvironmentVariable(inherited);
        // For a program named "Update-Tests" this gives "t_update-tests", which the next line
        // turns into "t_update_tests".
        QString name = "t_" + QString::fromLocal8Bit(program_invocation_short_name).toLower();
        name.replace(QRegularExpression("[^a-z0-9_]"), "_");
        // At 29 characters, adding "_q" or "_d" still gives at most 31.
        name.truncate(29);
        MadeLogin(name, SSHPassword);
        // Exported so a child process takes the branch above and makes no second login.
        qputenv(inherited, name.toUtf8());
        return name;
    }();
    return user;
}

SSHLogin QuotingLogin()
{
    // The function-local static runs the login script once per process; later calls return the
    // same login.
    static const SSHLogin login = MadeLogin(SSHUser() + "_q", R"(it's a $ecret "\n")");
    return login;
}

SSHLogin DashLogin()
{
    static const SSHLogin login = MadeLogin(SSHUser() + "_d", R"(-k it's "dash" $ecret\ too)");
    return login;
}

QString UserDir()
{
    return StateDir() + "/users/" + SSHUser();
}

QString ClockCallsFile()
{
    return UserDir() + "/clock-calls.log";
}

QStringList ClockCalls()
{
    return ReadNames(ClockCallsFile());
}

QString CommandSleepFile()
{
    return UserDir() + "/command-sleep";
}

QString CommandSleepingFile()
{
    return UserDir() + "/command-sleeping";
}

QString ClockFailFile()
{
    return UserDir() + "/clock-fail";
}

QString PlainFailFile()
{
    return UserDir() + "/plain-fail";
}

QString LoadDeadlocksFile()
{
    return UserDir() + "/load-deadlocks";
}

void WriteNames(const QString& file, const QStringList& names)
{
    QFile out(file);
    // Truncate makes an empty list leave an empty file; if the open fails, the ASSERT returns
    // before anything is written.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    for (const QString& name : names)
        out.write(name.toUtf8() + "\n");
}

QStringList ReadNames(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ADD_FAILURE() << "cannot read " << file.toStdString();
        return {};
    }
    // SkipEmptyParts drops the empty piece after the last newline, and any blank lines.
    return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
}

MySQLLogin OwnMySQLLogin(const QStringList& prefixes)
{
    // The MySQL user has the same name as SSHUser(), with a fixed password.
    const MySQLLogin login{SSHUser(), QStringLiteral("own-mysql-pass")};
    QString sql;
    // Both host forms get an account, because MySQL matches the client host literally: socket
    // clients come in as localhost and TCP clients as 127.0.0.1.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const QString account = QString("'%1'@'%2'").arg(login.user, host);
        // IF NOT EXISTS lets a repeated call go through, and its GRANTs add to the ones already
        // there. This is how each call widens the login.
        sql += QString("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY '%2'; GRANT ALL ON `Redurero`.* TO %1; GRANT SELECT "
                       "ON `mysql`.* TO %1;")
                   .arg(account, login.password);
        // "_" stands for any one character in a grant's database name.
        for (QString prefix : prefixes)
            sql += QString("GRANT ALL ON `%1%`.* TO %2;").arg(prefix.replace("_", "\\_"), account);
    }
    // If this fails, the test fails, but the login is still returned.
    RootSql(sql);
    return login;
}

QString RootSql(const QString& sql)
{
    QProcess process;
    // --no-defaults skips every option file. --batch with --skip-column-names gives bare
    // tab-separated rows.
    process.start("mariadb", {"--no-defaults", "--protocol=socket", "--socket=" + MySQLSocket, "-uroot", "--batch",
                              "--skip-column-names"});
    process.write(sql.toUtf8());
    process.closeWriteChannel();
    // A time-out, a crash or a non-zero exit all report stderr and give an empty string.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "root SQL failed: " << sql.toStdString() << "\n"
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}
