#include "LocalServer.h"

#include "TestEnvironment.h"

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
            << "the local test server does not answer on port " << port
            << "; start it with tests/server/start";
    }
}

}
