/*
 * Unpacks a zip of backup archives in two passes. The first pass reads and checks every entry, and
 * only if all of them pass does the second write anything. Files are written to a temporary file
 * in their own folder and then renamed into place. The unzip thread runs the extraction and can be
 * stopped through Terminated. It then lists the lending archives it finds and hands each one, with
 * its date and age, to the batch-restore window through WindowLink, and stops reporting once that
 * window has gone.
 */
#include "operations/UnzipThread.h"

#include "gui/Dialogs.h"
#include "operations/BackupArchive.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <unzip.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// The file type bits of the Unix mode that zip tools keep in the upper half
// of an entry's external attributes, and the type of a symbolic link.
constexpr unsigned long UnixTypeMask = 0170000;
constexpr unsigned long UnixSymbolicLink = 0120000;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

struct ZipEntry {
    QString name;   // as stored, with "\" read as "/"
    QStringList parts;
    bool folder = false;
    bool link = false;
};

Exception EntryOutside(const ZipEntry& entry)
{
    return Exception("Zip entry '" + entry.name + "' lies outside the extraction folder; nothing has been extracted.");
}

Exception UnreadableEntries(const QString& zipPath)
{
    return Exception("Cannot read the entries of '" + zipPath + "'.");
}

// The current entry of zip.
ZipEntry CurrentEntry(unzFile zip, const QString& zipPath)
{
    // Example: a stored name "a\\./b.txt" gives the path "a/./b.txt" and the parts ["a", "b.txt"];
    // it is a file, not a folder.
    unz_file_info64 info{};
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw UnreadableEntries(zipPath);
    ZipEntry entry;
    // size_filename can be longer than the buffer, so the name is cut to 4095 bytes.
    entry.name = QString::fromUtf8(name, static_cast<qsizetype>(qMin<uLong>(info.size_filename, sizeof name - 1)));
    const QString path = QString(entry.name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    entry.folder = path.endsWith(QLatin1Char('/'));
    entry.parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    entry.parts.removeAll(QStringLiteral("."));
    // The mode is taken only from the upper 16 bits; an entry whose external attributes carry no
    // Unix mode never counts as a link.
    entry.link = ((info.external_fa >> 16) & UnixTypeMask) == UnixSymbolicLink;
    return entry;
}

// Whether a folder on the way to entry below root is a link already.
bool PassesThroughALink(const QString& root, const ZipEntry& entry)
{
    QString path = root;
    // For "a/b/c.txt" this checks root/a and root/a/b; for the folder "a/b/" it checks root/a and
    // root/a/b, the last part being a folder too.
    const qsizetype folders = entry.folder ? entry.parts.size() : entry.parts.size() - 1;
    for (qsizetype i = 0; i < folders; ++i) {
        path += QLatin1Char('/') + entry.parts[i];
        if (QFileInfo(path).isSymLink())
            return true;
    }
    return false;
}

// Every entry of zip, each checked to stay inside root, the folder it goes
// to.
std::vector<ZipEntry> CheckedEntries(unzFile zip, const QString& zipPath, const QString& root)
{
    std::vector<ZipEntry> entries;
    for (int at = unzGoToFirstFile(zip); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(zip)) {
        if (at != UNZ_OK)
            throw UnreadableEntries(zipPath);
        ZipEntry entry = CurrentEntry(zip, zipPath);
        const bool absolute = entry.name.startsWith(QLatin1Char('/')) || entry.name.startsWith(QLatin1Char('\\'));
        // "." or an empty name leaves no parts and no trailing "/", so there is nothing to write.
        const bool unnamed = entry.parts.isEmpty() && !entry.folder;
        if (absolute || unnamed || entry.link || entry.parts.contains(QStringLiteral(".."))
            || PassesThroughALink(root, entry))
            throw EntryOutside(entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Makes the folders of parts (all of them, or all but the last) below root;
// none of them may be a link or a file.
QString MakeFolders(const QString& root, const ZipEntry& entry, qsizetype count)
{
    // Folders are made one level at a time, so that each level is checked for a link or a file
    // before the next level is made beneath it; an existing folder is accepted as it is.
    QString path = root;
    for (qsizetype i = 0; i < count; ++i) {
        path += QLatin1Char('/') + entry.parts[i];
        const QFileInfo folder(path);
        if (folder.isSymLink())
            throw EntryOutside(entry);
        if (folder.exists() && !folder.isDir())
            throw Exception("Cannot extract '" + entry.name + "': '" + path + "' is not a folder.");
        if (!folder.exists() && !QDir().mkdir(path))
            throw Exception("Cannot extract '" + entry.name + "': the folder '" + path + "' cannot be created.");
    }
    return path;
}

// Writes the current entry of zip to a new file beside target, then puts it
// in target's place (replacing a file, or a link itself, of that name).
// False, with nothing left behind, when a stop was requested meanwhile.
bool ExtractCurrentEntry(unzFile zip, const ZipEntry& entry, const QString& folder, const QString& target,
                         const std::function<bool()>& stopRequested)
{
    const QString failed = "Cannot extract '" + entry.name + "'";
    // The temporary file sits in the target's own folder, so the rename stays within one
    // filesystem. The file is removed again whenever an exception or a stop leaves this function
    // early.
    QTemporaryFile file(folder + "/.extracting-XXXXXX");
    if (!file.open())
        throw Exception(failed + ": " + file.errorString());
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        throw Exception(failed + ".");
    std::vector<char> buffer(1 << 16);
    int read = 0;
    while ((read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        if (file.write(buffer.data(), read) != read) {
            unzCloseCurrentFile(zip);
            throw Exception(failed + ": " + file.errorString());
        }
        // A stop is checked after each 64 KiB piece, so a large entry can be left part way; the
        // partial temporary file is then removed.
        if (stopRequested && stopRequested()) {
            unzCloseCurrentFile(zip);
            return false;
        }
    }
    // Closing checks the entry's checksum once it has been read to its end.
    const int closed = unzCloseCurrentFile(zip);
    // A negative read means the entry's data could not be inflated.
    if (read < 0 || closed != UNZ_OK)
        throw Exception(failed + ": the entry is damaged.");
    if (!file.flush())
        throw Exception(failed + ": " + file.errorString());
    file.close();
    std::error_code error;
    // std::filesystem::rename replaces an existing file at target; when target is a link, the link
    // itself is replaced and its target is left untouched.
    std::filesystem::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData(),
                            error);
    if (error)
        throw Exception(failed + ": " + QString::fromStdString(error.message()));
    // From here the file lives on under target's name, so the temporary file must not remove it.
    file.setAutoRemove(false);
    return true;
}

}

bool ExtractZipArchive(const QString& zipPath, const QString& extractDir, const std::function<bool()>& stopRequested)
{
    const ZipHandle zip(unzOpen64(QFile::encodeName(zipPath).constData()));
    if (!zip)
        throw Exception("'" + zipPath + "' is not a zip file or cannot be read.");
    const QString root = QDir(extractDir).absolutePath();
    // All checks run before the root folder is made, so a refused zip leaves no folder behind
    // either.
    const std::vector<ZipEntry> entries = CheckedEntries(zip.get(), zipPath, root);
    if (!QDir().mkpath(root))
        throw Exception("The folder '" + extractDir + "' cannot be created.");
    // The second pass walks the zip in the same order as the first, so each checked entry lines up
    // with the current zip entry.
    int at = unzGoToFirstFile(zip.get());
    for (const ZipEntry& entry : entries) {
        if (at != UNZ_OK)
            throw UnreadableEntries(zipPath);
        if (entry.folder) {
            MakeFolders(root, entry, entry.parts.size());
        } else {
            const QString folder = MakeFolders(root, entry, entry.parts.size() - 1);
            const QString target = folder + QLatin1Char('/') + entry.parts.last();
            if (!ExtractCurrentEntry(zip.get(), entry, folder, target, stopRequested))
                return false;
        }
        at = unzGoToNextFile(zip.get());
    }
    return true;
}

QStringList ListLendingArchives(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        throw Exception("The folder '" + folder + "' cannot be listed.");
    QStringList paths;
    // QDir::Files skips subfolders, and QDir::Name sorts the paths by name.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("vodozevo*.tar.gz")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files)
        paths << file.absoluteFilePath();
    return paths;
}

TUnzipThread::TUnzipThread(const QString& zipPath, const QString& extractDir, QStringList* fileList,
                           TBatchRestore* window, bool CreateSuspended)
    : TThread(CreateSuspended), zipPath(zipPath), extractDir(extractDir), fileList(fileList), window(window)
{
    // The thread deletes itself once Execute returns, so nothing may touch it after it has been
    // started.
    FreeOnTerminate = true;
    AfterConstruction();
}

void TUnzipThread::UpdateUI(const QString& text)
{
    window.Report([&](TBatchRestore&) { ShowMessage(text); });
}

void TUnzipThread::Execute()
{
    try {
        // A false result means Terminate was called during extraction; the thread ends without any
        // message.
        if (!ExtractZipArchive(zipPath, extractDir, [this] { return Terminated(); }))
            return;
        for (const QString& path : ListLendingArchives(extractDir)) {
            const QString text = ParseBackupDate(path);
            QDateTime created;
            try {
                created = BackupDateFromText(text);
            } catch (const EConvertError&) {
                // A name whose date text cannot be converted falls back to the file's creation
                // time; if that time is invalid as well, the whole listing ends with an error
                // message.
                created = FileCreationTime(path);
                if (!created.isValid())
                    throw Exception("Cannot read the creation time of '" + path + "'.");
            }
            const bool reported = window.Report([&](TBatchRestore& batch) {
                try {
                    if (batch.ClientDataSet1->Active())
                        batch.AppendBatchRow({path, QFileInfo(path).fileName(), text, AgeText(created), 0});
                    else
                        ShowMessage(QStringLiteral("ClientDataSet1 is not active."));
                    // The path is added to the window's list even when the data set is inactive;
                    // only an exception from AppendBatchRow skips it.
                    fileList->append(path);
                } catch (const Exception& e) {
                    ShowMessage("Error while updating dataset: " + e.Message());
                }
            });
            // The window has been closed, so the remaining archives are not reported.
            if (!reported)
                return;
        }
    } catch (const Exception& e) {
        // Any error ends the whole thread and is shown in a message box, or dropped once the
        // window has gone.
        UpdateUI("Error: " + e.Message());
    }
}
