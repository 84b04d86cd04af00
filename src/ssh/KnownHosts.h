#pragma once

#include <libssh2.h>

#include <QString>

// Trust on first use for server host keys, kept in an OpenSSH-format
// known-hosts file beside the settings store.
namespace KnownHosts {

// The file: "known_hosts" in the settings store's folder.
QString FilePath();

// Checks the host key of a session that has completed its handshake. The
// first connection to host:port records the key and is accepted; later ones
// are accepted only while the key stays the same. A file that cannot be read
// or written refuses the connection.
bool Accept(LIBSSH2_SESSION* session, const QString& host, int port);

}
