#pragma once

#include "platform/Exception.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// Keys and typed values of HKEY_CURRENT_USER, kept in one JSON file,
// $XDG_CONFIG_HOME/VexoQuorvane/HKEY_CURRENT_USER.json (~/.config when the
// variable is unset), shaped
//   { "Software\\VexoQuorvane\\SSHConnection": {
//         "Server":  { "type": "REG_SZ",    "data": "127.0.0.1" },
//         "SSHPort": { "type": "REG_DWORD", "data": 22 } } }
// Key paths use backslashes and, like value names, compare without case; a
// key also exists when a deeper key lies under it. Every call reads the file
// afresh and every write rewrites it at once, atomically, with mode 0600, so
// CloseKey has nothing to flush. A missing file holds no key; a file that is
// not valid JSON reads as holding no key and is never overwritten.

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum class HKEY { CurrentUser };
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;

// Access rights given to the constructor.
inline constexpr unsigned KEY_READ = 1;
inline constexpr unsigned KEY_WRITE = 2;
inline constexpr unsigned KEY_ALL_ACCESS = KEY_READ | KEY_WRITE;

// REG_SZ reads as rdString, REG_EXPAND_SZ as rdExpandString, REG_DWORD as
// rdInteger, anything else stored as rdUnknown.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger };

class TRegistry {
public:
    explicit TRegistry(unsigned access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey = HKEY_CURRENT_USER;

    // A key starting with "\" is taken from the root, any other relative to
    // the open key. With canCreate a missing key is created and written to
    // the store at once (false when the store cannot be written or the access
    // has no write right). Opening moves the current key; on failure the
    // previous current key stays.
    bool OpenKey(const QString& key, bool canCreate);
    // Opens an existing key for reading only; writes to it then fail.
    bool OpenKeyReadOnly(const QString& key);
    bool KeyExists(const QString& key) const;
    void CloseKey();
    // The open key's path from the root, without a leading backslash.
    QString CurrentPath() const;

    bool ValueExists(const QString& name) const;
    TRegDataType GetDataType(const QString& name) const;
    QStringList GetValueNames() const;

    // A missing value reads as empty text; a value of another type than
    // REG_SZ/REG_EXPAND_SZ raises "Invalid data type for '<name>'".
    QString ReadString(const QString& name) const;
    // A missing value raises "Failed to get data for '<name>'"; a value that
    // is not a REG_DWORD raises "Invalid data type for '<name>'".
    int ReadInteger(const QString& name) const;

    // A write replaces a value of the same name in any case, keeping the
    // stored spelling. Failures raise "Failed to set data for '<name>'".
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    bool DeleteValue(const QString& name);

    // The store file of the current environment.
    static QString StorePath();

private:
    void WriteValue(const QString& name, const QString& type, const QVariant& data);
    bool Writable() const;

    unsigned access;
    QString currentKey;
    bool keyOpen = false;
    bool readOnly = false;
};
