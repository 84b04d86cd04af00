/*
 * Shared helpers for the backup and restore benchmarks: SQL piped as root to the mariadb client
 * over the local socket, a lending fixture built from copied tables plus generated ledger rows,
 * and a by-hand peer that runs ssh and scp through sshpass. A ByHand object owns a temporary
 * folder and the password file inside it, written once in its constructor; every Run call reads
 * that file, so the object must outlive its commands. Each child process gets StepLimitMs to
 * finish. Seconds and Print time the steps and report them.
 */
#include "BenchSupport.h"

#include "common/RemoteWork.h"
#include "operations/WorkerFrame.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"
#include "support/LocalServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

// MakeWorkFolder writes this name directly while OptionFile joins it to a folder, so both point at
// the same file.
const QString OptionFileName = QStringLiteral("my.cnf");

// Past this a step of the benchmark has hung: its process is ended.
constexpr int StepLimitMs = 20 * 60 * 1000;

QByteArray OptionFileContent()
{
    return MySQLOptionFile(LocalServer::MySQLUser, LocalServer::MySQLPassword);
}

}

namespace Bench {

bool RootSql(const QString& sql, QString* output)
{
    QProcess mariadb;
    mariadb.start("mariadb", {"--no-defaults", "--protocol=socket", "--socket=" + LocalServer::MySQLSocket, "-uroot",
                              "--batch", "--skip-column-names"});
    mariadb.write(sql.toUtf8());
    mariadb.closeWriteChannel();
    // Success needs the client to finish within the limit and to exit with code 0; standard error
    // is printed only on failure.
    const bool done = mariadb.waitForFinished(StepLimitMs) && mariadb.exitCode() == 0;
    if (!done)
        std::fprintf(stderr, "%s\n", mariadb.readAllStandardError().constData());
    if (output != nullptr)
        *output = QString::fromUtf8(mariadb.readAllStandardOutput()).trimmed();
    return done;
}

bool CreateLendingFixture(const QString& name, int ledgerRows)
{
    // The name is joined into the SQL unquoted, so it must be a plain identifier.
    QString sql = "DROP DATABASE IF EXISTS " + name + "; CREATE DATABASE " + name + ";";
    // Each of these seven tables is copied from zorvsoftdb_fresh, both its structure and its rows.
    for (const char* table : {"branch", "trx_ledger", "acct", "acct_attrib", "trx_code", "user", "geo_zone"})
        sql += QString("CREATE TABLE %1.`%2` LIKE zorvsoftdb_fresh.`%2`; INSERT INTO %1.`%2` SELECT * FROM "
                       "zorvsoftdb_fresh.`%2`;")
                   .arg(name, table);
    // One row for each seq from 1 to ledgerRows. For example, seq 1 gives trx_code_id 31000011,
    // account 'A-000001' and a date one minute back; seq 9973 gives account 'A-000000'.
    sql +=
        QString(
            "INSERT INTO %1.trx_ledger (trx_code_id, trx_ref, lnk_acct_code, trx_date, trx_debit, trx_credit,"
            " trx_amt, trx_amtdue, trx_rebate, trx_interest, tactive, encode_date)"
            " SELECT 31000010 + MOD(seq, 40), MD5(seq), CONCAT('A-', LPAD(MOD(seq, 9973), 6, '0')),"
            " NOW() - INTERVAL seq MINUTE, MOD(seq, 5000), MOD(seq, 3000), MOD(seq, 700), MOD(seq, 900), MOD(seq, 30),"
            " MOD(seq, 11), 1, NOW() - INTERVAL seq MINUTE FROM %1.seq_1_to_%2;")
            .arg(name)
            .arg(ledgerRows);
    // The whole script goes in one client call, so an error in any statement fails the fixture.
    return RootSql(sql);
}

double FixtureMegabytes(const QString& name)
{
    QString size;
    RootSql("SELECT SUM(data_length + index_length) FROM information_schema.tables WHERE table_schema = '" + name + "'",
            &size);
    // An empty or failed result converts to 0, giving 0 MB.
    return size.toDouble() / 1e6;
}

void WaitForWorkers()
{
    while (RunningOperation::Count() > 0) {
        // Events are served for up to 20 ms, then a 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

ByHand::ByHand()
{
    passwordFile = work.path() + "/password";
    QFile file(passwordFile);
    // NewOnly with owner-only permissions creates the file at mode 0600; if the open fails nothing
    // is written, and later sshpass calls fail.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write(LocalServer::SSHPassword.toUtf8());
}

ByHand::~ByHand()
{
    QFile::remove(passwordFile);
}

bool ByHand::PrepareFolder(const QString& folder)
{
    // umask 077 gives the option file mode 0600; the credentials reach cat on standard input, not
    // in the command.
    return Ssh("rm -rf " + ShellQuote(folder) + " && mkdir -m 700 " + ShellQuote(folder) + " && umask 077 && cat > "
                   + ShellQuote(OptionFile(folder)),
               OptionFileContent());
}

QString ByHand::MakeWorkFolder()
{
    // If mktemp fails the script exits 1; if writing the option file fails, the new folder is
    // removed. Only the printed path becomes the output.
    const QString script = "umask 077 && d=$(mktemp -d /tmp/quorvane-bench-hand.XXXXXXXXXX) || exit 1\n"
                           "cat > \"$d\"/"
                           + OptionFileName + " && printf '%s\\n' \"$d\" || { rm -rf -- \"$d\"; exit 1; }";
    QString folder;
    return Ssh(script, OptionFileContent(), &folder) ? folder : QString();
}

QString ByHand::OptionFile(const QString& folder)
{
    return folder + "/" + OptionFileName;
}

bool ByHand::SudoSsh(const QString& command)
{
    return Ssh(SudoCommand(command), SudoInput(LocalServer::SSHPassword));
}

bool ByHand::Ssh(const QString& command, const QByteArray& input, QString* output)
{
    return Run("ssh", {LocalServer::SSHUser() + "@" + LocalServer::Host, command}, input, output);
}

bool ByHand::Scp(const QString& from, const QString& to)
{
    return Run("scp", {"-q", from, to});
}

QString ByHand::LocalFolder() const
{
    return work.path();
}

bool ByHand::Run(const QString& program, QStringList arguments, const QByteArray& input, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The sshpass options come first, then the program and its ssh options, then the caller's
    // arguments. Host keys are neither checked nor kept.
    arguments =
        QStringList{
            "-f", passwordFile,    program, "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
            "-o", "LogLevel=ERROR"}
        + arguments;
    process.start("sshpass", arguments);
    process.write(input);
    process.closeWriteChannel();
    const bool done =
        process.waitForFinished(StepLimitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output != nullptr)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return done;
}

double Seconds(const std::function<bool()>& step, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    // The step runs even when ok is already false, and ok never turns true again.
    ok = step() && ok;
    return timer.nsecsElapsed() / 1e9;
}

void Print(const char* name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper of the two middle values. For example, {1, 2, 5}
    // prints "2.00 (1.00..5.00)".
    std::printf("%s: %.2f (%.2f..%.2f)\n", name, values[values.size() / 2], values.front(), values.back());
}

}
