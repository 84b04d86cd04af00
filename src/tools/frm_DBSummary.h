#pragma once

#include "common/ConnectionSettings.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"

#include <QDialog>
#include <QString>

class DataSetModel;
class QComboBox;
class QGroupBox;
class QTableView;

// The summary window: account counts by class and money totals of one
// lending database, on a connection of the window's own.
class TDBSummary : public QDialog {
    Q_OBJECT
public:
    explicit TDBSummary(QWidget* Owner);

    QTableView* DBGrid2;
    QComboBox* ComboBox1;
    QTableView* DBGrid1;
    QGroupBox* GroupBox1;
    // The queries are declared after their connection, so they go first.
    TFDConnection FDConnection1;
    TFDQuery FDQuery1;
    TFDQuery FDQuery2;
    DataSetModel* DataSource1;
    DataSetModel* DataSource2;

    // The lending database reported on; set by the opener before showing.
    QString dbName;

private:
    void BuildLayout();
    void ReadSettings();
    // Sets the connection's parameters from the settings; does not connect.
    void ConfigureConnection();

    // Only the server address and the MySQL user, password and port are used.
    ConnectionSettings settings;
};

extern TDBSummary* DBSummary;
