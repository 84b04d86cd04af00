/*
 * Tests zip extraction end to end: each test builds a zip with ZipFixture inside a fresh temporary
 * directory, runs ExtractZipArchive into a folder beside it, and then checks the resulting tree
 * and file contents. Small helpers read and write files, list a tree and capture the thrown
 * Exception message. The cases cover full extraction, which files ListLendingArchives picks,
 * replacing existing files and links, refusing entries that escape the folder before anything is
 * written, stopping midway and input that is not a zip.
 */
#include "operations/UnzipThread.h"
#include "platform/Exception.h"
#include "support/QtPrinters.h"
#include "support/ZipFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields the marker "<missing>" rather than an empty array, so an
    // expected empty content can never match by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A fatal assertion in a void helper only returns from this helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Every path below root, relative to it, sorted.
QStringList Tree(const QString& root)
{
    QStringList paths;
    // Hidden and System are included so that leftover dotfiles or special entries also show up and
    // fail the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // Sorting makes the comparison independent of the iteration order.
    paths.sort();
    return paths;
}

QString ExtractionError(const QString& zip, const QString& folder)
{
    try {
        ExtractZipArchive(zip, folder);
    } catch (const Exception& e) {
        return e.Message();
    }
    // An empty string means the extraction succeeded, so a missing error fails the comparison
    // against the expected message.
    return {};
}

class ZipExtraction : public ::testing::Test {
protected:
    // Declared before zip and folder so it exists when their paths are built; folder is only a
    // path and is not created here.
    QTemporaryDir dir;
    QString zip = dir.filePath("batch.zip");
    QString folder = dir.filePath("batch");
};

TEST_F(ZipExtraction, ExtractsEveryEntryAndListsTheLendingArchivesAtTheTop)
{
    ZipFixture(zip)
        .File("vodozevo_1_05032026140709.tar.gz", "first")
        .File("vodozevo_2.tar.gz", "second")
        .File("readme.txt", "text")
        .File("zorvposdb1_05032026140709.tar.gz", "pos")
        .Folder("older/")
        .File("older/vodozevo_3_01012026000000.tar.gz", "third")
        .File("deeper/still/notes.txt", "deep");
    ExtractZipArchive(zip, folder);

    EXPECT_EQ(Tree(folder),
              QStringList({"deeper", "deeper/still", "deeper/still/notes.txt", "older",
                           "older/vodozevo_3_01012026000000.tar.gz", "readme.txt", "vodozevo_1_05032026140709.tar.gz",
                           "vodozevo_2.tar.gz", "zorvposdb1_05032026140709.tar.gz"}));
    EXPECT_EQ(Read(folder + "/older/vodozevo_3_01012026000000.tar.gz"), "third");
    // Only top-level vodozevo archives are expected, with or without a timestamp; readme.txt,
    // zorvposdb1 and the nested archive are left out.
    EXPECT_EQ(ListLendingArchives(folder),
              QStringList({folder + "/vodozevo_1_05032026140709.tar.gz", folder + "/vodozevo_2.tar.gz"}));
}

TEST_F(ZipExtraction, ReplacesFilesOfTheSameNameAndNeverWritesThroughALink)
{
    const QString outside = dir.filePath("outside.txt");
    Write(outside, "keep");
    ASSERT_TRUE(QDir().mkpath(folder));
    Write(folder + "/vodozevo_1.tar.gz", "old");
    // This symlink points outside the folder, so extraction must replace the link rather than
    // write through it.
    ASSERT_TRUE(QFile::link(outside, folder + "/vodozevo_2.tar.gz"));
    ZipFixture(zip).File("vodozevo_1.tar.gz", "new one").File("vodozevo_2.tar.gz", "new two");

    ExtractZipArchive(zip, folder);
    EXPECT_EQ(Read(folder + "/vodozevo_1.tar.gz"), "new one");
    EXPECT_FALSE(QFileInfo(folder + "/vodozevo_2.tar.gz").isSymLink());
    EXPECT_EQ(Read(folder + "/vodozevo_2.tar.gz"), "new two");
    EXPECT_EQ(Read(outside), "keep");
    // No half-written file is left behind.
    EXPECT_EQ(Tree(folder), QStringList({"vodozevo_1.tar.gz", "vodozevo_2.tar.gz"}));
}

