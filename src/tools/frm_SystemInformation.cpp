#include "tools/frm_SystemInformation.h"

#include "gui/FormLayout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

TSystemInformation* SystemInformation = nullptr;

namespace {

// A caption label and its value label, which shows "label" until filled.
QLabel* AddRow(QFormLayout* rows, QLabel*& caption, const QString& text)
{
    caption = new QLabel(text);
    auto* value = new QLabel(QStringLiteral("label"));
    rows->addRow(caption, value);
    return value;
}

}   // namespace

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
    auto* osRows = new QFormLayout(GroupBox1);
    OSVersion = AddRow(osRows, Label1, QStringLiteral("OS Version:"));
    mySQLVersion = AddRow(osRows, Label2, QStringLiteral("MySQL Version:"));
    mydumperVersion = AddRow(osRows, Label3, QStringLiteral("MyDumper Version:"));
    dateTime = AddRow(osRows, Label4, QStringLiteral("Date/Time:"));
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("SSD/HHD Information"));
    auto* diskRows = new QFormLayout(GroupBox2);
    ssdFree = AddRow(diskRows, Label5, QStringLiteral("Free:"));
    ssdUsed = AddRow(diskRows, Label6, QStringLiteral("Used:"));
    ssdCapacity = AddRow(diskRows, Label7, QStringLiteral("Capacity:"));
    layout->addWidget(GroupBox2);
}

void TSystemInformation::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}
