#include "db/MySQLClient.h"

#include <mysql.h>

#include <mutex>

namespace MySQLClient {

namespace {

struct ThreadRegistration {
    ThreadRegistration() { mysql_thread_init(); }
    ~ThreadRegistration() { mysql_thread_end(); }
};

}

void EnsureReady()
{
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
    thread_local ThreadRegistration registration;
}

}
