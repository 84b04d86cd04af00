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

struct LineRun {
    QByteArray output;
    int exitCode = -1;
};

LineRun RunLine(const QString& commandLine, const QByteArray& input)
{
    QProcess bash;
    bash.start("bash", {"-c", commandLine});
    bash.write(input);
    bash.closeWriteChannel();
    EXPECT_TRUE(bash.waitForFinished(30000));
    return {bash.readAllStandardOutput(), bash.exitCode()};
}

// The whole line, quotes, pipes, chains and exit status included, runs in
// the shell that sudo starts. (Run as root, sudo leaves the password line to
// the command: the server tests show that it takes it there.)
TEST(SudoCommand, WholeLineRunsAsItWouldPlain)
{
    const QStringList lines = {
        "echo a && echo b | tr b c",
        R"(printf '%s\n' "it's" '$HOME' "a  b")",
        "false || exit 4",
        "read -r first; echo \"got $first\"; cat",
        "sudo -n true && echo inner",
    };
    for (const QString& line : lines) {
        const QByteArray input = SudoInput("password", "input line\nrest");
        const LineRun plain = RunLine(line, input);
        const LineRun root = RunLine(SudoCommand(line), input);
        EXPECT_EQ(root.output, plain.output) << line.toStdString();
        EXPECT_EQ(root.exitCode, plain.exitCode) << line.toStdString();
    }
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
