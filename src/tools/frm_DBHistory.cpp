#include "tools/frm_DBHistory.h"

#include "gui/DataSetModel.h"
#include "gui/FormLayout.h"

#include <QTableView>
#include <QVBoxLayout>

TDBHistory* DBHistory = nullptr;

TDBHistory::TDBHistory(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("DBHistory"));
    SetSingleFixedBorder(this, 591, 426);
    setFont(FormFont(12));

    DBGrid1 = new QTableView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);

    FDQuery1.Connection = &FDConnection1;
    FDQuery1.SQL.SetText(QStringLiteral("select * from Redurero.logdata"));

    DataSource1 = new DataSetModel(this);
    DataSource1->setDataSet(&FDQuery1);
    DataSource1->setColumns({{QStringLiteral("dbname"), QStringLiteral("Database Name"), 147},
                             {QStringLiteral("restored"), QStringLiteral("Date Restored"), 137},
                             {QStringLiteral("dropped"), QStringLiteral("Date Dropped"), 133},
                             {QStringLiteral("truncated"), QStringLiteral("Date Truncated"), 135}});
    DataSource1->bindView(DBGrid1);
}
