#pragma once

#include "common/ConnectionSettings.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"

#include <QDialog>

class DataSetModel;
class QShowEvent;
class QTableView;

// The activity history: the rows of Redurero.logdata in a grid, on a
// connection of the window's own. The grid edits, appends and deletes rows;
// each posted row is written to the table, found by its dbname.
class TDBHistory : public QDialog {
    Q_OBJECT
public:
    explicit TDBHistory(QWidget* Owner);

    QTableView* DBGrid1;
    DataSetModel* DataSource1;
    // The query is declared after its connection, so it goes first.
    TFDConnection FDConnection1;
    TFDQuery FDQuery1;

    // The show event: reads the settings and connects anew each time, then
    // lists the table.
    void FormShow();
    void ReadSettings();
    // Sets the connection's parameters from the settings; does not connect.
    void ConfigureConnection();

    // Closing posts a change still open in the grid; when the server refuses
    // it the error is shown and the window stays open with the change.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The server address and the MySQL values are used; the SSH values are
    // read with them.
    ConnectionSettings settings;
};

extern TDBHistory* DBHistory;
