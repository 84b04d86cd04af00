/*
 * Registers the program with a freedesktop desktop. It writes a .desktop entry for the program
 * into the user's applications folder, makes that entry the default handler for the MIME types of
 * a file extension in the user's mimeapps.list, and refreshes the desktop database. It also starts
 * a sibling program from the program's own folder and sends it a short framed notice over a
 * QLocalSocket. EntryValue escapes string values and ExecArgument escapes Exec arguments, and the
 * Exec lines go through ExecArgument first, then EntryValue.
 */
#include "app/ShellIntegration.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString VerbName = QStringLiteral("Vexo Quorvane");
const QString DefaultsGroup = QStringLiteral("[Default Applications]");
// Bounds each wait of NotifySiblingProgram, both connecting and disconnecting; RefreshTimeoutMs
// bounds the update-desktop-database run.
constexpr int NoticeTimeoutMs = 1000;
constexpr int RefreshTimeoutMs = 10000;

// A string value of a desktop entry.
QString EntryValue(QString text)
{
    // Backslashes are escaped first so the ones added for \n, \t and \r are not doubled again; a
    // tab becomes the two characters \t.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// One argument of an Exec line, quoted when it holds a reserved character.
QString ExecArgument(QString text)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // A percent sign starts a field code in an Exec line, so a literal one is doubled: "100%"
    // becomes "100%%".
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return reserved.contains(c); }))
        return text;
    QString quoted;
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A name as a desktop file or action id: lower case, blanks as dashes.
QString Identifier(const QString& name)
{
    return name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

QString DesktopEntry(const QString& description, const QStringList& mimeTypes)
{
    const QString program = QCoreApplication::applicationFilePath();
    // %f is the field code for one file path.
    const QString open = ExecArgument(program) + QStringLiteral(" %f");
    const QString actionId = Identifier(VerbName);
    // %3 is the icon in both groups, and %5 is the action id, used both in the Actions list and in
    // the action's group header. The action's Exec line adds the verb after the file argument. The
    // MimeType and Actions lists end in ";".
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "MimeType=%4;\n"
                          "Actions=%5;\n"
                          "\n"
                          "[Desktop Action %5]\n"
                          "Name=%6\n"
                          "Exec=%7\n"
                          "Icon=%3\n")
        .arg(EntryValue(description), EntryValue(open), EntryValue(program), mimeTypes.join(QLatin1Char(';')), actionId,
             EntryValue(VerbName), EntryValue(open + QStringLiteral(" /") + VerbName));
}

bool WriteFile(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves the old file unchanged.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable file gives no lines, and a new mimeapps.list is started. The empty
    // piece after a final newline is dropped so that rewriting does not add a blank line each
    // time.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sets "type=entry;" for each MIME type in the defaults group of a
// mimeapps.list, keeping every other line as it was.
QStringList WithDefaults(QStringList lines, const QStringList& mimeTypes, const QString& entry)
{
    // The group header must match the whole line exactly, with no surrounding blanks.
    qsizetype group = lines.indexOf(DefaultsGroup);
    if (group < 0) {
        // A new group is set off from the preceding text by one blank line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << DefaultsGroup;
        group = lines.size() - 1;
    }
    qsizetype end = group + 1;
    // The group runs up to the next line that starts a [section]. Its trailing blank lines are
    // then excluded, so new lines go right after its last entry and before the blank separator.
    while (end < lines.size() && !lines[end].trimmed().startsWith(QLatin1Char('[')))
        ++end;
    while (end > group + 1 && lines[end - 1].trimmed().isEmpty())
        --end;
    for (const QString& type : mimeTypes) {
        const QString line = type + QLatin1Char('=') + entry + QLatin1Char(';');
        qsizetype at = group + 1;
        // Lines are matched by the key before the first "=", trimmed. A matching line is replaced
        // whole, so "application/gzip=other.desktop;" becomes a line naming only this entry.
        while (at < end && lines[at].section(QLatin1Char('='), 0, 0).trimmed() != type)
            ++at;
        if (at < end) {
            lines[at] = line;
        } else {
            lines.insert(end, line);
            // end moves past the inserted line, so later types are searched there too and inserted
            // in the order given.
            ++end;
        }
    }
    return lines;
}

void RefreshDesktopDatabase(const QString& applications)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty())
        return;
    QProcess process;
    // The exit status is not checked; if the tool runs past the timeout, the QProcess destructor
    // kills it.
    process.start(tool, {applications});
    process.waitForFinished(RefreshTimeoutMs);
}

}

QString DesktopEntryName(const QString& progId)
{
    return Identifier(progId) + QStringLiteral(".desktop");
}

QStringList MimeTypesOf(const QString& extension)
{
    const QMimeDatabase database;
    QStringList types;
    // The extension is tried on a plain name and on a .tar name, so ".gz" yields both the gzip and
    // the compressed-tar types. Default (octet-stream) results and duplicates are dropped, so an
    // unknown extension yields an empty list.
    for (const QString& name : {QStringLiteral("archive") + extension, QStringLiteral("archive.tar") + extension}) {
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        if (!type.isDefault() && !types.contains(type.name()))
            types << type.name();
    }
    return types;
}

void RegisterFileAssociation(const QString& progId, const QString& description, const QString& extension)
{
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString entry = DesktopEntryName(progId);
    const QStringList mimeTypes = MimeTypesOf(extension);

    // Each file is written only when its folder exists or can be created, and neither write
    // reports failure.
    if (QDir().mkpath(applications))
        WriteFile(applications + QLatin1Char('/') + entry, DesktopEntry(description, mimeTypes).toUtf8());
    const QString mimeApps = config + QStringLiteral("/mimeapps.list");
    if (QDir().mkpath(config))
        WriteFile(
            mimeApps,
            (WithDefaults(ReadLines(mimeApps), mimeTypes, entry).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    RefreshDesktopDatabase(applications);
}

bool StartSiblingProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    // The program's folder is also the working directory, whatever the current folder is at this
    // point.
    return QProcess::startDetached(folder + QLatin1Char('/') + SiblingProgramName, SiblingArguments, folder);
}

QByteArray SiblingNotice(quint32 code, const QByteArray& data)
{
    QByteArray notice;
    QDataStream stream(&notice, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default, so code 1 with no data gives the eight bytes 00 00
    // 00 01 00 00 00 00.
    stream << code << static_cast<quint32>(data.size());
    stream.writeRawData(data.constData(), static_cast<int>(data.size()));
    return notice;
}

void NotifySiblingProgram()
{
    QLocalSocket socket;
    socket.connectToServer(SiblingSocketName);
    if (!socket.waitForConnected(NoticeTimeoutMs))
        return;
    // The notice is written only once the connection is up. flush pushes the bytes out, and
    // disconnectFromServer writes any still-pending data before closing.
    socket.write(SiblingNotice(1));
    socket.flush();
    socket.disconnectFromServer();
    // The socket can already be unconnected when disconnectFromServer returns, and the wait is
    // only needed otherwise.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(NoticeTimeoutMs);
}
