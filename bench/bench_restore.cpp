// A restore of a lending database of about 200 MB on the local test server
// (tests/server): the program's restore worker, with its progress monitor
// and the installed progress script, against the same tar, mysql and
// myloader commands typed by hand over ssh, the archive copied up with scp.
// The archive is made once beforehand with the server's mydumper and tar.
// Rounds alternate (ours, by hand, ours, ...); each figure is the median of
// the rounds, printed with their spread. progress_updates_per_s counts the
// progress bar's updates while myloader runs.

#include "BenchSupport.h"

#include "common/LogSchema.h"
#include "gui/Dialogs.h"
#include "gui/OperationTestSupport.h"
#include "operations/ProgressMonitoring.h"
#include "operations/RestoreDB.h"
#include "support/LocalServer.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rounds = 3;
// trx_ledger rows of the fixture: about 200 MB of table data.
constexpr int LedgerRows = 1'100'000;
const QString Fixture = QStringLiteral("zorvsoftdb_bench_restore");
const QString HandFolder = QStringLiteral("/tmp/quorvane-bench-hand");

// The archive an administrator would restore: the fixture dumped and packed
// with the server's own tools.
bool MakeArchive(const QString& archive)
{
    const QString staging = QFileInfo(archive).path() + "/staging";
    QDir(staging).removeRecursively();
    QDir().mkpath(staging);
    const bool made =
        QProcess::execute("mydumper", {"--user=root", "--socket=" + LocalServer::MySQLSocket, "--database=" + Fixture,
                                       "--outputdir=" + staging + "/" + Fixture, "--rows=100000", "--verbose=1"})
            == 0
        && QProcess::execute("tar", {"-czf", archive, "-C", staging, Fixture}) == 0;
    QDir(staging).removeRecursively();
    return made;
}

// The program's way: a restore worker, as the Restore button starts it. Also
// counts the progress bar's updates a second while myloader runs.
bool RestoreByProgram(const QString& archive, std::vector<double>& updatesPerSecond)
{
    FakeMainWindow window;
    QElapsedTimer clock;
    clock.start();
    qint64 loadStarted = 0;
    qsizetype updatesBefore = 0;
    window.onStatus = [&](const QString& text) {
        if (text == "Restoring backup") {
            loadStarted = clock.elapsed();
            updatesBefore = window.progress.size();
        } else if (text == "Working directory cleanup") {
            const qint64 loaded = std::max<qint64>(clock.elapsed() - loadStarted, 1);
            updatesPerSecond.push_back((window.progress.size() - updatesBefore) * 1000.0 / loaded);
        }
    };
    MessageBoxScript boxes;
    new TRestoreDB(archive, QFileInfo(archive).fileName(), LocalServer::Host, LocalServer::MySQLUser,
                   LocalServer::MySQLPassword, LocalServer::SSHUser(), LocalServer::SSHPassword, false);
    Bench::WaitForWorkers();
    TThread::StopAll(std::chrono::seconds(10));
    const bool restored = boxes.Texts() == QStringList{"Database successfully restored!"};
    if (!restored)
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(boxes.Texts().join("; ")));
    return restored;
}

// The same by hand: the archive copied up with scp, then tar, mysql and
// myloader as root.
bool RestoreByHand(Bench::ByHand& byHand, const QString& archive)
{
    const QString copy = HandFolder + "/archive.tar.gz";
    const QString options = HandFolder + "/my.cnf";
    return byHand.Scp(archive, LocalServer::SSHUser() + "@" + LocalServer::Host + ":" + copy)
           && byHand.SudoSsh("tar xzf " + copy + " -C " + HandFolder + " && mysql --defaults-extra-file=" + options
                             + " -e \"DROP DATABASE IF EXISTS " + Fixture + "\" && mysql --defaults-extra-file="
                             + options + " -e \"CREATE DATABASE " + Fixture + "\" && myloader --defaults-file="
                             + options + " --directory=" + HandFolder + "/" + Fixture
                             + " --threads=4 --verbose=2 && rm -rf " + copy + " " + HandFolder + "/" + Fixture);
}

}

int main(int argc, char* argv[])
{
    TestEnvironment::Install();
    QApplication app(argc, argv);
    const QString archive = QDir::currentPath() + "/" + Fixture + ".tar.gz";
    // The activity log, as the main window's start-up makes it.
    CreateLogSchema(LocalServer::Host, LocalServer::MySQLUser, LocalServer::MySQLPassword);
    if (!Bench::CreateLendingFixture(Fixture, LedgerRows) || !MakeArchive(archive)
        || !InstallProgressScript(FakeMainWindow().ClientId())) {
        Bench::RootSql("DROP DATABASE IF EXISTS " + Fixture);
        std::fprintf(stderr, "cannot prepare the benchmark; is tests/server/start running?\n");
        return 1;
    }
    const double megabytes = Bench::FixtureMegabytes(Fixture);
    const double archiveMegabytes = QFileInfo(archive).size() / 1e6;
    Bench::ByHand byHand;
    bool ok = byHand.PrepareFolder(HandFolder);
    std::vector<double> ours, theirs, ratios, updatesPerSecond;
    for (int round = 0; round < Rounds && ok; ++round) {
        ours.push_back(Bench::Seconds([&] { return RestoreByProgram(archive, updatesPerSecond); }, ok));
        theirs.push_back(Bench::Seconds([&] { return RestoreByHand(byHand, archive); }, ok));
        ratios.push_back(ours.back() / theirs.back());
    }
    byHand.SudoSsh("rm -rf " + HandFolder);
    QFile::remove(ProgressScriptPath(FakeMainWindow().ClientId()));
    QFile::remove(archive);
    Bench::RootSql("DROP DATABASE IF EXISTS " + Fixture + "; DELETE FROM Redurero.logdata WHERE dbname = '" + Fixture
                   + "'");
    if (!ok) {
        std::fprintf(stderr, "bench_restore failed\n");
        return 1;
    }
    std::printf("restore_fixture_MB: %.0f\n", megabytes);
    std::printf("restore_archive_MB: %.0f\n", archiveMegabytes);
    Bench::Print("restore_s", ours);
    Bench::Print("restore_by_hand_s", theirs);
    Bench::Print("restore_overhead_ratio", ratios);
    Bench::Print("progress_updates_per_s", updatesPerSecond);
    return 0;
}
