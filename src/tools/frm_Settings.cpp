/*
 * The settings editor's code builds a tabbed dialog of eight edits, reads the connection settings
 * into text fields and those edits, and on save writes the edits back under HKEY_CURRENT_USER.
 * After the write it shows the key again, has the main window re-read its settings and reconfigure
 * its connection, then reconnects and refreshes the rest of the program in a fixed order. Ports
 * are text in the edits and fields but numbers in the key and the shared reader, and PortNotRead
 * marks a port the reader left alone.
 */
#include "tools/frm_Settings.h"

#include "common/ConnectionSettings.h"
#include "common/LogSchema.h"
#include "common/MainWindowLink.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "platform/Registry.h"
#include "tools/frm_SystemInformation.h"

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

// Added to a failed refresh's message: the key keeps the new values, and
// Reload picks them up once the server answers.
const QString SavedAnyway =
    QStringLiteral("\n\nThe new settings were saved. Press Reload once the server can be reached.");

// A port edit's text as a number; `fallback` when it is not a whole number
// (an empty edit included).
int PortFromText(const QString& text, int fallback)
{
    bool ok = false;
    // "3306" gives 3306, while "33a" or an empty edit fails the conversion and gives the fallback,
    // so btnSaveClick would store 3306.
    const int port = text.toInt(&ok, 10);
    return ok ? port : fallback;
}

// The shared reader works on numbers; a port it did not get to must keep its
// text (empty in a new window), so an unread port is marked with this value.
constexpr int PortNotRead = std::numeric_limits<int>::min();

QString PortText(int port)
{
    // This turns the marker back into empty text, so an unread port that started empty stays empty
    // rather than showing the smallest int.
    return port == PortNotRead ? QString() : QString::number(port);
}

// An edit that keeps its selection, still shown, when the focus moves on.
class KeepSelectionEdit : public QLineEdit {
protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        // The selection is captured before the base handler runs and is set again afterwards, so
        // it stays marked once focus has left.
        const int start = selectionStart();
        const int length = selectionLength();
        const bool cursorAtStart = cursorPosition() == start;
        QLineEdit::focusOutEvent(event);
        // A negative length keeps the cursor at the left end: start 2, length 3, cursor at 2 gives
        // setSelection(5, -3), which selects 2 to 5 with the cursor at 2.
        if (length > 0)
            cursorAtStart ? setSelection(start + length, -length) : setSelection(start, length);
    }
};

QLineEdit* AddRow(QFormLayout* rows, QLabel*& label, const QString& caption)
{
    // The label is returned through the reference, so the caller's member label pointer is filled
    // in alongside the returned edit.
    label = new QLabel(caption);
    auto* edit = new KeepSelectionEdit;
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
    // Passing the dialog installs this layout on it, and the tab widget fills it.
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

    // These boxes start without a parent; adding them to settingsBox places them inside GroupBox1.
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
    txtDefaultDatabase = new KeepSelectionEdit;
    (new QVBoxLayout(GroupBox4))->addWidget(txtDefaultDatabase);
    settingsBox->addWidget(GroupBox4);

    btnSave = new QPushButton(QStringLiteral("Save Configuration"));
    settingsBox->addWidget(btnSave);
    settingsBox->addStretch();

    // "*" is narrower than the style's own mark: a password of ordinary
    // length stays within its edit.
    ShowAsAsterisks(txtSSHPassword);
    ShowAsAsterisks(txtmySQLPassword);

    connect(btnSave, &QPushButton::clicked, this, &TSettings::btnSaveClick);
}

