/*
 * Library set-up runs once per process through call_once, and a thread_local object registers each
 * calling thread on its first call and unregisters it when the thread ends.
 */
#include "db/MySQLClient.h"

#include "db/FDExceptions.h"

#include <errmsg.h>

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

void SetOption(MYSQL* handle, mysql_option option, const void* value)
{
    if (mysql_optionsv(handle, option, value) == 0)
        return;
    const int code = int(mysql_errno(handle));
    // A refusal that leaves no error number is reported as CR_UNKNOWN_ERROR, so the code is never
    // 0.
    throw EFDDBEngineException(code != 0 ? code : CR_UNKNOWN_ERROR,
                               "The MySQL client library refused a connection option: "
                                   + QString::fromUtf8(mysql_error(handle)));
}

}
