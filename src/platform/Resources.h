#pragma once

#include "platform/Exception.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

// The program's data resources: the files under resources/, compiled into the
// Qt resource tree under ":/". A resource is found by its file name without
// case, with or without its extension ("PROGRESS_MONITORINGV2" finds
// ":/progress_monitoringv2", "loading0" finds ":/waitbox/loading0.gif"), or by
// its path below ":/". When two files share a name the first path in sorted
// order wins.

class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// The resource path (":/...") of the named resource, empty when none.
QString FindResourcePath(const QString& name);
bool ResourceExists(const QString& name);
// The resource's bytes; raises EResNotFound "Resource <name> not found".
QByteArray FindResourceData(const QString& name);

// A resource opened for reading; raises EResNotFound like FindResourceData.
class TResourceStream : public QBuffer {
    Q_OBJECT
public:
    explicit TResourceStream(const QString& name);

    // Writes the whole resource to a file (created or replaced); raises
    // EFCreateError "Cannot create file \"<path>\". <reason>" on failure.
    void SaveToFile(const QString& path) const;
};
