/*
 * Keeps the connection settings under SettingsKey in the current user's registry hive.
 * CreateDefaultConnectionSettings writes a full set of values, but only when the key does not
 * exist yet, and ReadConnectionSettings later reads them back into a ConnectionSettings as far as
 * the scope asks. Both report failures in a message box instead of throwing to the caller.
 */
#include "app/ConnectionSettings.h"

#include "platform/Dialogs.h"
#include "platform/Registry.h"

namespace {

// The scopes nest. Connection stops after the seven login values, WithDefaultDatabase adds
// defaultDatabase, and any other scope also reads defaultThemes. Fields past the scope keep
// whatever the caller had in them.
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
        // An Exception thrown while reading ends as a shown message and false, and settings may
        // then be left partly filled.
        TRegistry registry(KEY_READ);
        registry.RootKey = HKEY_CURRENT_USER;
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
    // An existing key is left as it is, so the defaults never overwrite values already saved.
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
    registry.WriteInteger("AutoBackupEnabled", 1);
    registry.CloseKey();
}
