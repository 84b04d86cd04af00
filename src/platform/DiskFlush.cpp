/*
 * Pushes written data of a file, or a folder's entries, out to the disk with POSIX fsync.
 */
#include "platform/DiskFlush.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

bool FlushToDisk(QFileDevice& file)
{
    // Qt's own buffer is flushed first, and fsync runs only when that succeeds.
    return file.flush() && ::fsync(file.handle()) == 0;
}

bool FlushFolderToDisk(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool flushed = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return flushed;
}
