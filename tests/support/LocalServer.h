#pragma once

#include <QString>

// The local test server of tests/server: real MariaDB and OpenSSH on
// 127.0.0.1. Tests that talk to MySQL or SSH use these and nothing else.
namespace LocalServer {

inline const QString Host = QStringLiteral("127.0.0.1");
inline constexpr int SSHPort = 22;
inline constexpr int MySQLPort = 3306;
inline const QString SSHUser = QStringLiteral("tegv");
inline const QString SSHPassword = QStringLiteral("tegv");
inline const QString MySQLUser = QStringLiteral("qz7wk");
inline const QString MySQLPassword = QStringLiteral("93r7b0xw6p1165");

// Runs tests/server/<script> (start, stop, reset, ...) with the given
// arguments and returns its exit status; its output goes to the test log.
int RunScript(const QString& script, const QStringList& arguments = {});

// Fails the calling test loudly (never skips) when the server is not up.
void RequireRunning();

}
