#pragma once

// What the backup and restore benchmarks share: the root's SQL on the local
// test server, the lending fixture of about 200 MB, the peer that types the
// same commands by hand over ssh, and the figures.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace Bench {

// Runs SQL as the server's root over the socket; false (the error on
// standard error) when it fails.
bool RootSql(const QString& sql, QString* output = nullptr);

// A lending database `name` with the tables of the fixtures and a ledger of
// `ledgerRows` varied rows (1 100 000: about 200 MB of table data).
bool CreateLendingFixture(const QString& name, int ledgerRows);
double FixtureMegabytes(const QString& name);

// Lets the GUI thread serve the operation workers until none is left.
void WaitForWorkers();

// The peer: what an administrator types. The login password reaches ssh and
// scp from a 0600 file through sshpass, sudo's on standard input; the MySQL
// credentials reach the option files on standard input too.
class ByHand {
public:
    ByHand();
    ~ByHand();

    // Keeps an option file with the MySQL credentials in `folder`, made
    // afresh (mode 0700), as an administrator keeps one.
    bool PrepareFolder(const QString& folder);
    // A private work folder on the server, as the program makes one for a
    // job: mktemp -d under /tmp (mode 0700), holding the option file (mode
    // 0600). Its path; empty when it could not be made.
    QString MakeWorkFolder();
    // The option file in a folder of PrepareFolder or MakeWorkFolder.
    static QString OptionFile(const QString& folder);
    // `command` as root in the program's sudo form, the password on standard
    // input.
    bool SudoSsh(const QString& command);
    // `output`, when given, receives the command's standard output.
    bool Ssh(const QString& command, const QByteArray& input = {}, QString* output = nullptr);
    bool Scp(const QString& from, const QString& to);
    // A local folder of the peer's own.
    QString LocalFolder() const;

private:
    bool Run(const QString& program, QStringList arguments, const QByteArray& input = {},
             QString* output = nullptr);

    QTemporaryDir work;
    QString passwordFile;
};

// How long `step` took; ok becomes false when it failed.
double Seconds(const std::function<bool()>& step, bool& ok);

// "name: median (min..max)"
void Print(const char* name, std::vector<double> values);

}
