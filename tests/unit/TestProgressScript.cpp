/*
 * Runs the bundled progress-monitoring bash script against fake restores and checks its exact
 * output and exit status. Each test gets a fresh folder with a dump, the script, the driver and a
 * "myloader" link to cat. Run starts the driver under unshare, in a new PID namespace with its own
 * /proc, so the fakes are the only loaders it can see. The driver starts fakes that block reading
 * a FIFO and waits until each shows as myloader. It then passes the script's output through and
 * kills the first group of fakes after the first progress value, so the script sees that restore
 * end.
 */
#include "support/TestEnvironment.h"

#include "platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

// The progress script run here with bash. Each run gets a process list of
// its own (a new PID namespace), so restores running elsewhere on this
// machine are never seen and the fake "myloader" processes are the only ones.
namespace {

// ANSI color escapes; expected outputs are built from them byte for byte.
const QString Red = "\x1b[0;31m";
const QString Green = "\x1b[0;32m";
const QString Yellow = "\x1b[0;33m";
const QString Magenta = "\x1b[0;35m";
const QString Cyan = "\x1b[0;36m";
const QString OnMagenta = "\x1b[0;45m";
const QString Reset = "\x1b[0m";

// Starts the fake restore processes (a "myloader" that reads the dump file
// and then waits, naming a path of the test's folder on its command line as
// a load names its dump), runs the script with no terminal and no input,
// ends the fakes of the first list once the script has printed its first
// value and those of the second list once the script has ended.
const char* Driver = R"(own=($1); others=($2); script=$3; shift 3
rm -f hold; mkfifo hold; exec 4<>hold
start() {
    bin/myloader "$PWD/$1" dump/db.t1.00000.sql - <&4 >/dev/null 2>&1 &
    pids+=($!)
}
pids=(); for path in "${own[@]}"; do start "$path"; done
owned=("${pids[@]}")
for path in "${others[@]}"; do start "$path"; done
for pid in "${pids[@]}"; do
    until [[ $(cat /proc/$pid/comm 2>/dev/null) == myloader ]]; do sleep 0.01; done
done
timeout 60 bash "$script" "$@" </dev/null | while IFS= read -r line; do
    printf '%s\n' "$line"
    [[ $line =~ ^[0-9]+\.[0-9]{2}$ ]] && ((${#owned[@]})) && kill "${owned[@]}" 2>/dev/null
done
status=${PIPESTATUS[0]}
kill "${pids[@]}" 2>/dev/null
exit "$status"
)";

// The script's own exit status, which the driver passes on from PIPESTATUS, and everything it
// printed on stdout.
struct Result {
    int exitCode = -1;
    QString output;
};

class ProgressScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // runs is static and grows with each test, so each test writes under a folder of its own.
        folder = TestEnvironment::Root() + "/progress-" + QString::number(++runs);
        ASSERT_TRUE(QDir().mkpath(folder + "/dump") && QDir().mkpath(folder + "/bin"));
        Write("progress_monitoringv2.sh", FindResourceData("progress_monitoringv2"));
        Write("driver.sh", Driver);
        Write("dump/db-schema-create.sql", "CREATE DATABASE db;\n");
        // The table file each fake loader names on its command line and reads first.
        Write("dump/db.t1.00000.sql", QByteArray(200000, 'x'));
        // cat run under the name myloader, so its /proc comm reads "myloader", which the driver
        // waits for.
        ASSERT_TRUE(QFile::link("/usr/bin/cat", folder + "/bin/myloader"));
    }

    void Write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write would leave a cut script or dump, so the byte count is checked.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Runs the script with a fake restore of each path in `loads` (relative
    // to the test's folder), ended after its first value, and of each in
    // `otherLoads`, ended after the script.
    Result Run(const QStringList& arguments, const QStringList& loads = {}, const QStringList& otherLoads = {})
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        // Both lists go in as space-joined strings that the driver splits into arrays, so paths
        // with spaces would break.
        process.start("unshare", QStringList{"--pid", "--fork", "--mount-proc", "--", "bash", "driver.sh",
                                             loads.join(' '), otherLoads.join(' '), "progress_monitoringv2.sh"}
                                     + arguments);
        process.closeWriteChannel();
        // The driver's 60-second timeout on the script fits inside this 120-second wait.
        EXPECT_TRUE(process.waitForFinished(120000));
        // Any output on stderr fails the test, so every message the script gives, errors included,
        // must go to stdout.
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), "");
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
    }

    QString Dump() const { return folder + "/dump"; }

    static inline int runs = 0;
    QString folder;
};

