#pragma once

#include <QFileDevice>
#include <QString>

// Waits until what was written to the open file is on the disk itself, not
// only in the system's cache. False (errno set) when the disk refused it.
bool FlushToDisk(QFileDevice& file);

// The same for a folder's entries: a file renamed into it keeps its new
// name after a crash.
bool FlushFolderToDisk(const QString& folder);
