#pragma once

#include "common/ConnectionSettings.h"

#include <QDialog>

class QGroupBox;
class QLabel;

// The system-information window: facts about the database server, each in a
// value label beside its caption.
class TSystemInformation : public QDialog {
    Q_OBJECT
public:
    explicit TSystemInformation(QWidget* Owner);

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* OSVersion;
    QLabel* Label2;
    QLabel* mySQLVersion;
    QLabel* Label3;
    QLabel* mydumperVersion;
    QLabel* Label4;
    QLabel* dateTime;
    QGroupBox* GroupBox2;
    QLabel* Label5;
    QLabel* ssdFree;
    QLabel* Label6;
    QLabel* ssdUsed;
    QLabel* Label7;
    QLabel* ssdCapacity;

    void ReadSettings();

private:
    void BuildLayout();

    // Only the server address and the SSH user and password are used.
    ConnectionSettings settings;
};

extern TSystemInformation* SystemInformation;
