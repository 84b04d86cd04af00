#pragma once

// The client library's process-wide and per-thread set-up.
namespace MySQLClient {

// Initialises the library once for the process (safe from any thread) and
// registers the calling thread with it until the thread ends.
void EnsureReady();

}
