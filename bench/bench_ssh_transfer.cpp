// Upload and download throughput of SSHClient against OpenSSH's scp, for the
// same 200 MB file, over loopback to the local test server (tests/server).

#include "ssh/SSHClient.h"
#include "ssh/ShellQuote.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

bool Scp(const QString& from, const QString& to)
{
    QProcess scp;
    scp.start("sshpass", {"-p", Password, "scp", "-q", "-o", "StrictHostKeyChecking=no", "-o",
                          "UserKnownHostsFile=/dev/null", from, to});
    return scp.waitForFinished(-1) && scp.exitStatus() == QProcess::NormalExit && scp.exitCode() == 0;
}

bool HasFullSize(const QString& path)
{
    return QFile(path).size() == FileSize;
}

void Print(const char* name, double value)
{
    std::printf("%s: %.2f\n", name, value);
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

    // Each transfer, ours and scp's, includes opening its own connection and
    // logging in, as a worker does. Best of a few alternating rounds: this
    // machine also runs other work, and the best round is the least disturbed.
    const auto connected = [](const std::function<bool(SSHClient&)>& transfer) {
        SSHClient fresh(Host, 22, User, Password);
        return fresh.Connect() && transfer(fresh);
    };
    double sshUpload = 0, sshDownload = 0, scpUpload = 0, scpDownload = 0;
    for (int round = 0; round < Rounds; ++round) {
        sshUpload = std::max(sshUpload, Throughput([&] {
                                 return connected([&](SSHClient& ssh) { return ssh.UploadFile(source, remote); });
                             }));
        sshDownload = std::max(
            sshDownload, Throughput([&] {
                return connected([&](SSHClient& ssh) { return ssh.DownloadFile(remote, back) && HasFullSize(back); });
            }));
        scpUpload = std::max(scpUpload, Throughput([&] { return Scp(source, scpRemote); }));
        scpDownload = std::max(scpDownload, Throughput([&] { return Scp(scpRemote, back) && HasFullSize(back); }));
    }
    QString ignored;
    client.ExecuteCommandWithOutput("rm -rf " + ShellQuote(remoteDir), ignored);

    Print("ssh_upload_MBps", sshUpload);
    Print("ssh_download_MBps", sshDownload);
    Print("scp_upload_MBps", scpUpload);
    Print("scp_download_MBps", scpDownload);
    Print("upload_ratio_vs_scp", scpUpload > 0 ? sshUpload / scpUpload : 0.0);
    Print("download_ratio_vs_scp", scpDownload > 0 ? sshDownload / scpDownload : 0.0);
    return sshUpload > 0 && sshDownload > 0 && scpUpload > 0 && scpDownload > 0 ? 0 : 1;
}
