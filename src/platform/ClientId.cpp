/*
 * Derives this PC's client id from statvfs: the low 32 bits of the file-system id, printed as a
 * signed decimal, or "NoSerial" when statvfs fails.
 */
#include "platform/ClientId.h"

#include <QFile>

#include <sys/statvfs.h>

QString ReadClientId()
{
    return ReadClientIdOf(QStringLiteral("/"));
}

QString ReadClientIdOf(const QString& path)
{
    struct statvfs info { };
    if (statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("NoSerial");
    return FormatClientId(info.f_fsid);
}

QString FormatClientId(quint64 fileSystemId)
{
    return QString::number(static_cast<qint32>(static_cast<quint32>(fileSystemId)));
}
