// Loading the lending list with 300 lending schemas on the local test server
// (tests/server): the main window's loader, which reads every schema in one
// statement, against the database-by-database path alone. Each figure is
// printed as "name: median (min..max)" over interleaved rounds.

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
// Rounds of both sides, interleaved: ours, then the database-by-database
// path, then ours again...; every figure is the median over the rounds.
constexpr int Rounds = 5;

double elapsedMs(const std::function<void()>& load)
{
    QElapsedTimer timer;
    timer.start();
    load();
    return timer.nsecsElapsed() / 1e6;
}

// "name: median (min..max)"
void print(const char* name, std::vector<double> values, int decimals)
{
    std::sort(values.begin(), values.end());
    const double median = values.size() % 2 == 1 ? values[values.size() / 2]
                                                 : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    std::printf("%s: %.*f (%.*f..%.*f)\n", name, decimals, median, decimals, values.front(), decimals, values.back());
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

    std::vector<double> combined;
    std::vector<double> perDatabase;
    std::vector<double> speedup;
    {
        MessageBoxScript boxes;
        TForm1 form;
        // A broken schema sends every load down the database-by-database
        // path; the figure is about the whole-list statement.
        TFDQuery drop;
        drop.Connection = &form.FDConnection1;
        drop.SQL.SetText("DROP DATABASE IF EXISTS zorvsoftdb_broken");
        drop.ExecSQL();
        for (int round = 0; round < Rounds; ++round) {
            combined.push_back(elapsedMs([&] { form.LoadLoanDatabaseList(); }));
            if (!form.FDQuery2.SQL.Text().contains(" UNION ALL ")) {
                std::fprintf(stderr, "the loader did not take the combined statement\n");
                return 1;
            }
            // With the grid let go while the rows are added, as the loader
            // does, so only the statements differ.
            perDatabase.push_back(elapsedMs([&] {
                form.DataSource1->setDataSet(nullptr);
                form.ClientDataSet1.EmptyDataSet();
                form.FDConnection1.StartTransaction();
                FillLoanDatabaseRows(form.FDConnection1, form.FDQuery1, form.FDQuery2, form.ClientDataSet1, true);
                form.DataSource1->setDataSet(&form.ClientDataSet1);
            }));
            speedup.push_back(perDatabase.back() / combined.back());
        }
        if (boxes.Count() != 0 || form.ClientDataSet1.RecordCount() < Schemas
            || form.ClientDataSet1.RecordCount() != form.DBGrid1->model()->rowCount()) {
            std::fprintf(stderr, "the lending list did not load: %s\n", qPrintable(boxes.Texts().join("; ")));
            return 1;
        }
    }
    LocalServer::RunScript("reset");

    print("lending_list_ms", combined, 1);
    print("lending_list_per_database_ms", perDatabase, 1);
    // Each round's ratio of the two sides, run one after the other.
    print("lending_list_speedup", speedup, 2);
    return 0;
}
