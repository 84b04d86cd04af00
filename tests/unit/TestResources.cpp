#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const QByteArray ProbeText = "probe: platform resource lookup\n";

TEST(ResourcesTest, FoundByFileNameWithoutCaseWithOrWithoutExtension)
{
    for (const char* name : {"Platform_Probe.txt", "PLATFORM_PROBE.TXT", "platform_probe", "test/platform_probe.txt"}) {
        EXPECT_EQ(FindResourcePath(name), ":/test/Platform_Probe.txt") << name;
        EXPECT_EQ(FindResourceData(name), ProbeText) << name;
    }
    EXPECT_EQ(FindResourcePath("PROGRESS_MONITORINGV2"), ":/progress_monitoringv2");
}

TEST(ResourcesTest, MissingResourceRaisesResNotFound)
{
    EXPECT_FALSE(ResourceExists("nothing_here"));
    EXPECT_FALSE(ResourceExists("Platform_Prob")) << "no partial names";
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
    TResourceStream stream("platform_probe");
    EXPECT_EQ(stream.readAll(), ProbeText);
    stream.SaveToFile("saved.dat");
    QFile saved("saved.dat");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), ProbeText);
    try {
        stream.SaveToFile("no/such/folder/saved.dat");
        FAIL() << "no exception";
    } catch (const EFCreateError& error) {
        EXPECT_TRUE(error.Message().startsWith("Cannot create file \"no/such/folder/saved.dat\". ")) << error.what();
    }
}

}
