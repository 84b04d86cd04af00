#pragma once

#include "db/StringLines.h"
#include "platform/Thread.h"

#include <QString>

#include <chrono>

struct st_mysql;

// A MySQL connection configured by FireDAC-style parameter lines:
// "DriverID=MySQL", "Database=...", "User_Name=...", "Password=...",
// "Server=...", "Port=..." (3306 when absent). It always talks TCP, in
// utf8mb4, and gives up connecting after 15 seconds. It logs in only with
// authentication methods that never send the password itself (never the
// clear-text or dialog ones, whatever the server asks for), and a server
// that stops answering ends the statement with an error: a read waits at
// most ReadTimeout for the next bytes of an answer, a write WriteTimeout.
//
// A closed connection opens itself when a query or a transaction needs it,
// and changing the parameters of an open connection closes it (an open
// transaction is then rolled back by the server). Result sets of queries are
// fetched whole, so they stay readable after the connection closes.
//
// Threads: a connection, and every query on it, is used from one thread at a
// time. A worker thread that needs the database builds its own connection and
// copies the parameters on the thread that owns the original:
//     TFDConnection own;
//     own.Params.Assign(Form1->FDConnection1.Params);   // on the owner's thread
//     ... then use `own` and queries on it only on the worker thread.
// The client library is initialised once for the process on first use, and
// each thread that opens a connection is registered with it for as long as
// the thread lives. A statement run on a TThread is cancelled when the thread
// is asked to stop.
class TFDConnection {
public:
    TFDConnection();
    ~TFDConnection();
    TFDConnection(const TFDConnection&) = delete;
    TFDConnection& operator=(const TFDConnection&) = delete;

    // Ten minutes: the longest statement, the summary report, answers a
    // lending database with a ledger of five and a half million entries
    // (about 1 GB) in under two minutes.
    static constexpr std::chrono::seconds ReadTimeout{600};
    static constexpr std::chrono::seconds WriteTimeout{60};
    // The read time-out of connections opened from now on (tests shorten
    // it rather than wait ten minutes).
    static void SetReadTimeout(std::chrono::seconds timeout);

    StringLines Params;
    // Nothing here ever asks for a login; kept so a form can state its setting.
    bool LoginPrompt = false;

    bool Connected() const;
    // true connects with the current parameters (nothing when open already);
    // false closes. Connecting raises EFDDBEngineException on failure and
    // leaves the connection closed.
    void SetConnected(bool value);
    void Open();
    void Close();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // For the queries: the open client handle, connecting on demand.
    st_mysql* Handle();
    // Held around each statement: while it lives, a stop of the calling
    // TThread (TThread::Terminate) cancels the connection (mariadb_cancel),
    // so that a statement the thread is blocked in ends with an error, and so
    // does every later one. Nothing off a TThread. Needs the open handle.
    TThread::InterruptScope CancelOnStop();
    // Raises EFDDBEngineException with this connection's last client error.
    [[noreturn]] void RaiseLastError();

private:
    void execute(const char* statement);

    st_mysql* mysql = nullptr;
    bool inTransaction = false;
};