QString RedBlock(const QString& text)
{
    // Blank line, red text, reset, then two line feeds, as the script prints its errors.
    return "\n" + Red + text + Reset + "\n\n";
}

QString OptionHelp(const QString& problem, const QString& listed)
{
    // Problem in red on magenta, the hint in green on magenta, then each accepted option on its
    // own line, tab-indented in cyan.
    return "\n" + Red + OnMagenta + problem + Reset + "\n\n" + Green + OnMagenta + listed + Reset + "\n\n" + "\t" + Cyan
           + "--backup_file=/PATH/FILE_NAME" + Reset + "\n" + "\t" + Cyan + "--progress_interval=INTERVAL_IN_SECONDS"
           + Reset + "\n" + "\t" + Cyan + "--backup_type=mysqldump/mydumper" + Reset + "\n\n";
}

TEST(ProgressScriptResource, IsPlainAsciiBashWithLineFeeds)
{
    const QByteArray script = FindResourceData("progress_monitoringv2");
    EXPECT_TRUE(script.startsWith("#!/bin/bash\n"));
    EXPECT_FALSE(script.contains('\r'));
    // Only printable ASCII, tab and line feed pass; the int shows the first byte that fails.
    for (char c : script)
        ASSERT_TRUE(c == '\n' || c == '\t' || (c >= 32 && c < 127)) << int(c);
}

