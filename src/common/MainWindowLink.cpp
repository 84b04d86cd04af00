/*
 * An atomic pointer lets worker threads read what the GUI thread sets.
 */
#include "common/MainWindowLink.h"

#include <atomic>

namespace {
std::atomic<MainWindowLink*> mainWindow{nullptr};
}

MainWindowLink* MainWindow()
{
    return mainWindow;
}

void SetMainWindow(MainWindowLink* window)
{
    mainWindow = window;
}
