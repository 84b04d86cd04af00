#pragma once

#include <QString>

class TFDConnection;

// The connection settings kept under HKEY_CURRENT_USER in the key
// SettingsKey. Every window that talks to the server keeps its own copy and
// reads it with ReadConnectionSettings.
struct ConnectionSettings {
    QString Server;
    QString SSHUsername;
    QString SSHPassword;
    int SSHPort = 0;
    QString mySQLUsername;
    QString mySQLPassword;
    int mySQLPort = 0;
    QString defaultDatabase;
    QString defaultThemes;
};

inline const QString SettingsKey = QStringLiteral("Software\\VexoQuorvane\\SSHConnection");

// How far a reader goes: the seven connection values, then defaultDatabase,
// then defaultThemes. Values are always read in that order.
enum class SettingsScope { Connection, WithDefaultDatabase, All };

// Reads the key into `settings`, value by value, and stops at the first value
// it cannot read: the values read before it keep their new contents, the rest
// keep what they held. Missing text values read as empty text; a missing or
// non-numeric port is an error. Failures are shown as "Failed to open
// registry key for reading." or "Error accessing the registry: " + message;
// nothing escapes. Returns true when every value was read.
bool ReadConnectionSettings(ConnectionSettings& settings, SettingsScope scope);

// The first-run defaults: writes all ten values when the key does not exist.
// Shows "Failed to open or create registry key." when the key can be neither
// created nor opened; a failed write raises ERegistryException to the caller.
void CreateDefaultConnectionSettings();

// The server address written with the defaults: a private-range address, so a
// first start never reaches anything by accident.
inline const QString DefaultServerAddress = QStringLiteral("192.168.10.254");

// "Connection failed: " + the database message without its leading
// "[FireDAC][Phys][MySQL]".
QString ConnectionFailedText(const QString& message);

// Clears the connection's parameters and sets them, in this order, to
// "DriverID=MySQL", "Database=mysql", "User_Name=", "Password=", "Server="
// and "Port=" from `settings`. Does not connect; an open connection closes.
void ConfigureConnection(TFDConnection& connection, const ConnectionSettings& settings);

// Writes `name` as defaultThemes, creating the key when missing. Shows
// "Failed to open registry key for writing." or "Error accessing the
// registry: " + message; nothing escapes.
void WriteDefaultTheme(const QString& name);
