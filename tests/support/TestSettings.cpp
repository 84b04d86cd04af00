/*
 * Fills the program's SSH connection settings key with given values, or with the local test
 * server's values. It can also delete the whole settings store. Write throws when the key can be
 * neither opened nor created.
 */
#include "TestSettings.h"

#include "LocalServer.h"
#include "platform/Registry.h"

#include <QFile>
#include <stdexcept>

namespace TestSettings {

Values LocalServer()
{
    // The order follows the Values fields: server, SSH user, password and port, then MySQL user,
    // password and port, then database and theme.
    return {LocalServer::Host,      LocalServer::SSHUser(),  LocalServer::SSHPassword,
            LocalServer::SSHPort,   LocalServer::MySQLUser,  LocalServer::MySQLPassword,
            LocalServer::MySQLPort, QStringLiteral("mysql"), QStringLiteral("Glossy")};
}

void Write(const Values& values)
{
    TRegistry registry(KEY_ALL_ACCESS);
    if (!registry.OpenKey("Software\\VexoQuorvane\\SSHConnection", true))
        throw std::runtime_error("cannot write the test settings");
    registry.WriteString("Server", values.server);
    registry.WriteString("SSHUsername", values.sshUser);
    registry.WriteString("SSHPassword", values.sshPassword);
    registry.WriteInteger("SSHPort", values.sshPort);
    registry.WriteString("mySQLUsername", values.mySQLUser);
    registry.WriteString("mySQLPassword", values.mySQLPassword);
    registry.WriteInteger("mySQLPort", values.mySQLPort);
    registry.WriteString("defaultDatabase", values.defaultDatabase);
    registry.WriteString("defaultThemes", values.defaultThemes);
    // Always written as 1 whatever the values hold; it has no field in Values.
    registry.WriteInteger("AutoBackupEnabled", 1);
}

void WriteLocalServer()
{
    Write(LocalServer());
}

void Remove()
{
    // Deletes the file behind the registry store, so the next open finds no keys at all.
    QFile::remove(TRegistry::StorePath());
}

}