TEST_F(ProgressScriptTest, ChecksItsArgumentsBeforeLookingForAProcess)
{
    const QString usage = RedBlock("USAGE: ./restore_monitor.sh --backup_file=</full_path/file_name> "
                                   "--progress_interval=<interval_in_seconds> --backup_type=<mysqldump/mydumper>");
    const QString invalidChoice = OptionHelp("During execution, an invalid selection was encountered.",
                                             "The acceptable choices are listed below.");
    const QString incorrectValue =
        OptionHelp("During execution, an incorrect value was encountered.", "The acceptable values are listed below.");
    const QString badType = "\n" + Red + OnMagenta + "Incorrect value for backup_type:" + Reset + "\n\n" + Green
                            + OnMagenta + "Valid backup_type:" + Reset + "\n\n\t" + Cyan + "1. mysqldump" + Reset
                            + "\n\t" + Cyan + "2. mydumper" + Reset + "\n\n";
    const QString dump = Dump();
    struct Case {
        QStringList arguments;
        QString output;
    };
    // Every case ends with status 1. A missing interval or an extra argument gives usage; an
    // unknown option gives "invalid selection"; a repeated or empty option gives "incorrect
    // value". Interval 0 passes every check and reaches the process search, which finds nothing
    // since no fakes run.
    const Case cases[] = {
        {{"--backup_file=" + dump, "--backup_type=mydumper"}, usage},
        {{"--backup_file=" + dump, "--progress_interval=1", "--backup_type=mydumper", "extra"}, usage},
        {{"--backup_file=" + dump, "--interval=1", "--backup_type=mydumper"}, invalidChoice},
        {{"--backup_file=" + dump, "--backup_file=" + dump, "--backup_type=mydumper"}, incorrectValue},
        {{"--backup_file=", "--progress_interval=1", "--backup_type=mydumper"}, incorrectValue},
        {{"--backup_file=/no/such/dump", "--progress_interval=1", "--backup_type=mydumper"},
         RedBlock("Backup /no/such/dump does not exist. Please check.")},
        {{"--backup_type=MYDUMPER", "--backup_file=" + dump, "--progress_interval=1"}, badType},
        {{"--backup_file=" + dump, "--progress_interval=1.5", "--backup_type=mydumper"},
         RedBlock("Please provide a valid integer value for the progress_interval option.")},
        {{"--backup_file=" + dump, "--progress_interval=0", "--backup_type=mydumper"},
         RedBlock("No restore process found. Please verify that restore is running.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, c.output);
    }
}

// Values with two decimals while the process runs, then "100" and status 0.
void ExpectProgressThenHundred(const QStringList& lines)
{
    ASSERT_GE(lines.size(), 2);
    const QRegularExpression value(R"(^\d+\.\d\d$)");
    // Every line but the last must be a value with two decimals.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(value.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_EQ(lines.last(), "100");
}

TEST_F(ProgressScriptTest, FollowsTheRestoreUntilItEnds)
{
    // One fake loads "dump" and is killed after the first value; the script then prints 100 and
    // exits 0.
    const Result result = Run({"--backup_file=" + Dump(), "--progress_interval=1", "--backup_type=mydumper"}, {"dump"});
    EXPECT_EQ(result.exitCode, 0);
    ExpectProgressThenHundred(result.output.split('\n', Qt::SkipEmptyParts));
}

// Another restore running at the same time, of another dump, is neither
// listed nor followed; with that one alone, no restore of this dump runs.
TEST_F(ProgressScriptTest, FollowsOnlyTheRestoreOfItsOwnDump)
{
    ASSERT_TRUE(QDir().mkpath(folder + "/other"));
    const QStringList arguments = {"--backup_file=" + Dump(), "--progress_interval=1", "--backup_type=mydumper"};
    // The "other" fake keeps running to the end, yet the script finishes once the "dump" fake
    // ends.
    const Result beside = Run(arguments, {"dump"}, {"other"});
    EXPECT_EQ(beside.exitCode, 0);
    ExpectProgressThenHundred(beside.output.split('\n', Qt::SkipEmptyParts));

    // Only the fake of the other dump runs, so the script finds nothing to follow.
    const Result alone = Run(arguments, {}, {"other"});
    EXPECT_EQ(alone.exitCode, 1);
    EXPECT_EQ(alone.output, RedBlock("No restore process found. Please verify that restore is running."));
}

TEST_F(ProgressScriptTest, WithoutTerminalFollowsTheFirstOfSeveralRestores)
{
    // Two fakes of the same dump, both killed after the first value; "Mydumper" in mixed case is
    // accepted, while "MYDUMPER" above is not.
    const Result result =
        Run({"--backup_file=" + Dump(), "--progress_interval=1", "--backup_type=Mydumper"}, {"dump", "dump"});
    EXPECT_EQ(result.exitCode, 0);
    const QString command =
        Magenta + "COMMAND: " + Reset + Green + "bin/myloader " + Dump() + " dump/db.t1.00000.sql -" + Reset;
    const QString header = "\n" + Yellow
                           + "Multiple Mydumper restore processes are currently active on the host. "
                             "To monitor a specific process, select the option:"
                           + Reset + "\n\n";
    // PIDs differ between runs, so each option matches any digits there and everything else
    // literally.
    const auto option = [&](int i) {
        return QRegularExpression::escape(Cyan + "Option " + QString::number(i) + ": Process ") + "\\d+"
               + QRegularExpression::escape(Reset + "\n\n" + command + "\n\n");
    };
    const QRegularExpression listing("^" + QRegularExpression::escape(header) + option(0) + option(1));
    const QRegularExpressionMatch match = listing.match(result.output);
    ASSERT_TRUE(match.hasMatch()) << result.output.toStdString();
    // With no terminal to choose from, the script lists the options and goes on following one
    // restore; what follows must be values ending in 100.
    ExpectProgressThenHundred(result.output.mid(match.capturedLength()).split('\n', Qt::SkipEmptyParts));
}

TEST_F(ProgressScriptTest, UnsuitableDumpEndsTheScriptWhileMonitoring)
{
    // The ".sql" names are directories, giving the dump several subdirectories.
    ASSERT_TRUE(QDir().mkpath(Dump() + "/a.sql") && QDir().mkpath(Dump() + "/b.sql"));
    const QString dumpFile = Dump() + "/db.t1.00000.sql";
    struct Case {
        QString backup;
        QString output;
    };
    // Both fail only once a matching process is found; in the second message the line feed comes
    // before the color reset.
    const Case cases[] = {
        {"dump", RedBlock("Warning: The provided mydumper backup directory " + Dump()
                          + " is invalid. It contains multiple directories.")},
        {"dump/db.t1.00000.sql", "\n" + Red + "Warning: The provided mydumper backup directory " + dumpFile
                                     + " is invalid. Please ensure you provide a valid mydumper backup directory\n"
                                     + Reset + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backup.toStdString());
        // The fake loads the very path passed to the script, so the process search succeeds and
        // only the dump check can fail.
        const Result result =
            Run({"--backup_file=" + folder + "/" + c.backup, "--progress_interval=1", "--backup_type=mydumper"},
                {c.backup});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, c.output);
    }
}

}
