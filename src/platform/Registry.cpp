/*
 * Emulates the HKEY_CURRENT_USER registry on a JSON file. Each call takes the process-wide lock,
 * loads the whole store with LoadStore and looks the key and value up by case-insensitive name;
 * writes change copies of the objects and save them back through SaveStore. A TRegistry object
 * holds only its access rights and the open key's path, and keyOpen, currentKey and readOnly
 * change only in OpenKey and CloseKey. Each value is an object with a type string and data, and
 * TypeOf judges both.
 */
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// These are the names stored in each value's "type" field; TypeOf accepts a value only when its
// type and its data kind agree.
const QString TypeString = QStringLiteral("REG_SZ");
const QString TypeExpandString = QStringLiteral("REG_EXPAND_SZ");
const QString TypeInteger = QStringLiteral("REG_DWORD");

// One lock for every load-modify-save of the store in this process.
std::mutex storeMutex;

// The store's contents; nullopt when the file exists but is not a JSON object.
std::optional<QJsonObject> LoadStore()
{
    QFile file(TRegistry::StorePath());
    // A missing file reads as an empty store, so the first write creates it. An unopenable or
    // malformed one yields nullopt, and writers then refuse to save over it.
    if (!file.exists())
        return QJsonObject();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

bool SaveStore(const QJsonObject& store)
{
    const QString path = TRegistry::StorePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Only a freshly made folder is limited to its owner, and mkpath's intermediate folders keep
    // default rights; an existing folder keeps its permissions.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // QSaveFile writes a temporary file and replaces the store only on commit, so a failed write
    // leaves the old store intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before any byte is written: the store holds passwords.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.write(QJsonDocument(store).toJson(QJsonDocument::Indented));
    return file.commit();
}

QString Normalized(const QString& path)
{
    // Dropping empty segments removes leading, trailing and doubled backslashes: "\Software\\App\"
    // becomes "Software\App".
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The stored spelling of a key or value name, nullopt when absent.
std::optional<QString> FindName(const QJsonObject& object, const QString& name, bool isKey)
{
    // This is a linear scan; for keys the stored name is normalized first, so a stored "\A\B"
    // matches "a\b". The stored spelling is returned so that later inserts overwrite that entry
    // rather than add a case variant.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (SameName(isKey ? Normalized(it.key()) : it.key(), name))
            return it.key();
    }
    return std::nullopt;
}

bool KeyIn(const QJsonObject& store, const QString& path)
{
    // The empty path is the root and always exists. Otherwise a key exists when stored itself or
    // when a stored key lies below it: "A" exists given only "A\B". The trailing backslash keeps
    // "A" from matching "AB".
    if (path.isEmpty() || FindName(store, path, true))
        return true;
    const QString prefix = path + QLatin1Char('\\');
    for (auto it = store.begin(); it != store.end(); ++it) {
        if (Normalized(it.key()).startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The value object of name under key, empty when either is missing.
QJsonObject FindValue(const QJsonObject& store, const QString& key, const QString& name)
{
    const auto keyName = FindName(store, key, true);
    if (!keyName)
        return {};
    // A key entry that is not an object reads as having no values.
    const QJsonObject values = store.value(*keyName).toObject();
    const auto valueName = FindName(values, name, false);
    return valueName ? values.value(*valueName).toObject() : QJsonObject();
}

QJsonObject ValueOf(const QString& key, const QString& name)
{
    std::lock_guard lock(storeMutex);
    // An unreadable store acts as empty for reads.
    return FindValue(LoadStore().value_or(QJsonObject()), key, name);
}

TRegDataType TypeOf(const QJsonObject& value)
{
    const QString type = value.value(QStringLiteral("type")).toString();
    const QJsonValue data = value.value(QStringLiteral("data"));
    // A type with data of the wrong JSON kind, such as REG_DWORD with text, reads as rdUnknown.
    if (type == TypeString && data.isString())
        return TRegDataType::rdString;
    if (type == TypeExpandString && data.isString())
        return TRegDataType::rdExpandString;
    if (type == TypeInteger && data.isDouble())
        return TRegDataType::rdInteger;
    return TRegDataType::rdUnknown;
}

ERegistryException InvalidType(const QString& name)
{
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

}

TRegistry::TRegistry(unsigned access) : access(access)
{
}

TRegistry::~TRegistry()
{
    CloseKey();
}

QString TRegistry::StorePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/VexoQuorvane/HKEY_CURRENT_USER.json");
}

QString TRegistry::CurrentPath() const
{
    return keyOpen ? currentKey : QString();
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    // Without an open key, every path counts from the root.
    const bool absolute = key.startsWith(QLatin1Char('\\')) || !keyOpen;
    // With "Software\App" open, "Sub" gives "Software\App\Sub" and "\Other" gives "Other".
    const QString path = Normalized(absolute ? key : currentKey + QLatin1Char('\\') + key);
    std::lock_guard lock(storeMutex);
    std::optional<QJsonObject> store = LoadStore();
    if (!store)
        return false;
    // A key known only as a prefix of deeper keys counts as present and is not stored again.
    if (!KeyIn(*store, path)) {
        if (!canCreate || !(access & KEY_WRITE))
            return false;
        store->insert(path, QJsonObject());
        if (!SaveStore(*store))
            return false;
    }
    // When the key itself is stored, its stored spelling is kept. A key known only through deeper
    // keys keeps the caller's spelling.
    currentKey = Normalized(FindName(*store, path, true).value_or(path));
    keyOpen = true;
    readOnly = !(access & KEY_WRITE);
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    // Access is narrowed to KEY_READ for the open, so nothing is created and readOnly is set.
    // After success it stays KEY_READ for later calls; on failure it is restored.
    const unsigned saved = access;
    access = KEY_READ;
    const bool opened = OpenKey(key, false);
    access = opened ? KEY_READ : saved;
    return opened;
}

bool TRegistry::KeyExists(const QString& key) const
{
    const bool absolute = key.startsWith(QLatin1Char('\\')) || !keyOpen;
    const QString path = Normalized(absolute ? key : currentKey + QLatin1Char('\\') + key);
    std::lock_guard lock(storeMutex);
    const std::optional<QJsonObject> store = LoadStore();
    return store && KeyIn(*store, path);
}

void TRegistry::CloseKey()
{
    // Afterwards CurrentPath is empty, so value calls address the root entry stored under the
    // empty name.
    currentKey.clear();
    keyOpen = false;
    readOnly = false;
}

bool TRegistry::ValueExists(const QString& name) const
{
    // A missing value, or one stored as an empty object, reads as absent.
    return !ValueOf(CurrentPath(), name).isEmpty();
}

TRegDataType TRegistry::GetDataType(const QString& name) const
{
    return TypeOf(ValueOf(CurrentPath(), name));
}

QStringList TRegistry::GetValueNames() const
{
    std::lock_guard lock(storeMutex);
    const QJsonObject store = LoadStore().value_or(QJsonObject());
    const auto keyName = FindName(store, CurrentPath(), true);
    // Names come back in their stored spelling.
    return keyName ? store.value(*keyName).toObject().keys() : QStringList();
}

QString TRegistry::ReadString(const QString& name) const
{
    const QJsonObject value = ValueOf(CurrentPath(), name);
    if (value.isEmpty())
        return QString();
    const TRegDataType type = TypeOf(value);
    // Both string types read alike; the text is returned as stored, unexpanded.
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
        throw InvalidType(name);
    return value.value(QStringLiteral("data")).toString();
}

int TRegistry::ReadInteger(const QString& name) const
{
    const QJsonObject value = ValueOf(CurrentPath(), name);
    if (value.isEmpty())
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (TypeOf(value) != TRegDataType::rdInteger)
        throw InvalidType(name);
    const double data = value.value(QStringLiteral("data")).toDouble();
    // A DWORD holds 32 bits, written signed or unsigned.
    if (data != std::trunc(data) || data < std::numeric_limits<qint32>::min()
        || data > std::numeric_limits<quint32>::max())
        throw InvalidType(name);
    // Going through qint64 keeps the value exact before it wraps to 32 bits.
    return static_cast<int>(static_cast<quint32>(static_cast<qint64>(data)));
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    WriteValue(name, TypeString, value);
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    WriteValue(name, TypeExpandString, value);
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    // The value is stored as a JSON number, so negatives are written signed: -1 as -1.
    WriteValue(name, TypeInteger, value);
}

bool TRegistry::Writable() const
{
    return (access & KEY_WRITE) && !readOnly;
}

void TRegistry::WriteValue(const QString& name, const QString& type, const QVariant& data)
{
    // Built up front so that every failure path throws the same message.
    const ERegistryException failed(QStringLiteral("Failed to set data for '%1'").arg(name));
    if (!Writable())
        throw failed;
    std::lock_guard lock(storeMutex);
    std::optional<QJsonObject> store = LoadStore();
    // A malformed store is never saved over.
    if (!store)
        throw failed;
    // A key stored nowhere, or known only through deeper keys, gets a new entry under the current
    // path.
    const QString keyName = FindName(*store, CurrentPath(), true).value_or(CurrentPath());
    QJsonObject values = store->value(keyName).toObject();
    // Reusing the stored value name replaces the old entry instead of adding a case variant beside
    // it.
    const QString valueName = FindName(values, name, false).value_or(name);
    values.insert(valueName,
                  QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("data"), QJsonValue::fromVariant(data)}});
    store->insert(keyName, values);
    if (!SaveStore(*store))
        throw failed;
}

bool TRegistry::DeleteValue(const QString& name)
{
    // Returns false for a read-only object, an unreadable store, or a missing key or value;
    // otherwise the result of saving.
    if (!Writable())
        return false;
    std::lock_guard lock(storeMutex);
    std::optional<QJsonObject> store = LoadStore();
    if (!store)
        return false;
    const auto keyName = FindName(*store, CurrentPath(), true);
    if (!keyName)
        return false;
    QJsonObject values = store->value(*keyName).toObject();
    const auto valueName = FindName(values, name, false);
    if (!valueName)
        return false;
    // Removing the last value leaves the key as an empty object, so the key still exists.
    values.remove(*valueName);
    store->insert(*keyName, values);
    return SaveStore(*store);
}
