#pragma once

#include "common/ConnectionSettings.h"

#include <QDateTime>
#include <QDialog>

#include <optional>

class QGroupBox;
class QLabel;
class QShowEvent;

// The system-information window: facts about the database server, each in a
// value label beside its caption, read over SSH every time it is shown. The
// hidden instance that start-up makes also sets the main window's clock from
// the server's date for the settings save (serverDateTime).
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
    void FormShow();
    // Runs the seven information commands as root on one connection; each
    // value label gets its command's output as it arrives, unchanged.
    // "Error connecting to ZorvLoans server!" when the login fails.
    void LoadInformation();
    // Reads the server's date as root and puts it into the main window's
    // clock, starting its tick. "Unable to connect to ZorvLoans server!"
    // when the login fails. A date outside the calendar raises
    // EConvertError to the caller.
    void serverDateTime();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();

    // Only the server address and the SSH user and password are used.
    ConnectionSettings settings;
};

extern TSystemInformation* SystemInformation;

// The server date command that serverDateTime runs.
inline const QString ServerDateCommand = QStringLiteral("date '+%a %b %d, %Y %H:%M:%S'");

// The date callback's reading of one piece of that command's output, shaped
// "Tue Jan 27, 2026 14:03:09" and a line feed. Nothing for a piece that does
// not end with a line feed or does not give day, year, hour, minute and
// second. The month is the first of "Jan" ... "Dec" found anywhere in the
// text, 13 when none is; a date or time outside the calendar or the clock
// raises EConvertError. The value is a plain date and time (no zone).
std::optional<QDateTime> ServerDateFromText(const QString& text);
