#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// The settings editor: the connection settings of the settings key in eight
// edits. Saving writes the key and moves the running program over to the new
// settings at once.
class TSettings : public QDialog {
    Q_OBJECT
public:
    explicit TSettings(QWidget* Owner);

    // Takes the edits; a port text that is not a whole number saves as 22
    // (SSH) or 3306 (MySQL).
    void btnSaveClick();
    // Writes the key and shows it again in the edits; then has the main
    // window re-read it and reconnect, sets the main window's clock from the
    // server's date, makes sure the activity-log schema exists, has the main
    // window reinstall the progress script, refetch its clock and reload both
    // lists, and says so. A step that raises stops the rest and is shown as
    // "Connection failed: ", saying that the settings were saved.
    void SaveSettings(const QString& host, const QString& sshUser, const QString& sshPassword, int sshPort,
                      const QString& mySQLUser, const QString& mySQLPassword, int mySQLPort,
                      const QString& defaultDatabase);
    // Creates the activity-log schema and table when missing, on a connection
    // of its own with the editor's server and MySQL login; shows its failure
    // and returns normally.
    void EnsureLogSchema();

    QTabWidget* PageControl1;
    QWidget* Connections;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* txtHost;
    QGroupBox* GroupBox2;
    QLabel* Label2;
    QLineEdit* txtSSHUsername;
    QLabel* Label3;
    QLineEdit* txtSSHPassword;
    QLabel* Label4;
    QLineEdit* txtSSHPort;
    QGroupBox* GroupBox3;
    QLabel* Label6;
    QLineEdit* txtmySQLUsername;
    QLabel* Label5;
    QLineEdit* txtmySQLPassword;
    QLabel* Label7;
    QLineEdit* txtmySQLPort;
    QGroupBox* GroupBox4;
    QLineEdit* txtDefaultDatabase;
    QPushButton* btnSave;

private:
    // Reads the key and shows the values in the edits.
    void LoadSettings();
    void ReadSettings();
    void BuildLayout();
    // The steps after the key is written that reconnect the program; false
    // when one of them failed (and was shown).
    bool RefreshProgram();

    // The settings as text, the ports as the decimal text of the stored
    // numbers; empty until read.
    QString Server;
    QString mySQLUsername;
    QString mySQLPassword;
    QString mySQLPort;
    QString SSHUsername;
    QString SSHPassword;
    QString SSHPort;
    QString defaultDatabase;
};

extern TSettings* Settings;
