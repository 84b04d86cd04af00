#pragma once

#include <QString>
#include <QStringList>

// The program's place in the desktop: its file association and the sibling
// auto-backup program.

// Makes this program the user's handler of files with the extension: a
// desktop entry named after the program id (lower case, blanks as dashes,
// ".desktop") in $XDG_DATA_HOME/applications, with the description as its
// name and a second action "Vexo Quorvane", made the default application of
// the extension's MIME types in $XDG_CONFIG_HOME/mimeapps.list; then the
// desktop database is refreshed where update-desktop-database exists.
// Written at every call, replacing another default; other entries of
// mimeapps.list stay. A file that cannot be written is skipped silently.
void RegisterFileAssociation(const QString& progId, const QString& description, const QString& extension);

// The desktop entry's file name for a program id.
QString DesktopEntryName(const QString& progId);

// The MIME types a file ending in the extension has, a compressed tar
// archive included (for ".gz": application/gzip and
// application/x-compressed-tar).
QStringList MimeTypesOf(const QString& extension);

// The sibling program, in the program's own folder.
inline const QString SiblingProgramName = QStringLiteral("VexoAuto Backup");
inline const QStringList SiblingArguments = {QStringLiteral("/arg1"), QStringLiteral("/arg2")};
// The local socket on which a running sibling listens for notices.
inline const QString SiblingSocketName = QStringLiteral("Vexo Auto Backup");

// Starts the sibling program detached, in the program's folder; false when
// it cannot be started.
bool StartSiblingProgram();

// A notice: its code and the length of its data as two big-endian 32-bit
// numbers (QDataStream), then the data.
QByteArray SiblingNotice(quint32 code, const QByteArray& data = {});

// Sends the notice with code 1 and no data to a running sibling; does nothing
// when none listens.
void NotifySiblingProgram();
