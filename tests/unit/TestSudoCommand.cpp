#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// What a local bash prints for the command line.
QString RunInBash(const QString& commandLine)
{
    QProcess bash;
    bash.start("bash", {"-c", commandLine});
    bash.closeWriteChannel();
    EXPECT_TRUE(bash.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(bash.readAllStandardError()), "");
    return QString::fromUtf8(bash.readAllStandardOutput());
}

const QStringList AwkwardTexts = {
    "plain",
    "",
    "it's",
    "''",
    "a blank",
    "$HOME",
    "$(id -u)",
    "`id -u`",
    R"(back\slash)",
    R"(\n)",
    "-n",
    "-e",
    R"("double")",
    "semi;colon && more",
    "*",
    "tab\there",
    "ünïcødé",
};

TEST(SudoCommand, ShellQuoteKeepsEveryCharacter)
{
    for (const QString& text : AwkwardTexts)
        EXPECT_EQ(RunInBash("printf '%s' " + ShellQuote(text)), text) << text.toStdString();
}

// Run as root, sudo asks for no password and hands its whole standard input
// to the command, so cat shows exactly what sudo would have read.
TEST(SudoCommand, PasswordLineReachesSudoIntact)
{
    for (const QString& password : AwkwardTexts) {
        QProcess sudo;
        sudo.start("bash", {"-c", SudoCommand("cat")});
        sudo.write(SudoInput(password, "rest"));
        sudo.closeWriteChannel();
        ASSERT_TRUE(sudo.waitForFinished(30000));
        EXPECT_EQ(sudo.readAllStandardOutput(), password.toUtf8() + "\nrest") << password.toStdString();
    }
}

}
