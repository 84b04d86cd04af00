// Upload and download throughput of SSHClient against OpenSSH's scp, for the
// same 200 MB file, over loopback to the local test server (tests/server).
// Each figure is the median of five rounds in which both sides take turns,
// printed with its spread: "name: median (min..max)"; a ratio is the median
// of the rounds' ratios.

#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 FileSize = 200'000'000;
constexpr int Rounds = 5;
const QString Host = QStringLiteral("127.0.0.1");
const QString User = QStringLiteral("tegv");
const QString Password = QStringLiteral("tegv");
// Past this an scp transfer has hung (one takes seconds over loopback): it is
// ended and counts as failed.
constexpr int ScpLimitMs = 20 * 60 * 1000;
constexpr int KilledExitMs = 30 * 1000;

bool WriteRandomFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<quint32> block(1 << 20);
    for (qint64 written = 0; written < FileSize;) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        const qint64 size = qMin<qint64>(FileSize - written, qint64(block.size() * sizeof(quint32)));
        if (file.write(reinterpret_cast<const char*>(block.data()), size) != size)
            return false;
        written += size;
    }
    return true;
}

// MB (10^6 bytes) per second of one run of the step; 0 when it failed.
double Throughput(const std::function<bool()>& step)
{
    QElapsedTimer timer;
    timer.start();
    const bool done = step();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return done ? FileSize / 1e6 / seconds : 0.0;
}

// scp gets the password from sshpass, which reads it from a file that only
// its owner may read (QTemporaryFile's mode 0600), never from its arguments.
bool Scp(const QString& passwordFile, const QString& from, const QString& to)
{
    QProcess scp;
    scp.start("sshpass", {"-f", passwordFile, "scp", "-q", "-o", "StrictHostKeyChecking=no", "-o",
                          "UserKnownHostsFile=/dev/null", from, to});
    const bool finished = scp.waitForFinished(ScpLimitMs);
    if (!finished && scp.state() != QProcess::NotRunning) {
        std::fprintf(stderr, "bench_ssh_transfer: scp did not end within %d minutes and was stopped\n",
                     ScpLimitMs / 60000);
        scp.kill();
        scp.waitForFinished(KilledExitMs);
    }
    return finished && scp.exitStatus() == QProcess::NormalExit && scp.exitCode() == 0;
}

bool HasFullSize(const QString& path)
{
    return QFile(path).size() == FileSize;
}

// The median, then the smallest and largest value in parentheses.
void Print(const char* name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    std::printf("%s: %.2f (%.2f..%.2f)\n", name, median, values.front(), values.back());
}

double Ratio(double ours, double peer)
{
    return peer > 0 ? ours / peer : 0.0;
}

}

int main(int argc, char** argv)
{
    QTemporaryDir work;
    // A known-hosts file of the benchmark's own, not the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + "/config"));
    QCoreApplication app(argc, argv);

    const QString source = work.path() + "/source.bin";
    SSHClient client(Host, 22, User, Password);
    QString remoteDir;
    if (!WriteRandomFile(source) || !client.Connect()
        || !client.ExecuteCommandWithOutput("mktemp -d /tmp/quorvane-bench.XXXXXX", remoteDir).Succeeded()
        || remoteDir.isEmpty()) {
        std::fprintf(stderr, "bench_ssh_transfer: cannot prepare; is tests/server/start running?\n");
        return 1;
    }
    const QString remote = remoteDir + "/file.bin";
    const QString back = work.path() + "/back.bin";
    const QString scpRemote = User + "@" + Host + ":" + remote;

    QTemporaryFile passwordFile(work.path() + "/password.XXXXXX");
    if (!passwordFile.open() || passwordFile.write((Password + "\n").toUtf8()) < 0 || !passwordFile.flush()) {
        std::fprintf(stderr, "bench_ssh_transfer: cannot write the password file\n");
        return 1;
    }

    // Each transfer, ours and scp's, includes opening its own connection and
    // logging in, as a worker does. The two sides take turns in every round,
    // so that a disturbance of this shared machine falls on both alike.
    const auto connected = [](const std::function<bool(SSHClient&)>& transfer) {
        SSHClient fresh(Host, 22, User, Password);
        return fresh.Connect() && transfer(fresh);
    };
    std::vector<double> sshUpload, sshDownload, scpUpload, scpDownload, uploadRatio, downloadRatio;
    for (int round = 0; round < Rounds; ++round) {
        sshUpload.push_back(
            Throughput([&] { return connected([&](SSHClient& ssh) { return ssh.UploadFile(source, remote); }); }));
        scpUpload.push_back(Throughput([&] { return Scp(passwordFile.fileName(), source, scpRemote); }));
        // scp first here: our download removes the server's copy.
        scpDownload.push_back(
            Throughput([&] { return Scp(passwordFile.fileName(), scpRemote, back) && HasFullSize(back); }));
        sshDownload.push_back(Throughput([&] {
            return connected([&](SSHClient& ssh) { return ssh.DownloadFile(remote, back) && HasFullSize(back); });
        }));
        uploadRatio.push_back(Ratio(sshUpload.back(), scpUpload.back()));
        downloadRatio.push_back(Ratio(sshDownload.back(), scpDownload.back()));
    }
    QString ignored;
    client.ExecuteCommandWithOutput("rm -rf " + ShellQuote(remoteDir), ignored);

    Print("ssh_upload_MBps", sshUpload);
    Print("ssh_download_MBps", sshDownload);
    Print("scp_upload_MBps", scpUpload);
    Print("scp_download_MBps", scpDownload);
    Print("upload_ratio_vs_scp", uploadRatio);
    Print("download_ratio_vs_scp", downloadRatio);
    const auto allRan = [](const std::vector<double>& values) {
        return std::all_of(values.begin(), values.end(), [](double value) { return value > 0; });
    };
    return allRan(sshUpload) && allRan(sshDownload) && allRan(scpUpload) && allRan(scpDownload) ? 0 : 1;
}
