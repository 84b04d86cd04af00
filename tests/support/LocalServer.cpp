#include "LocalServer.h"

#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace LocalServer {

int RunScript(const QString& script, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(TestEnvironment::SourceDir() + "/tests/server/" + script, arguments);
    if (!process.waitForFinished(300000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void RequireRunning()
{
    for (int port : {SSHPort, MySQLPort}) {
        QTcpSocket socket;
        socket.connectToHost(Host, static_cast<quint16>(port));
        ASSERT_TRUE(socket.waitForConnected(5000))
            << "the local test server does not answer on port " << port << "; start it with tests/server/start";
    }
}

QString StateDir()
{
    const QString fromEnv = qEnvironmentVariable("QUORVANE_SERVER_DIR");
    return fromEnv.isEmpty() ? QStringLiteral("/var/lib/quorvane-test-server") : fromEnv;
}

QString ClockCallsFile()
{
    return StateDir() + "/clock-calls.log";
}

QStringList ClockCalls()
{
    return ReadNames(ClockCallsFile());
}

QString CommandSleepFile()
{
    return StateDir() + "/command-sleep";
}

QString CommandSleepingFile()
{
    return StateDir() + "/command-sleeping";
}

QString PlainFailFile()
{
    return StateDir() + "/plain-fail";
}

QString LoadDeadlocksFile()
{
    return StateDir() + "/load-deadlocks";
}

void WriteNames(const QString& file, const QStringList& names)
{
    QFile out(file);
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
    return QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString RootSql(const QString& sql)
{
    QProcess process;
    process.start("mariadb", {"--no-defaults", "--protocol=socket", "--socket=" + MySQLSocket, "-uroot", "--batch",
                              "--skip-column-names"});
    process.write(sql.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "root SQL failed: " << sql.toStdString() << "\n"
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}
