#pragma once

#include <QCoreApplication>
#include <QThread>

#include <functional>

// On the GUI thread: processes events until condition holds, for reports
// that worker threads hand over; false after timeoutMs.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return condition();
}