void TSettings::LoadSettings()
{
    // The reader starts from the current field values, so a value it does not read keeps what the
    // field already held.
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
    // Ports go in as numbers: an empty field becomes PortNotRead, and "22" becomes 22.
    ConnectionSettings read{Server,
                            SSHUsername,
                            SSHPassword,
                            PortFromText(SSHPort, PortNotRead),
                            mySQLUsername,
                            mySQLPassword,
                            PortFromText(mySQLPort, PortNotRead),
                            defaultDatabase,
                            QString()};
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

void TSettings::btnSaveClick()
{
    // Port texts that are not whole numbers are saved as 22 for SSH and 3306 for MySQL.
    SaveSettings(txtHost->text(), txtSSHUsername->text(), txtSSHPassword->text(), PortFromText(txtSSHPort->text(), 22),
                 txtmySQLUsername->text(), txtmySQLPassword->text(), PortFromText(txtmySQLPort->text(), 3306),
                 txtDefaultDatabase->text());
}

void TSettings::SaveSettings(const QString& host, const QString& sshUser, const QString& sshPassword, int sshPort,
                             const QString& mySQLUser, const QString& mySQLPassword, int mySQLPort,
                             const QString& defaultDatabase)
{
    try {
        TRegistry registry(KEY_WRITE);
        registry.RootKey = HKEY_CURRENT_USER;
        // If the key cannot be opened, the method returns before anything is written or reloaded.
        if (!registry.OpenKey(SettingsKey, true)) {
            ShowMessage(QStringLiteral("Failed to open registry key for writing."));
            return;
        }
        // Value names match without case: this replaces the stored Server.
        registry.WriteString(QStringLiteral("server"), host);
        registry.WriteString(QStringLiteral("SSHUsername"), sshUser);
        registry.WriteString(QStringLiteral("SSHPassword"), sshPassword);
        registry.WriteInteger(QStringLiteral("SSHPort"), sshPort);
        registry.WriteString(QStringLiteral("mySQLUsername"), mySQLUser);
        registry.WriteString(QStringLiteral("mySQLPassword"), mySQLPassword);
        registry.WriteInteger(QStringLiteral("mySQLPort"), mySQLPort);
        registry.WriteString(QStringLiteral("defaultDatabase"), defaultDatabase);
        registry.CloseKey();

        // Re-reading shows what was actually stored, so an SSH port typed as "abc" now reads 22.
        LoadSettings();
        // The main window re-reads the key before it configures its connection, so the new
        // connection uses the saved values.
        if (MainWindowLink* const mainWindow = MainWindow()) {
            mainWindow->ReadSettings();
            mainWindow->ConfigureConnection();
        }
        // The success message appears only when every refresh step ran; a failed step has already
        // shown its own message.
        if (RefreshProgram())
            ShowMessage(QStringLiteral("Connection settings updated successfully."));
    } catch (const Exception& e) {
        // This catches a failure from the registry writes, the reload, or the main window's
        // re-read and configure; RefreshProgram catches its own failures.
        ShowMessage(QStringLiteral("Error accessing the registry: ") + e.Message());
    }
}

bool TSettings::RefreshProgram()
{
    // The first step that raises skips all later ones; for example, a failed connect leaves the
    // clock and both lists unreloaded.
    try {
        MainWindowLink* const mainWindow = MainWindow();
        if (mainWindow != nullptr)
            mainWindow->Connection().SetConnected(true);
        // With no system-information window, the server clock is not set.
        if (SystemInformation != nullptr) {
            SystemInformation->ReadSettings();
            SystemInformation->serverDateTime();
        }
        // EnsureLogSchema shows and swallows its own failure, so the later steps still run and
        // true is returned.
        EnsureLogSchema();
        if (mainWindow != nullptr) {
            mainWindow->UploadProgress();
            mainWindow->LoadDateTime();
            mainWindow->LoadLoanDatabaseList();
            mainWindow->LoadPosDatabaseList();
        }
        return true;
    } catch (const Exception& e) {
        ShowMessage(ConnectionFailedText(e.Message()) + SavedAnyway);
        return false;
    }
}

void TSettings::EnsureLogSchema()
{
    try {
        // This uses the editor's fields, which LoadSettings has just refreshed from the key during
        // a save.
        CreateLogSchema(Server, mySQLUsername, mySQLPassword, LogTableIndent::Blanks);
    } catch (const Exception& e) {
        ShowMessage(ConnectionFailedText(e.Message()));
    }
}
