// A backup of a lending database of about 200 MB on the local test server
// (tests/server): the program's backup worker against the same steps typed
// by hand over ssh: a private work folder with the MySQL option file, the
// program's own mydumper and tar commands, the archive fetched by scp, the
// folder removed.
// Rounds alternate (ours, by hand, ours, ...); each figure is the median of
// the rounds, printed with their spread.

#include "BenchSupport.h"

#include "gui/Dialogs.h"
#include "operations/BackupDB.h"
#include "operations/WorkerFrame.h"
#include "ssh/ShellQuote.h"
#include "ssh/SudoCommand.h"
#include "support/LocalServer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 3;
// trx_ledger rows of the fixture: about 200 MB of table data.
constexpr int LedgerRows = 1'100'000;
const QString Fixture = QStringLiteral("zorvsoftdb_bench_backup");

// The program's way: a backup worker, as the Create Backup entry starts it.
bool BackupByProgram()
{
    MessageBoxScript boxes;
    new TBackupDB(Fixture, LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword,
                  LocalServer::SSHUser(), LocalServer::SSHPassword, false);
    Bench::WaitForWorkers();
    const bool created = boxes.Count() == 1 && boxes.Texts()[0].startsWith("Backup created \n");
    if (!created)
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(boxes.Texts().join("; ")));
    QDir(LocalBackupFolder()).removeRecursively();
    return created;
}

// The same by hand, in the program's order: the dump as root, packed by tar
// as root into an archive of the login user's, the dump removed, the archive
// fetched with scp, the work folder removed as root since root wrote into it.
bool BackupByHand(Bench::ByHand& byHand)
{
    const QString folder = byHand.MakeWorkFolder();
    if (folder.isEmpty())
        return false;
    const QString dump = folder + "/" + Fixture;
    const QString archive = folder + "/" + Fixture + ".tar.gz";
    const QString local = byHand.LocalFolder() + "/archive.tar.gz";
    const bool made = byHand.SudoSsh(DumpCommand(Bench::ByHand::OptionFile(folder), Fixture, dump))
                      && byHand.Ssh(ArchiveCommand(folder, Fixture, archive), SudoInput(LocalServer::SSHPassword))
                      && byHand.SudoSsh("rm -rf -- " + ShellQuote(dump))
                      && byHand.Scp(LocalServer::SSHUser() + "@" + LocalServer::Host + ":" + archive, local);
    const bool removed = byHand.SudoSsh("rm -rf -- " + ShellQuote(folder));
    QFile::remove(local);
    return made && removed;
}

}

int main(int argc, char* argv[])
{
    TestEnvironment::Install();
    QApplication app(argc, argv);
    if (!Bench::CreateLendingFixture(Fixture, LedgerRows)) {
        Bench::RootSql("DROP DATABASE IF EXISTS " + Fixture);
        std::fprintf(stderr, "cannot create the benchmark database; is tests/server/start running?\n");
        return 1;
    }
    Bench::ByHand byHand;
    bool ok = true;
    std::vector<double> ours, theirs, ratios;
    for (int round = 0; round < Rounds && ok; ++round) {
        ours.push_back(Bench::Seconds(BackupByProgram, ok));
        theirs.push_back(Bench::Seconds([&] { return BackupByHand(byHand); }, ok));
        ratios.push_back(ours.back() / theirs.back());
    }
    const double megabytes = Bench::FixtureMegabytes(Fixture);
    Bench::RootSql("DROP DATABASE IF EXISTS " + Fixture);
    if (!ok) {
        std::fprintf(stderr, "bench_backup failed\n");
        return 1;
    }
    std::printf("backup_fixture_MB: %.0f\n", megabytes);
    Bench::Print("backup_s", ours);
    Bench::Print("backup_by_hand_s", theirs);
    Bench::Print("backup_overhead_ratio", ratios);
    return 0;
}
