#pragma once

#include <mysql.h>

// The client library's process-wide and per-thread set-up.
namespace MySQLClient {

// Initialises the library once for the process (safe from any thread) and
// registers the calling thread with it until the thread ends.
void EnsureReady();

// Sets an option of a connection handle that has not connected yet. Raises
// EFDDBEngineException with the library's message when the library refuses
// it, so that no connection goes on without a setting it relies on.
void SetOption(MYSQL* handle, mysql_option option, const void* value);

}
