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
// edits.
class TSettings : public QDialog {
    Q_OBJECT
public:
    explicit TSettings(QWidget* Owner);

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
