// A backup of a lending database of about 200 MB on the local test server
// (tests/server): the program's backup worker against the same mydumper and
// tar commands typed by hand over ssh, with the archive fetched by scp.
// Rounds alternate (ours, by hand, ours, ...); each figure is the median of
// the rounds, printed with their spread.

#include "gui/Dialogs.h"
#include "operations/BackupDB.h"
#include "operations/WorkerFrame.h"
#include "support/LocalServer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Rounds = 3;
// trx_ledger rows of the fixture: about 200 MB of table data.
constexpr int LedgerRows = 1'100'000;
const QString Fixture = QStringLiteral("zorvsoftdb_bench_backup");
const QString HandFolder = QStringLiteral("/tmp/quorvane-bench-hand");

bool RootSql(const QString& sql, QString* output = nullptr)
{
    QProcess mariadb;
    mariadb.start("mariadb", {"--no-defaults", "--protocol=socket", "--socket=" + LocalServer::MySQLSocket, "-uroot",
                              "--batch", "--skip-column-names"});
    mariadb.write(sql.toUtf8());
    mariadb.closeWriteChannel();
    const bool done = mariadb.waitForFinished(-1) && mariadb.exitCode() == 0;
    if (!done)
        std::fprintf(stderr, "%s\n", mariadb.readAllStandardError().constData());
    if (output != nullptr)
        *output = QString::fromUtf8(mariadb.readAllStandardOutput()).trimmed();
    return done;
}

// The lending tables of the fixtures, with a ledger of LedgerRows varied rows.
bool CreateFixture()
{
    QString sql = "DROP DATABASE IF EXISTS " + Fixture + "; CREATE DATABASE " + Fixture + ";";
    for (const char* table : {"branch", "trx_ledger", "acct", "acct_attrib", "trx_code", "user", "geo_zone"})
        sql += QString("CREATE TABLE %1.`%2` LIKE zorvsoftdb_fresh.`%2`; INSERT INTO %1.`%2` SELECT * FROM "
                       "zorvsoftdb_fresh.`%2`;")
                   .arg(Fixture, table);
    sql +=
        QString(
            "INSERT INTO %1.trx_ledger (trx_code_id, trx_ref, lnk_acct_code, trx_date, trx_debit, trx_credit,"
            " trx_amt, trx_amtdue, trx_rebate, trx_interest, tactive, encode_date)"
            " SELECT 31000010 + MOD(seq, 40), MD5(seq), CONCAT('A-', LPAD(MOD(seq, 9973), 6, '0')),"
            " NOW() - INTERVAL seq MINUTE, MOD(seq, 5000), MOD(seq, 3000), MOD(seq, 700), MOD(seq, 900), MOD(seq, 30),"
            " MOD(seq, 11), 1, NOW() - INTERVAL seq MINUTE FROM %1.seq_1_to_%2;")
            .arg(Fixture)
            .arg(LedgerRows);
    return RootSql(sql);
}

double FixtureMegabytes()
{
    QString size;
    RootSql("SELECT SUM(data_length + index_length) FROM information_schema.tables WHERE table_schema = '" + Fixture
                + "'",
            &size);
    return size.toDouble() / 1e6;
}

// The program's way: a backup worker, as the Create Backup entry starts it.
bool BackupByProgram()
{
    MessageBoxScript boxes;
    new TBackupDB(Fixture, LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword, LocalServer::SSHUser,
                  LocalServer::SSHPassword, false);
    while (TOperationWorker::Running() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    const bool created = boxes.Count() == 1 && boxes.Texts()[0].startsWith("Backup created \n");
    if (!created)
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(boxes.Texts().join("; ")));
    QDir(LocalBackupFolder()).removeRecursively();
    return created;
}

// The peer: what an administrator types. The login password reaches ssh and
// scp from a 0600 file through sshpass, sudo's on standard input.
class ByHand {
public:
    ByHand()
    {
        passwordFile = work.path() + "/password";
        QFile file(passwordFile);
        file.open(QIODevice::WriteOnly);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(LocalServer::SSHPassword.toUtf8());
    }
    ~ByHand() { QFile::remove(passwordFile); }

    // The option file mydumper reads, made once beforehand as an
    // administrator keeps one.
    bool Prepare()
    {
        return Ssh("rm -rf " + HandFolder + " && mkdir -m 700 " + HandFolder + " && umask 077 && cat > " + HandFolder
                       + "/my.cnf",
                   "[client]\nuser=" + LocalServer::MySQLUser.toUtf8()
                       + "\npassword=" + LocalServer::MySQLPassword.toUtf8() + "\n");
    }

    bool Backup()
    {
        const QString archive = "/backups/" + Fixture + "_byhand.tar.gz";
        const QString dump = HandFolder + "/" + Fixture;
        const bool made =
            Ssh("sudo -S -p '' sh -c 'mkdir -p /backups && mydumper --defaults-file=" + HandFolder
                    + "/my.cnf --database=" + Fixture + " --outputdir=" + dump
                    + " --rows=100000 --verbose=2 && tar czf " + archive + " -C " + HandFolder + " " + Fixture
                    + " && rm -rf " + dump + " && chown " + LocalServer::SSHUser + " " + archive + "'",
                LocalServer::SSHPassword.toUtf8() + "\n")
            && Run("scp", {"-q", LocalServer::SSHUser + "@" + LocalServer::Host + ":" + archive,
                           work.path() + "/archive.tar.gz"})
            && Ssh("rm -f " + archive);
        QFile::remove(work.path() + "/archive.tar.gz");
        return made;
    }

    void CleanUp() { Ssh("sudo -S -p '' rm -rf " + HandFolder, LocalServer::SSHPassword.toUtf8() + "\n"); }

private:
    bool Ssh(const QString& command, const QByteArray& input = {})
    {
        return Run("ssh", {LocalServer::SSHUser + "@" + LocalServer::Host, command}, input);
    }

    bool Run(const QString& program, QStringList arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        arguments =
            QStringList{
                "-f", passwordFile,    program, "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                "-o", "LogLevel=ERROR"}
            + arguments;
        process.start("sshpass", arguments);
        process.write(input);
        process.closeWriteChannel();
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir work;
    QString passwordFile;
};

double Seconds(const std::function<bool()>& step, bool& ok)
{
    QElapsedTimer timer;
    timer.start();
    ok = step() && ok;
    return timer.nsecsElapsed() / 1e9;
}

void Print(const char* name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s: %.2f (%.2f..%.2f)\n", name, values[values.size() / 2], values.front(), values.back());
}

}

int main(int argc, char* argv[])
{
    TestEnvironment::Install();
    QApplication app(argc, argv);
    if (!CreateFixture()) {
        RootSql("DROP DATABASE IF EXISTS " + Fixture);
        std::fprintf(stderr, "cannot create the benchmark database; is tests/server/start running?\n");
        return 1;
    }
    ByHand byHand;
    bool ok = byHand.Prepare();
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < Rounds && ok; ++round) {
        ours.push_back(Seconds(BackupByProgram, ok));
        theirs.push_back(Seconds([&] { return byHand.Backup(); }, ok));
        ratios.push_back(ours.back() / theirs.back());
    }
    byHand.CleanUp();
    const double megabytes = FixtureMegabytes();
    RootSql("DROP DATABASE IF EXISTS " + Fixture);
    if (!ok) {
        std::fprintf(stderr, "bench_backup failed\n");
        return 1;
    }
    std::printf("backup_fixture_MB: %.0f\n", megabytes);
    Print("backup_s", ours);
    Print("backup_by_hand_s", theirs);
    Print("backup_overhead_ratio", ratios);
    return 0;
}
