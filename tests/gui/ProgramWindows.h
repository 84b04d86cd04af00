#pragma once

// The windows of the program in every style, for the tests that look at
// each window as every style draws it.

#include <QString>

#include <functional>

class QWidget;

// Writes the local server's settings with a loopback address on which nothing
// listens as the server's, and `style` as the one to apply: a window that
// reads them opens unconnected at once, never reaching for the first-run
// address, and the main window applies `style`.
void WriteUnconnectedSettings(const QString& style);

// Calls `look` for every style and every window of the program, each reading
// WriteUnconnectedSettings: made before the style was chosen (as when the
// chooser switches the style of open windows) and made while the style is
// active (as at start-up). `name` is the window's class name.
void ForEveryStyleAndWindow(const std::function<void(QWidget& window, const QString& style, const char* name)>& look);
