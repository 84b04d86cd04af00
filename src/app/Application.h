#pragma once

class QApplication;

// Creates the program's eleven windows in their order, each in its global
// pointer; only the first (Form1) is ever shown. An exception from a
// constructor leaves the windows created before it and the failed one's
// pointer null.
void CreateApplicationWindows();

// Deletes whatever CreateApplicationWindows made, last first.
void DestroyApplicationWindows();

// The entry point: style, windows, message loop until the main window
// closes. An exception while the windows are made is shown in the
// application's exception box and ends the program without a message loop.
// Then the jobs still running are stopped (StopRunningJobs) before the
// windows go.
int RunApplication(QApplication& app);

// After the message loop: asks every running job to stop and waits for them,
// 10 seconds at most; their late reports to the windows are dropped. When one
// is still running after that, the process ends at once with exit status 1,
// without the clean-up that the job could still be using.
void StopRunningJobs();
