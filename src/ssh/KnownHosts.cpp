#include "ssh/KnownHosts.h"

#include "platform/Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

// Clients on several threads may record keys at the same time.
std::mutex fileMutex;

struct KnownHostsFree {
    void operator()(LIBSSH2_KNOWNHOSTS* hosts) const { libssh2_knownhost_free(hosts); }
};
using KnownHostList = std::unique_ptr<LIBSSH2_KNOWNHOSTS, KnownHostsFree>;

constexpr int RawPlainKey = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW;

// The known-hosts key type of a session's host key type, 0 when unknown.
int KeyTypeBits(int hostKeyType)
{
    switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS: return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519: return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default: return 0;
    }
}

// The name OpenSSH writes for host:port.
QByteArray EntryName(const QString& host, int port)
{
    const QByteArray name = host.toUtf8();
    return port == 22 ? name : "[" + name + "]:" + QByteArray::number(port);
}

// What the user is told when the file stops a connection: the file, what is
// wrong with it, and what became of the connection.
QString FileMessage(const QString& path, const QString& problem, const QString& consequence)
{
    return QStringLiteral("The known-hosts file\n%1\n%2.\n\n%3").arg(path, problem, consequence);
}

QString RefusedConnection(const QString& host)
{
    return QStringLiteral("The connection to the server %1 was refused.").arg(host);
}

// Read line by line rather than with libssh2_knownhost_readfile, so that a
// line the library cannot read is named. Nothing when read (or absent),
// else what the user is told.
std::optional<QString> Load(LIBSSH2_KNOWNHOSTS* hosts, const QString& path, const QString& host)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return FileMessage(path, QStringLiteral("cannot be opened: ") + file.errorString(), RefusedConnection(host));
    for (int number = 1;; ++number) {
        const QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        // Blank and comment lines are skipped by the library.
        if (libssh2_knownhost_readline(hosts, line.constData(), size_t(line.size()), LIBSSH2_KNOWNHOST_FILE_OPENSSH)
            != 0)
            return FileMessage(path, QStringLiteral("cannot be read: line %1 is not a host and its key").arg(number),
                               RefusedConnection(host)
                                   + QStringLiteral(" Correct or delete that line and connect again."));
    }
    // A file read only in part would lose its other hosts when a key is saved.
    if (file.error() != QFileDevice::NoError)
        return FileMessage(path, QStringLiteral("cannot be read: ") + file.errorString(), RefusedConnection(host));
    return std::nullopt;
}

QString LibraryError(LIBSSH2_SESSION* session)
{
    char* text = nullptr;
    libssh2_session_last_error(session, &text, nullptr, 0);
    return QString::fromUtf8(text);
}

// One recorded host as its line of the file, newline included.
std::optional<QByteArray> EntryLine(LIBSSH2_KNOWNHOSTS* hosts, libssh2_knownhost* entry)
{
    QByteArray line(1024, Qt::Uninitialized);
    size_t length = 0;
    const auto write = [&] {
        return libssh2_knownhost_writeline(hosts, entry, line.data(), size_t(line.size()), &length,
                                           LIBSSH2_KNOWNHOST_FILE_OPENSSH);
    };
    int written = write();
    if (written == LIBSSH2_ERROR_BUFFER_TOO_SMALL) {
        line.resize(qsizetype(length) + 1);
        written = write();
    }
    if (written != 0)
        return std::nullopt;
    line.truncate(qsizetype(length));
    return line;
}

// The settings folder holds passwords: made private like the store does.
// Nothing when it is there, else the system's reason.
std::optional<QString> MakeFolder(const QString& folder)
{
    const std::filesystem::path native(QFile::encodeName(folder).toStdString());
    std::error_code error;
    if (std::filesystem::create_directories(native, error))
        std::filesystem::permissions(native, std::filesystem::perms::owner_all, error);
    if (error)
        return QString::fromLocal8Bit(error.message());
    return std::nullopt;
}

