// Loading the lending list with 300 lending schemas on the local test server
// (tests/server): the main window's loader, which reads every schema in one
// statement, against the database-by-database path alone.

#include "app/frm_Main.h"
#include "app/LoanDatabaseList.h"
#include "gui/Dialogs.h"
#include "support/LocalServer.h"
#include "support/TestEnvironment.h"
#include "support/TestSettings.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int Schemas = 300;
constexpr int Rounds = 5;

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
    TestEnvironment::Install();
    QApplication app(argc, argv);
    if (LocalServer::RunScript("reset", {"--lending-schemas", QString::number(Schemas)}) != 0) {
        std::fprintf(stderr, "cannot create the benchmark schemas\n");
        return 1;
    }
    TestSettings::WriteLocalServer();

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
    LocalServer::RunScript("reset");

    std::printf("lending_list_ms: %.1f\n", combined);
    std::printf("lending_list_per_database_ms: %.1f\n", perDatabase);
    std::printf("lending_list_speedup: %.2f\n", perDatabase / combined);
    return 0;
}
