#pragma once

#include "platform/Thread.h"

#include <QPointer>

#include <functional>

// The window a worker thread reports to, which the administrator may close,
// and so destroy, while the thread still runs. Made on the GUI thread with
// the window and handed to the thread (copies are fine).
//
// Report runs fn with the window on the GUI thread, through a blocking
// TThread::Synchronize, and only while the window exists: once it has been
// destroyed, every report is dropped. The window is looked at only on the GUI
// thread, the thread that destroys it, so a report never meets a window that
// is half gone.
template <typename Window>
class WindowLink {
public:
    explicit WindowLink(Window* window) : window(window) { }

    // True when fn ran, false when the window was gone (or the application
    // is shutting down).
    bool Report(const std::function<void(Window&)>& fn) const
    {
        bool reached = false;
        TThread::Synchronize([&] {
            if (Window* const target = window.data()) {
                reached = true;
                fn(*target);
            }
        });
        return reached;
    }

private:
    QPointer<Window> window;
};