// Written whole to a temporary file and renamed, so a reader never sees half
// a file. Nothing when saved, else the reason it was not.
std::optional<QString> Save(LIBSSH2_SESSION* session, LIBSSH2_KNOWNHOSTS* hosts, const QString& path)
{
    QByteArray text;
    libssh2_knownhost* entry = nullptr;
    for (libssh2_knownhost* previous = nullptr; libssh2_knownhost_get(hosts, &entry, previous) == 0; previous = entry) {
        const std::optional<QByteArray> line = EntryLine(hosts, entry);
        if (!line)
            return LibraryError(session);
        text += *line;
    }
    if (const std::optional<QString> reason = MakeFolder(QFileInfo(path).absolutePath()))
        return reason;
    QSaveFile file(path);
    // Private before any byte is written, like the settings store.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    file.write(text);
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

KnownHosts::Outcome Record(LIBSSH2_SESSION* session, LIBSSH2_KNOWNHOSTS* hosts, const QString& path,
                           const QString& host, int port, const char* key, size_t keyLength, int keyType)
{
    const int typeBits = KeyTypeBits(keyType);
    if (typeBits == 0)
        return {KnownHosts::Verdict::Refused, {}};
    const QByteArray name = EntryName(host, port);
    if (libssh2_knownhost_addc(hosts, name.constData(), nullptr, key, keyLength, nullptr, 0, RawPlainKey | typeBits,
                               nullptr)
        != 0)
        return {KnownHosts::Verdict::Refused, {}};
    if (const std::optional<QString> reason = Save(session, hosts, path))
        return {
            KnownHosts::Verdict::FileFailed,
            FileMessage(path, QStringLiteral("cannot be written: ") + *reason,
                        QStringLiteral("The host key of the server %1 cannot be saved, so the connection was refused.")
                            .arg(host))};
    return {KnownHosts::Verdict::Accepted, {}};
}

}

namespace KnownHosts {

QString FilePath()
{
    return QFileInfo(TRegistry::StorePath()).absolutePath() + QStringLiteral("/known_hosts");
}

Outcome Check(LIBSSH2_SESSION* session, const QString& host, int port)
{
    size_t keyLength = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(session, &keyLength, &keyType);
    if (key == nullptr)
        return {Verdict::Refused, {}};

    std::lock_guard lock(fileMutex);
    KnownHostList hosts(libssh2_knownhost_init(session));
    if (!hosts)
        return {Verdict::Refused, {}};
    const QString path = FilePath();
    if (const std::optional<QString> problem = Load(hosts.get(), path, host))
        return {Verdict::FileFailed, *problem};
    // Without key type bits every key recorded for the host is compared, so
    // a server that now offers a key of another type counts as changed.
    const QByteArray hostName = host.toUtf8();
    switch (libssh2_knownhost_checkp(hosts.get(), hostName.constData(), port, key, keyLength, RawPlainKey, nullptr)) {
    case LIBSSH2_KNOWNHOST_CHECK_MATCH: return {Verdict::Accepted, {}};
    case LIBSSH2_KNOWNHOST_CHECK_MISMATCH: return {Verdict::Changed, {}};
    case LIBSSH2_KNOWNHOST_CHECK_NOTFOUND:
        return Record(session, hosts.get(), path, host, port, key, keyLength, keyType);
    default: return {Verdict::Refused, {}};
    }
}

QString Fingerprint(LIBSSH2_SESSION* session)
{
    const char* digest = libssh2_hostkey_hash(session, LIBSSH2_HOSTKEY_HASH_SHA256);
    if (digest == nullptr)
        return {};
    return QStringLiteral("SHA256:")
           + QString::fromLatin1(
               QByteArray(digest, 32).toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

QString ChangedKeyMessage(const QString& host, int port, const QString& fingerprint)
{
    return QStringLiteral("The host key of the server %1 has changed, so the connection was refused.\n\n"
                          "New key fingerprint: %2\n\n"
                          "If the change is expected, delete the line for %3 from the known-hosts file\n%4\n"
                          "and connect again.")
        .arg(host, fingerprint, QString::fromUtf8(EntryName(host, port)), FilePath());
}

}