TEST_F(ZipExtraction, AnEntryThatWouldLeaveTheFolderStopsEverything)
{
    const QString outsideFolder = dir.filePath("elsewhere");
    const struct {
        QString entry;
        bool link;
    } cases[] = {
        {"../escape.tar.gz", false},    {"older/../../escape.tar.gz", false},
        {"..\\escape.tar.gz", false},   {dir.filePath("escape.tar.gz"), false},
        {"vodozevo_link.tar.gz", true},
    };
    for (const auto& c : cases) {
        // Each case starts without the folder, so any write from the previous case cannot hide a
        // failure.
        QDir(folder).removeRecursively();
        {
            // A harmless entry first: nothing at all may be written.
            ZipFixture fixture(zip);
            fixture.File("vodozevo_1.tar.gz", "fine");
            // The inner block ends the fixture's lifetime before the archive is extracted.
            if (c.link)
                fixture.Link(c.entry, outsideFolder);
            else
                fixture.File(c.entry, "escaped");
        }
        EXPECT_EQ(ExtractionError(zip, folder),
                  "Zip entry '" + c.entry + "' lies outside the extraction folder; nothing has been extracted.");
        EXPECT_EQ(Tree(folder), QStringList()) << c.entry.toStdString();
        // Nothing may appear next to the folder either: only the zip itself remains.
        EXPECT_EQ(Tree(dir.path()), QStringList({"batch.zip"})) << c.entry.toStdString();
    }
}

TEST_F(ZipExtraction, AFolderOfTheExtractionThatIsALinkIsNotFollowed)
{
    const QString outsideFolder = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(outsideFolder));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(outsideFolder, folder + "/older"));
    ZipFixture(zip).File("vodozevo_1.tar.gz", "fine").File("older/vodozevo_2.tar.gz", "through the link");

    EXPECT_EQ(ExtractionError(zip, folder),
              "Zip entry 'older/vodozevo_2.tar.gz' lies outside the extraction folder; nothing has been extracted.");
    EXPECT_EQ(Tree(outsideFolder), QStringList());
    // The pre-existing link stays in place, and nothing is created behind it.
    EXPECT_EQ(Tree(folder), QStringList{"older"});
}

TEST_F(ZipExtraction, AStopEndsTheExtractionWithoutAHalfWrittenFile)
{
    ZipFixture(zip).File("vodozevo_1.tar.gz", "small").File("vodozevo_2.tar.gz", QByteArray(1 << 20, 'x'));
    int asked = 0;
    // The callback returns false on its first call (asked 1) and true from its second call (asked
    // 2). The expected tree holds only the small first file, and the false return reports the
    // stop.
    EXPECT_FALSE(ExtractZipArchive(zip, folder, [&] { return ++asked > 1; }));
    EXPECT_EQ(Tree(folder), QStringList{"vodozevo_1.tar.gz"});
    EXPECT_TRUE(ExtractZipArchive(zip, folder, [] { return false; }));
    // 1 << 20 is 1048576 bytes, so the full second entry was written on the run that never stops.
    EXPECT_EQ(QFileInfo(folder + "/vodozevo_2.tar.gz").size(), 1 << 20);
}

TEST_F(ZipExtraction, AFileThatIsNotAZipIsAnError)
{
    Write(zip, "this is no zip");
    EXPECT_EQ(ExtractionError(zip, folder), "'" + zip + "' is not a zip file or cannot be read.");
    EXPECT_EQ(ExtractionError(dir.filePath("missing.zip"), folder),
              "'" + dir.filePath("missing.zip") + "' is not a zip file or cannot be read.");
    // Listing a folder that does not exist throws rather than returning an empty list.
    EXPECT_THROW(ListLendingArchives(dir.filePath("missing")), Exception);
}

}
