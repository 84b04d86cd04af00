#include "tools/frm_DBSummary.h"

#include "gui/DataSetModel.h"
#include "gui/FormLayout.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTableView>

TDBSummary* DBSummary = nullptr;

namespace {

QTableView* ReportGrid(QWidget* parent, const QRect& place)
{
    auto* grid = new QTableView(parent);
    grid->setGeometry(place);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// The grid's two columns; the tables behind them come with each refresh.
DataSetModel* BindReportColumns(QTableView* grid, int classificationWidth, int totalWidth, Qt::Alignment totalAlignment)
{
    auto* source = new DataSetModel(grid);
    source->setColumns({{QStringLiteral("Classification"), QStringLiteral("Classification"), classificationWidth},
                        {QStringLiteral("Total"), QStringLiteral("Total"), totalWidth, totalAlignment}});
    source->bindView(grid);
    return source;
}

}   // namespace

TDBSummary::TDBSummary(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("DBSummary"));
    SetSingleFixedBorder(this, 527, 341);
    setFont(FormFont(12));
    BuildLayout();
    ReadSettings();
    ConfigureConnection();
}

void TDBSummary::BuildLayout()
{
    DBGrid2 = ReportGrid(this, {8, 8, 233, 325});
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(246, 8, 273, 23);
    DBGrid1 = ReportGrid(this, {246, 32, 274, 185});
    GroupBox1 = new QGroupBox(QStringLiteral("GroupBox1"), this);
    GroupBox1->setGeometry(246, 223, 273, 110);

    FDQuery1.Connection = &FDConnection1;
    FDQuery2.Connection = &FDConnection1;
    DataSource2 = BindReportColumns(DBGrid2, 129, 67, Qt::AlignCenter);
    DataSource1 = BindReportColumns(DBGrid1, 132, 101, Qt::AlignLeft | Qt::AlignVCenter);
}

void TDBSummary::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

void TDBSummary::ConfigureConnection()
{
    ::ConfigureConnection(FDConnection1, settings);
}
