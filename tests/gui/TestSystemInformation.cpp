#include "gui/Dialogs.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"
#include "tools/frm_SystemInformation.h"

#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// What a shell command prints on this machine, which is the test server.
QString LocalOutput(const QString& command)
{
    QProcess shell;
    shell.start("/bin/bash", {"-c", command});
    EXPECT_TRUE(shell.waitForFinished(60000)) << command.toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput());
}

// A size as "df -h" prints it ("53G", "9.8M") in bytes, with the worth of
// its last digit; zero worth when the text is no such size.
struct DfSize {
    double bytes = 0;
    double step = 0;
};

DfSize ReadDfSize(const QString& text)
{
    static const QRegularExpression form("^(\\d+)(?:\\.(\\d+))?([KMGTP]?)\\n?$");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const double unit =
        std::pow(1024.0, QStringLiteral(" KMGTP").indexOf(match.captured(3).isEmpty() ? " " : match.captured(3)));
    const QString decimals = match.captured(2);
    const double value = (match.captured(1) + "." + (decimals.isEmpty() ? "0" : decimals)).toDouble();
    return {value * unit, std::pow(10.0, -decimals.size()) * unit};
}

// Whether the label shows one of the readings taken around it. Other tests
// write and remove files meanwhile, so free and used space may also have
// stood a step of their last digit away.
bool ShowsAReading(const QString& shown, const QStringList& readings, bool moves)
{
    if (readings.contains(shown))
        return true;
    const DfSize label = ReadDfSize(shown);
    return moves && label.step > 0 && std::any_of(readings.begin(), readings.end(), [&](const QString& reading) {
               const DfSize size = ReadDfSize(reading);
               return size.step > 0 && std::abs(size.bytes - label.bytes) <= std::max(size.step, label.step);
           });
}

class SystemInformationWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalServer::RequireRunning();
        TestSettings::Remove();
    }

    static std::vector<QLabel*> ValueLabels(TSystemInformation& window)
    {
        return {window.OSVersion, window.mySQLVersion, window.mydumperVersion, window.dateTime,
                window.ssdFree,   window.ssdUsed,      window.ssdCapacity};
    }

    MessageBoxScript boxes;
};

TEST_F(SystemInformationWindow, ShowingItFillsTheLabelsWithWhatTheServerPrints)
{
    TestSettings::WriteLocalServer();
    TSystemInformation window(nullptr);
    const std::pair<QString, QLabel*> commands[] = {
        {"lsb_release -a 2>/dev/null | grep 'Description:' | awk -F: '{print $2}' | xargs", window.OSVersion},
        {"mysql -V | awk '{print $5}' | sed 's/,//'", window.mySQLVersion},
        {"mydumper --version | awk '/^mydumper/ {print $2}'", window.mydumperVersion},
        {"df -h / | awk 'NR==2 {print $4}'", window.ssdFree},
        {"df -h / | awk 'NR==2 {print $3}'", window.ssdUsed},
        {"df -h / | awk 'NR==2 {print $2}'", window.ssdCapacity},
    };
    std::vector<QStringList> printed;
    for (const auto& [command, label] : commands)
        printed.push_back({LocalOutput(command)});
    const qsizetype dateCalls = LocalServer::ClockCalls().count("date");

    window.show();
    ASSERT_EQ(boxes.Texts(), QStringList{});
    for (size_t i = 0; i < std::size(commands); ++i) {
        const auto& [command, label] = commands[i];
        SCOPED_TRACE(command.toStdString());
        printed[i] << LocalOutput(command);
        ASSERT_TRUE(printed[i].first().endsWith('\n'));
        EXPECT_TRUE(ShowsAReading(label->text(), printed[i], label == window.ssdFree || label == window.ssdUsed))
            << label->text().toStdString();
    }
    // The date as the server printed it, line feed included, run as root:
    // the date stand-in is on sudo's path only.
    EXPECT_TRUE(QRegularExpression("^\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\S+ \\d{4}\\n$")
                    .match(window.dateTime->text())
                    .hasMatch())
        << window.dateTime->text().toStdString();
    EXPECT_EQ(LocalServer::ClockCalls().count("date"), dateCalls + 1);
}

TEST_F(SystemInformationWindow, UnreachableServerLeavesThePlaceholders)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = "127.0.0.2";   // nothing listens there
    TestSettings::Write(values);
    TSystemInformation window(nullptr);
    window.show();
    EXPECT_EQ(boxes.Texts(), QStringList{"Error connecting to ZorvLoans server!"});
    for (QLabel* label : ValueLabels(window))
        EXPECT_EQ(label->text(), "label");
}

}
