// Loading the lending list with 300 lending schemas on the local test server
// (tests/server): the main window's loader, which reads every schema in one
// statement, against the database-by-database path alone.

#include "app/LoanDatabaseList.h"
#include "app/frm_Main.h"
#include "platform/Dialogs.h"
#include "platform/Registry.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Schemas = 300;
constexpr int Rounds = 5;

bool resetServer(const QString& sourceDir, const QStringList& arguments)
{
    QProcess reset;
    reset.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reset.start(sourceDir + "/tests/server/reset", arguments);
    return reset.waitForFinished(600000) && reset.exitCode() == 0;
}

void writeSettings()
{
    TRegistry registry;
    registry.OpenKey("Software\\VexoQuorvane\\SSHConnection", true);
    registry.WriteString("Server", "127.0.0.1");
    registry.WriteString("SSHUsername", "tegv");
    registry.WriteString("SSHPassword", "tegv");
    registry.WriteInteger("SSHPort", 22);
    registry.WriteString("mySQLUsername", "qz7wk");
    registry.WriteString("mySQLPassword", "93r7b0xw6p1165");
    registry.WriteInteger("mySQLPort", 3306);
    registry.WriteString("defaultDatabase", "mysql");
    registry.WriteString("defaultThemes", "Glossy");
}

// The median of Rounds runs, in milliseconds.
double medianMs(const std::function<void()>& load)
{
    std::vector<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        load();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString sourceDir = QStringLiteral(QUORVANE_SOURCE_DIR);
    if (!resetServer(sourceDir, {"--lending-schemas", QString::number(Schemas)})) {
        std::fprintf(stderr, "cannot create the benchmark schemas\n");
        return 1;
    }
    writeSettings();

    double combined = 0;
    double perDatabase = 0;
    {
        MessageBoxScript boxes;
        TForm1 form;
        // A broken schema sends every load down the database-by-database
        // path; the figure is about the whole-list statement.
        TFDQuery drop;
        drop.Connection = &form.FDConnection1;
        drop.SQL.SetText("DROP DATABASE IF EXISTS zorvsoftdb_broken");
        drop.ExecSQL();
        combined = medianMs([&] { form.LoadLoanDatabaseList(); });
        perDatabase = medianMs([&] {
            form.ClientDataSet1.EmptyDataSet();
            form.FDConnection1.StartTransaction();
            FillLoanDatabaseRows(form.FDConnection1, form.FDQuery1, form.FDQuery2, form.ClientDataSet1, true);
        });
        if (boxes.Count() != 0 || form.ClientDataSet1.RecordCount() < Schemas
            || form.ClientDataSet1.RecordCount() != form.DBGrid1->model()->rowCount()) {
            std::fprintf(stderr, "the lending list did not load: %s\n", qPrintable(boxes.Texts().join("; ")));
            return 1;
        }
    }
    if (qEnvironmentVariableIsEmpty("BENCH_KEEP")) resetServer(sourceDir, {});

    std::printf("lending_list_ms: %.1f\n", combined);
    std::printf("lending_list_per_database_ms: %.1f\n", perDatabase);
    std::printf("lending_list_speedup: %.2f\n", perDatabase / combined);
    return 0;
}
