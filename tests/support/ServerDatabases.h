#pragma once

#include "QtPrinters.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Databases that tests make on the local test server for themselves, so the
// fixtures stay as they are. Everything runs as the server's root over the
// socket (LocalServer::RootSql).
namespace ServerDatabases {

// The databases that tests/server/reset loads. Tests read them and never
// change them: a test that changes a database makes one of its own.
QStringList Fixtures();

// The names of `listed` that are fixtures or in `own`, in their order: what
// a test may look at in a list in which other tests' databases come and go.
QStringList FixturesAnd(const QStringList& listed, const QStringList& own);

// A new database `to` with every table of `from`, rows included.
void Copy(const QString& from, const QString& to);

// A new database with one table `payload` of random bytes, about mebibytes
// in all: it hardly compresses, so its archive is about as large.
void CreateRandom(const QString& name, int mebibytes);

void Drop(const QString& name);
bool Exists(const QString& name);
int RowCount(const QString& name, const QString& table);

// "table<TAB>checksum" for each table of the database, by table name.
QStringList TableChecksums(const QString& name);

// Loads the mydumper output folder `dumpDir` with myloader into a new
// database `into`.
void LoadDump(const QString& dumpDir, const QString& into);

// Whether a statement of the MySQL login `user` that begins with
// `statementStart` is running (or waiting for a lock) now.
bool StatementRunning(const QString& user, const QString& statementStart);

// A transaction of a connection of its own that has read `table` of the
// database `name` and stays open while the object lives: statements that
// need the table to themselves (DROP DATABASE, TRUNCATE TABLE) wait for it.
// Made with a locking read ("SELECT ... FOR UPDATE") instead, it holds the
// rows that the read locked.
class OpenTransaction {
public:
    OpenTransaction(const QString& name, const QString& table);
    explicit OpenTransaction(const QString& lockingRead);
    ~OpenTransaction();
    OpenTransaction(const OpenTransaction&) = delete;
    OpenTransaction& operator=(const OpenTransaction&) = delete;

private:
    QProcess client;
};

}
