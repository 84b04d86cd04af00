#pragma once

#include <libssh2.h>

#include <QString>

// Trust on first use for server host keys, kept in an OpenSSH-format
// known-hosts file beside the settings store.
namespace KnownHosts {

// The file: "known_hosts" in the settings store's folder.
QString FilePath();

enum class Verdict {
    Accepted,     // the recorded key, or a first key now recorded
    Changed,      // another key than the one recorded for host:port
    FileFailed,   // the file cannot be read, or a first key cannot be saved in it
    Refused,      // no key, or one the library cannot check or record
};

struct Outcome {
    Verdict verdict;
    // For FileFailed, what the user is told: the file and what went wrong.
    QString message;
};

// Checks the host key of a session that has completed its handshake. The
// first connection to host:port records the key and is accepted; later ones
// are accepted only while the key stays the same.
Outcome Check(LIBSSH2_SESSION* session, const QString& host, int port);

// The session's host key as OpenSSH prints it: "SHA256:" and the base64 of
// its SHA-256 digest without padding; empty when the library gives none.
QString Fingerprint(LIBSSH2_SESSION* session);

// What the user is told when the key of host:port has changed: the server,
// the new key's fingerprint and the file to edit when the change is expected.
QString ChangedKeyMessage(const QString& host, int port, const QString& fingerprint);

}
