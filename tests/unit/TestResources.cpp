/*
 * Checks lookup in the program's Qt resource tree. FindResourcePath resolves a name without regard
 * to case, and with or without its extension and folder. FindResourceData returns bytes equal to
 * the source file, and TResourceStream reads and saves the same bytes. Unknown names raise
 * EResNotFound.
 */
#include "platform/Resources.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A resource the program carries, compared with its source file.
QByteArray GlossyText()
{
    QFile source(TestEnvironment::SourceDir() + "/resources/styles/Glossy.json");
    // EXPECT rather than ASSERT, so a missing source file yields empty bytes and the comparisons
    // that follow fail.
    EXPECT_TRUE(source.open(QIODevice::ReadOnly));
    return source.readAll();
}

TEST(ResourcesTest, FoundByFileNameWithoutCaseWithOrWithoutExtension)
{
    for (const char* name : {"Glossy.json", "GLOSSY.JSON", "glossy", "styles/glossy.json"}) {
        EXPECT_EQ(FindResourcePath(name), ":/styles/Glossy.json") << name;
        EXPECT_EQ(FindResourceData(name), GlossyText()) << name;
    }
    // The result carries the resource's stored spelling, not the spelling asked for.
    EXPECT_EQ(FindResourcePath("PROGRESS_MONITORINGV2"), ":/progress_monitoringv2");
}

TEST(ResourcesTest, MissingResourceRaisesResNotFound)
{
    EXPECT_FALSE(ResourceExists("nothing_here"));
    // Only whole file names match; a prefix of one does not.
    EXPECT_FALSE(ResourceExists("Gloss")) << "no partial names";
    EXPECT_FALSE(ResourceExists("")) << "the tree's root is no resource";
    try {
        FindResourceData("nothing_here");
        FAIL() << "no exception";
    } catch (const EResNotFound& error) {
        EXPECT_EQ(error.Message(), "Resource nothing_here not found");
    }
    EXPECT_THROW(TResourceStream("nothing_here"), EResNotFound);
}

TEST(ResourcesTest, StreamReadsAndSavesTheBytes)
{
    TResourceStream stream("glossy");
    EXPECT_EQ(stream.readAll(), GlossyText());
    // The relative path resolves against the working directory.
    stream.SaveToFile("saved.dat");
    QFile saved("saved.dat");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), GlossyText());
    try {
        // A missing folder makes file creation fail, and the message starts with the quoted file
        // name.
        stream.SaveToFile("no/such/folder/saved.dat");
        FAIL() << "no exception";
    } catch (const EFCreateError& error) {
        EXPECT_TRUE(error.Message().startsWith("Cannot create file \"no/such/folder/saved.dat\". ")) << error.what();
    }
}

}
