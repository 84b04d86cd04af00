#include "tools/frm_Settings.h"

#include "common/ConnectionSettings.h"
#include "gui/FormLayout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

TSettings* Settings = nullptr;

namespace {

// The shared reader works on numbers; a port it did not get to must keep its
// text (empty in a new window), so an unread port is marked with this value.
constexpr int PortNotRead = std::numeric_limits<int>::min();

int PortOf(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok ? port : PortNotRead;
}

QString PortText(int port)
{
    return port == PortNotRead ? QString() : QString::number(port);
}

QLineEdit* AddRow(QFormLayout* rows, QLabel*& label, const QString& caption)
{
    label = new QLabel(caption);
    auto* edit = new QLineEdit;
    rows->addRow(label, edit);
    return edit;
}

}   // namespace

TSettings::TSettings(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Settings"));
    SetSingleFixedBorder(this, 313, 450);
    setFont(FormFont(12));
    BuildLayout();
    LoadSettings();
}

void TSettings::BuildLayout()
{
    PageControl1 = new QTabWidget(this);
    auto* page = new QVBoxLayout(this);
    page->addWidget(PageControl1);
    Connections = new QWidget;
    PageControl1->addTab(Connections, QStringLiteral("Connections"));

    GroupBox1 = new QGroupBox(QStringLiteral("Settings"), Connections);
    (new QVBoxLayout(Connections))->addWidget(GroupBox1);
    auto* settingsBox = new QVBoxLayout(GroupBox1);
    auto* hostRow = new QFormLayout;
    txtHost = AddRow(hostRow, Label1, QStringLiteral("Host Address"));
    settingsBox->addLayout(hostRow);

    GroupBox2 = new QGroupBox(QStringLiteral("SSH Information"));
    auto* sshRows = new QFormLayout(GroupBox2);
    txtSSHUsername = AddRow(sshRows, Label2, QStringLiteral("Server Username"));
    txtSSHPassword = AddRow(sshRows, Label3, QStringLiteral("Server Password"));
    txtSSHPort = AddRow(sshRows, Label4, QStringLiteral("SSH Port"));
    settingsBox->addWidget(GroupBox2);

    GroupBox3 = new QGroupBox(QStringLiteral("MySQL Information"));
    auto* mySQLRows = new QFormLayout(GroupBox3);
    txtmySQLUsername = AddRow(mySQLRows, Label6, QStringLiteral("MySQL Username"));
    txtmySQLPassword = AddRow(mySQLRows, Label5, QStringLiteral("MySQL Password"));
    txtmySQLPort = AddRow(mySQLRows, Label7, QStringLiteral("MySQL Port"));
    settingsBox->addWidget(GroupBox3);

    GroupBox4 = new QGroupBox(QStringLiteral("Default Database"));
    txtDefaultDatabase = new QLineEdit;
    (new QVBoxLayout(GroupBox4))->addWidget(txtDefaultDatabase);
    settingsBox->addWidget(GroupBox4);

    btnSave = new QPushButton(QStringLiteral("Save Configuration"));
    settingsBox->addWidget(btnSave);
    settingsBox->addStretch();

    txtSSHPassword->setEchoMode(QLineEdit::Password);
    txtmySQLPassword->setEchoMode(QLineEdit::Password);
}

void TSettings::LoadSettings()
{
    ReadSettings();
    txtHost->setText(Server);
    txtmySQLUsername->setText(mySQLUsername);
    txtmySQLPassword->setText(mySQLPassword);
    txtmySQLPort->setText(mySQLPort);
    txtSSHUsername->setText(SSHUsername);
    txtSSHPassword->setText(SSHPassword);
    txtSSHPort->setText(SSHPort);
    txtDefaultDatabase->setText(defaultDatabase);
}

void TSettings::ReadSettings()
{
    ConnectionSettings read{Server,        SSHUsername,       SSHPassword,     PortOf(SSHPort), mySQLUsername,
                            mySQLPassword, PortOf(mySQLPort), defaultDatabase, QString()};
    ReadConnectionSettings(read, SettingsScope::WithDefaultDatabase);
    Server = read.Server;
    SSHUsername = read.SSHUsername;
    SSHPassword = read.SSHPassword;
    SSHPort = PortText(read.SSHPort);
    mySQLUsername = read.mySQLUsername;
    mySQLPassword = read.mySQLPassword;
    mySQLPort = PortText(read.mySQLPort);
    defaultDatabase = read.defaultDatabase;
}
