/*
 * Looks up the program's compiled-in resources by name. ResourcePaths lists the resource tree
 * once, sorted, and FindResourcePath returns the first path that Matches, so the first sorted path
 * wins among equal names. FindResourceData and TResourceStream read the found file whole, and
 * SaveToFile copies the stream's bytes to disk.
 */
#include "platform/Resources.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

// Every file of the program's own resource tree (Qt's own below
// ":/qt-project.org" left out), in sorted order.
const QStringList& ResourcePaths()
{
    // The list is built on the first call and reused, so resources registered later are not
    // listed.
    static const QStringList paths = [] {
        QStringList found;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(QStringLiteral(":/qt-project.org/")))
                found << path;
        }
        found.sort();
        return found;
    }();
    return paths;
}

bool Matches(const QString& path, const QString& name)
{
    const QFileInfo info(path);
    // mid(2) drops ":/", so "waitbox/loading0.gif" matches by path. completeBaseName drops only
    // the last suffix, so "a.b.gif" matches "a.b".
    return path.mid(2).compare(name, Qt::CaseInsensitive) == 0
           || info.fileName().compare(name, Qt::CaseInsensitive) == 0
           || info.completeBaseName().compare(name, Qt::CaseInsensitive) == 0;
}

}

QString FindResourcePath(const QString& name)
{
    const QStringList& paths = ResourcePaths();
    const auto it = std::find_if(paths.begin(), paths.end(), [&](const QString& path) { return Matches(path, name); });
    return it == paths.end() ? QString() : *it;
}

bool ResourceExists(const QString& name)
{
    return !FindResourcePath(name).isEmpty();
}

QByteArray FindResourceData(const QString& name)
{
    QFile file(FindResourcePath(name));
    // No match leaves the name empty, which is reported like an unreadable resource.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
    return file.readAll();
}

TResourceStream::TResourceStream(const QString& name)
{
    setData(FindResourceData(name));
    open(QIODevice::ReadOnly);
}

void TResourceStream::SaveToFile(const QString& path) const
{
    QSaveFile file(path);
    // The target is replaced only when every byte was written and the commit succeeds; the error
    // text comes from the step that failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data()) != data().size() || !file.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
}
