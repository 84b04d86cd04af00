#pragma once

#include <QString>

// Gives the test process a private HOME, XDG folders and current folder, so no
// test touches anybody's own settings, desktop files or known hosts.
namespace TestEnvironment {

// Called once by the shared test main before the application object exists.
void Install();

// The private root folder made by Install().
QString Root();

// The project's source folder (for scripts and fixtures).
QString SourceDir();

}
