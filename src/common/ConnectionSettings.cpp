/*
 * Keeps the connection settings in a per-user registry key and turns them into MySQL driver
 * parameters. Reading fills a ConnectionSettings structure only as far as the requested scope
 * reaches. Defaults are written only when the key is missing. Saving a theme writes just that one
 * value. Failures show a message box, and only ReadConnectionSettings also reports them through
 * its return value.
 */
#include "common/ConnectionSettings.h"

#include "db/FDConnection.h"
#include "gui/Dialogs.h"
#include "platform/Registry.h"

namespace {

// Driver error messages starting with this prefix lose it, so the user sees only the server's own
// text.
const QString FireDACPrefix = QStringLiteral("[FireDAC][Phys][MySQL]");

// Connection stops after the seven server and login values, WithDefaultDatabase also reads the
// default database, and any other scope reads the theme too; fields past the stop keep their
// earlier values.
void readValues(TRegistry& registry, ConnectionSettings& settings, SettingsScope scope)
{
    settings.Server = registry.ReadString("Server");
    settings.SSHUsername = registry.ReadString("SSHUsername");
    settings.SSHPassword = registry.ReadString("SSHPassword");
    settings.SSHPort = registry.ReadInteger("SSHPort");
    settings.mySQLUsername = registry.ReadString("mySQLUsername");
    settings.mySQLPassword = registry.ReadString("mySQLPassword");
    settings.mySQLPort = registry.ReadInteger("mySQLPort");
    if (scope == SettingsScope::Connection)
        return;
    settings.defaultDatabase = registry.ReadString("defaultDatabase");
    if (scope == SettingsScope::WithDefaultDatabase)
        return;
    settings.defaultThemes = registry.ReadString("defaultThemes");
}

}

bool ReadConnectionSettings(ConnectionSettings& settings, SettingsScope scope)
{
    try {
        TRegistry registry(KEY_READ);
        registry.RootKey = HKEY_CURRENT_USER;
        // A missing key leaves the settings untouched and returns false.
        if (!registry.OpenKeyReadOnly(SettingsKey)) {
            ShowMessage("Failed to open registry key for reading.");
            return false;
        }
        readValues(registry, settings, scope);
        registry.CloseKey();
        return true;
    } catch (const Exception& e) {
        ShowMessage("Error accessing the registry: " + e.Message());
        return false;
    }
}

void CreateDefaultConnectionSettings()
{
    TRegistry registry(KEY_WRITE);
    registry.RootKey = HKEY_CURRENT_USER;
    // An existing key is never overwritten, so edited values survive every later start.
    if (registry.KeyExists(SettingsKey))
        return;
    if (!registry.OpenKey(SettingsKey, true)) {
        ShowMessage("Failed to open or create registry key.");
        return;
    }
    registry.WriteString("Server", DefaultServerAddress);
    registry.WriteString("SSHUsername", "tegv");
    registry.WriteString("SSHPassword", "tegv");
    registry.WriteInteger("SSHPort", 3306);
    registry.WriteString("mySQLUsername", "qz7wk");
    registry.WriteString("mySQLPassword", "93r7b0xw6p1165");
    registry.WriteInteger("mySQLPort", 3306);
    registry.WriteString("defaultDatabase", "mysql");
    registry.WriteString("defaultThemes", "Glossy");
    // readValues never reads this value back.
    registry.WriteInteger("AutoBackupEnabled", 1);
    registry.CloseKey();
}

// For example, "[FireDAC][Phys][MySQL]Access denied" becomes "Connection failed: Access denied";
// other messages are kept whole.
QString ConnectionFailedText(const QString& message)
{
    if (message.startsWith(FireDACPrefix))
        return "Connection failed: " + message.mid(FireDACPrefix.size());
    return "Connection failed: " + message;
}

void ConfigureConnection(TFDConnection& connection, const ConnectionSettings& settings)
{
    // Clearing first makes a reconfigure replace every parameter instead of appending duplicates;
    // Database is always mysql, whatever defaultDatabase holds.
    connection.Params.Clear();
    connection.Params.Add(QStringLiteral("DriverID=MySQL"));
    connection.Params.Add(QStringLiteral("Database=mysql"));
    connection.Params.Add(QStringLiteral("User_Name=") + settings.mySQLUsername);
    connection.Params.Add(QStringLiteral("Password=") + settings.mySQLPassword);
    connection.Params.Add(QStringLiteral("Server=") + settings.Server);
    connection.Params.Add(QStringLiteral("Port=") + QString::number(settings.mySQLPort));
}

void WriteDefaultTheme(const QString& name)
{
    TRegistry registry(KEY_WRITE);
    try {
        // Passing true creates the key when it is missing, so a theme can be saved before any
        // defaults exist.
        if (registry.OpenKey(SettingsKey, true)) {
            registry.WriteString(QStringLiteral("defaultThemes"), name);
            registry.CloseKey();
        } else {
            ShowMessage(QStringLiteral("Failed to open registry key for writing."));
        }
    } catch (const Exception& e) {
        ShowMessage(QStringLiteral("Error accessing the registry: ") + e.Message());
    }
}
