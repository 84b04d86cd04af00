#pragma once

#include "QtPrinters.h"

#include <QString>

// Writes the program's settings key so that everything connects to the local
// test server; tests call it before any window or worker is created, so
// nothing ever tries the first-run default address.
namespace TestSettings {

struct Values {
    QString server;
    QString sshUser;
    QString sshPassword;
    int sshPort;
    QString mySQLUser;
    QString mySQLPassword;
    int mySQLPort;
    QString defaultDatabase;
    QString defaultThemes;
};

// The local test server's values.
Values LocalServer();

void Write(const Values& values);
void WriteLocalServer();

// Removes the whole settings store.
void Remove();

}
