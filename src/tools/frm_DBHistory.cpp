/*
 * Implements the history dialog. The constructor binds an editable grid, through DataSetModel, to
 * FDQuery1, which runs on FDConnection1. Each show that the program causes rereads the settings,
 * reconfigures and opens the connection, then opens the query. Closing posts any open edit first.
 */
#include "tools/frm_DBHistory.h"

#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/GridEditing.h"

#include <QShowEvent>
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

    // Posted edits, inserts and deletes go to this table, and each row is located by its dbname.
    FDQuery1.Connection = &FDConnection1;
    FDQuery1.SQL.SetText(QStringLiteral("select * from Redurero.logdata"));
    FDQuery1.UpdateOptions.UpdateTableName = QStringLiteral("Redurero.logdata");
    FDQuery1.UpdateOptions.KeyFields = QStringLiteral("dbname");

    // bname is fetched and not shown.
    DataSource1 = new DataSetModel(this);
    DataSource1->setDataSet(&FDQuery1);
    DataSource1->setColumns({{QStringLiteral("dbname"), QStringLiteral("Database Name"), 147},
                             {QStringLiteral("restored"), QStringLiteral("Date Restored"), 137},
                             {QStringLiteral("dropped"), QStringLiteral("Date Dropped"), 133},
                             {QStringLiteral("truncated"), QStringLiteral("Date Truncated"), 135}});
    DataSource1->bindView(DBGrid1);
    EnableGridEditing(DBGrid1, DataSource1);
}

void TDBHistory::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

void TDBHistory::ConfigureConnection()
{
    ::ConfigureConnection(FDConnection1, settings);
}

void TDBHistory::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when the window is
    // restored from minimized. Only shows caused by the program reconnect and reload.
    if (!event->spontaneous())
        FormShow();
}

void TDBHistory::FormShow()
{
    ReadSettings();
    // New parameters close the connection, and the rows read over it go too.
    FDQuery1.Close();
    ConfigureConnection();
    // If the connection or the query fails, the grid stays empty and the dialog stays open with
    // the error shown.
    try {
        FDConnection1.Open();
        FDQuery1.Open();
    } catch (const Exception& error) {
        ShowApplicationException(error.Message());
    }
}

void TDBHistory::done(int result)
{
    // Pushes the value of an editor still open in the grid into the dataset, so the state check
    // below sees the change.
    CommitGridEdit(DBGrid1);
    if (FDQuery1.State() == dsEdit || FDQuery1.State() == dsInsert) {
        try {
            FDQuery1.CheckBrowseMode();
        } catch (const Exception& error) {
            ShowApplicationException(error.Message());
            // Returning without QDialog::done keeps the window open.
            return;
        }
    }
    QDialog::done(result);
}
