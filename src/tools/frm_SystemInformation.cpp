#include "tools/frm_SystemInformation.h"

#include "common/MainWindowLink.h"
#include "gui/Dialogs.h"
#include "gui/ElidingLabel.h"
#include "gui/FormLayout.h"
#include "platform/Exception.h"
#include "ssh/SSHClient.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

TSystemInformation* SystemInformation = nullptr;

namespace {

// The rows of a group, close enough together for the seven rows of both
// groups to fit the window's height at the desktop's font.
QFormLayout* Rows(QGroupBox* group)
{
    auto* rows = new QFormLayout(group);
    rows->setVerticalSpacing(2);
    return rows;
}

// A caption label and its value label, which shows "label" until filled.
// Values are what the server printed, on one line; one longer than its place
// (a system's name, a date) is cut with "…" and shown whole in its tool tip.
QLabel* AddRow(QFormLayout* rows, QLabel*& caption, const QString& text)
{
    caption = new QLabel(text);
    auto* value = new ElidingLabel(QStringLiteral("label"));
    rows->addRow(caption, value);
    return value;
}

// Reads a text the way the C library's scanf reads "%*s %s %d, %d %d:%d:%d":
// a blank in the pattern takes any run of white space, a number may have
// white space and a sign before its digits, other characters must match.
class DateTextReader {
public:
    explicit DateTextReader(const QString& text) : text(text) { }

    void SkipBlanks()
    {
        while (at < text.size() && IsBlank(text[at]))
            ++at;
    }

    bool Word()
    {
        SkipBlanks();
        const qsizetype start = at;
        while (at < text.size() && !IsBlank(text[at]))
            ++at;
        return at > start;
    }

    bool Literal(QChar expected)
    {
        if (at >= text.size() || text[at] != expected)
            return false;
        ++at;
        return true;
    }

    // Numbers too large for any date are held at a bound that is still
    // outside the calendar.
    std::optional<int> Number()
    {
        SkipBlanks();
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            negative = text[at++] == '-';
        const qsizetype start = at;
        qint64 value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = std::min<qint64>(value * 10 + (text[at].unicode() - '0'), 1000000000);
            ++at;
        }
        if (at == start)
            return std::nullopt;
        return int(negative ? -value : value);
    }

private:
    static bool IsBlank(QChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    const QString& text;
    qsizetype at = 0;
};

// 1 to 12 for the first English abbreviation found anywhere in the text, in
// calendar order; 13 when there is none.
int MonthNumber(const QString& text)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 0; month < 12; ++month)
        if (text.contains(QLatin1String(names[month])))
            return month + 1;
    return 13;
}

}

std::optional<QDateTime> ServerDateFromText(const QString& output)
{
    if (output.isEmpty() || output.back() != '\n')
        return std::nullopt;
    const QString text = output.chopped(1);
    DateTextReader reader(text);
    std::optional<int> day, year, hour, minute, second;
    const bool complete = reader.Word() && reader.Word() && (day = reader.Number()) && reader.Literal(',')
                          && (year = reader.Number()) && (hour = reader.Number()) && reader.Literal(':')
                          && (minute = reader.Number()) && reader.Literal(':') && (second = reader.Number());
    if (!complete)
        return std::nullopt;

    const QDate date(*year, MonthNumber(text), *day);
    const QTime time(*hour, *minute, *second);
    if (*year < 1 || *year > 9999 || !date.isValid() || !time.isValid())
        throw EConvertError("'" + text + "' is not a valid date and time");
    return QDateTime(date, time, Qt::UTC);
}

TSystemInformation::TSystemInformation(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("System Information"));
    SetSingleFixedBorder(this, 311, 227);
    setFont(FormFont(12));
    BuildLayout();
    ReadSettings();
}

void TSystemInformation::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    GroupBox1 = new QGroupBox(QStringLiteral("OS Information"));
    QFormLayout* osRows = Rows(GroupBox1);
    OSVersion = AddRow(osRows, Label1, QStringLiteral("OS Version:"));
    mySQLVersion = AddRow(osRows, Label2, QStringLiteral("MySQL Version:"));
    mydumperVersion = AddRow(osRows, Label3, QStringLiteral("MyDumper Version:"));
    dateTime = AddRow(osRows, Label4, QStringLiteral("Date/Time:"));
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("SSD/HHD Information"));
    QFormLayout* diskRows = Rows(GroupBox2);
    ssdFree = AddRow(diskRows, Label5, QStringLiteral("Free:"));
    ssdUsed = AddRow(diskRows, Label6, QStringLiteral("Used:"));
    ssdCapacity = AddRow(diskRows, Label7, QStringLiteral("Capacity:"));
    layout->addWidget(GroupBox2);
}

void TSystemInformation::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

// The show event comes before the window is on screen, so the window appears
// once the commands have run.
void TSystemInformation::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSystemInformation::FormShow()
{
    ReadSettings();
    LoadInformation();
}

void TSystemInformation::LoadInformation()
{
    SSHClient client(settings.Server, RemoteSSHPort, settings.SSHUsername, settings.SSHPassword);
    if (!client.Connect()) {
        ShowMessage(QStringLiteral("Error connecting to ZorvLoans server!"));
        return;
    }
    const std::pair<QString, QLabel*> commands[] = {
        {"lsb_release -a 2>/dev/null | grep 'Description:' | awk -F: '{print $2}' | xargs", OSVersion},
        {"mysql -V | awk '{print $5}' | sed 's/,//'", mySQLVersion},
        {"mydumper --version | awk '/^mydumper/ {print $2}'", mydumperVersion},
        {"df -h / | awk 'NR==2 {print $4}'", ssdFree},
        {"df -h / | awk 'NR==2 {print $3}'", ssdUsed},
        {"df -h / | awk 'NR==2 {print $2}'", ssdCapacity},
        {"date", dateTime},
    };
    // A later piece of output replaces an earlier one; a command that cannot
    // be run leaves the client's failure text.
    for (const auto& [command, label] : commands) {
        QLabel* const target = label;
        client.ExecuteRootCommand(command, [target](const QString& output) { target->setText(output); });
    }
}

void TSystemInformation::serverDateTime()
{
    SSHClient client(settings.Server, RemoteSSHPort, settings.SSHUsername, settings.SSHPassword);
    if (!client.Connect()) {
        ShowMessage(QStringLiteral("Unable to connect to ZorvLoans server!"));
        return;
    }
    client.ExecuteRootCommand(ServerDateCommand, [](const QString& output) {
        const std::optional<QDateTime> clock = ServerDateFromText(output);
        MainWindowLink* const mainWindow = MainWindow();
        if (clock && mainWindow != nullptr)
            mainWindow->StartServerClock(*clock);
    });
}
