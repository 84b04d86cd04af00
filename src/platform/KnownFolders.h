#pragma once

#include <QString>

// The user's roaming application data: $XDG_DATA_HOME when set to an absolute
// path, else ~/.local/share. Empty when no home folder is known.
QString RoamingAppDataFolder();

// The user's desktop: what `xdg-user-dir DESKTOP` answers when the tool exists
// and answers with an absolute path, else ~/Desktop. The folder may not exist.
QString DesktopFolder();
