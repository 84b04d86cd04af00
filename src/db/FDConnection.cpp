/*
 * Wraps a MySQL client handle. Open builds one with mysql_init, sets the options and connects with
 * the parameter lines, keeping the handle only on success; Close frees it and forgets any
 * transaction. Any parameter change closes the connection through the hook set in the constructor,
 * so the next Handle call reconnects with the new values. Its own statements go through execute,
 * which connects on demand and lets a stop of the calling thread cancel them.
 */
#include "db/FDConnection.h"

#include "db/FDExceptions.h"
#include "db/MySQLClient.h"

#include <errmsg.h>
#include <mysql.h>

#include <atomic>

namespace {

constexpr unsigned int ConnectTimeoutSeconds = 15;
// The authentication plug-ins whose answers prove the password without
// carrying it, in clear or encrypted to whoever answers.
constexpr const char* AllowedAuthentication = "mysql_native_password,client_ed25519";

// Read once per Open, so SetReadTimeout affects only connections opened afterwards.
std::atomic<unsigned int> readTimeoutSeconds{unsigned(TFDConnection::ReadTimeout.count())};

QByteArray param(const StringLines& params, const char* name)
{
    // Parameters reach the client library as UTF-8.
    return params.Values(QString::fromLatin1(name)).toUtf8();
}

// Time-outs, TCP, the character set, and only the logins that never send
// the password itself.
void SetOptions(MYSQL* handle)
{
    const unsigned int timeout = ConnectTimeoutSeconds;
    const unsigned int readTimeout = readTimeoutSeconds;
    const unsigned int writeTimeout = unsigned(TFDConnection::WriteTimeout.count());
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    MySQLClient::SetOption(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    MySQLClient::SetOption(handle, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    MySQLClient::SetOption(handle, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    MySQLClient::SetOption(handle, MYSQL_OPT_PROTOCOL, &protocol);
    MySQLClient::SetOption(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    MySQLClient::SetOption(handle, MARIADB_OPT_RESTRICTED_AUTH, AllowedAuthentication);
}

// The client library takes "not given" as a null pointer.
const char* orNull(const QByteArray& value)
{
    return value.isEmpty() ? nullptr : value.constData();
}

}

TFDConnection::TFDConnection()
{
    Params.SetOnChange([this] { Close(); });
}

TFDConnection::~TFDConnection()
{
    Close();
}

void TFDConnection::SetReadTimeout(std::chrono::seconds timeout)
{
    readTimeoutSeconds = unsigned(timeout.count());
}

bool TFDConnection::Connected() const
{
    return mysql != nullptr;
}

void TFDConnection::SetConnected(bool value)
{
    if (value)
        Open();
    else
        Close();
}

void TFDConnection::Open()
{
    if (mysql)
        return;
    MySQLClient::EnsureReady();
    MYSQL* handle = mysql_init(nullptr);
    if (!handle)
        throw EFDDBEngineException(CR_OUT_OF_MEMORY, QStringLiteral("MySQL client ran out of memory"));
    // SetOptions may raise EFDDBEngineException; the handle is closed before the exception is
    // passed on, so it is not left open.
    try {
        SetOptions(handle);
    } catch (const EFDDBEngineException&) {
        mysql_close(handle);
        throw;
    }

    const QByteArray server = param(Params, "Server");
    const QByteArray user = param(Params, "User_Name");
    const QByteArray password = param(Params, "Password");
    const QByteArray database = param(Params, "Database");
    // A missing or non-numeric Port gives 0, which mysql_real_connect takes as the default port
    // 3306.
    const unsigned int port = Params.Values(QStringLiteral("Port")).toUInt();
    // Without a server this machine is meant, over TCP like any other server.
    if (!mysql_real_connect(handle, server.isEmpty() ? "127.0.0.1" : server.constData(), orNull(user), orNull(password),
                            orNull(database), port, nullptr, 0)) {
        // The error is read before mysql_close frees the handle that holds the message.
        const EFDDBEngineException error(static_cast<int>(mysql_errno(handle)), QString::fromUtf8(mysql_error(handle)));
        mysql_close(handle);
        throw error;
    }
    // Only a connected handle is kept, so Connected stays false after any failure.
    mysql = handle;
}

void TFDConnection::Close()
{
    if (!mysql)
        return;
    mysql_close(mysql);
    mysql = nullptr;
    // The transaction flag goes with the session, since the server rolls back an open transaction
    // when the session ends.
    inTransaction = false;
}

void TFDConnection::StartTransaction()
{
    if (inTransaction)
        throw EFDException(QStringLiteral("A transaction is already active on this connection"));
    // The flag is set only after the statement succeeds, so a failed START TRANSACTION leaves no
    // transaction marked active.
    execute("START TRANSACTION");
    inTransaction = true;
}

// A failed COMMIT or ROLLBACK still ends the transaction: the server rolls
// back what it cannot commit, and a lost connection takes the transaction along.
void TFDConnection::Commit()
{
    inTransaction = false;
    execute("COMMIT");
}

void TFDConnection::Rollback()
{
    inTransaction = false;
    execute("ROLLBACK");
}

bool TFDConnection::InTransaction() const
{
    return inTransaction;
}

st_mysql* TFDConnection::Handle()
{
    Open();
    MySQLClient::EnsureReady();
    return mysql;
}

TThread::InterruptScope TFDConnection::CancelOnStop()
{
    // The handle is copied when the scope is made, so it must already be open; execute calls
    // Handle first for that.
    st_mysql* const handle = mysql;
    return TThread::InterruptScope([handle] { mariadb_cancel(handle); });
}

void TFDConnection::RaiseLastError()
{
    throw EFDDBEngineException(static_cast<int>(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)));
}

void TFDConnection::execute(const char* statement)
{
    st_mysql* const handle = Handle();
    const TThread::InterruptScope cancel = CancelOnStop();
    if (mysql_query(handle, statement) != 0)
        RaiseLastError();
}
