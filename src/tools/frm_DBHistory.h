#pragma once

#include "db/FDConnection.h"
#include "db/FDQuery.h"

#include <QDialog>

class DataSetModel;
class QTableView;

// The activity history: the rows of Redurero.logdata in a grid, on a
// connection of the window's own.
class TDBHistory : public QDialog {
    Q_OBJECT
public:
    explicit TDBHistory(QWidget* Owner);

    QTableView* DBGrid1;
    DataSetModel* DataSource1;
    // The query is declared after its connection, so it goes first.
    TFDConnection FDConnection1;
    TFDQuery FDQuery1;
};

extern TDBHistory* DBHistory;
