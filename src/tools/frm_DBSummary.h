#pragma once

#include "common/ConnectionSettings.h"
#include "db/FDConnection.h"
#include "db/FDQuery.h"

#include <QDialog>
#include <QString>

#include <memory>

class DataSetModel;
class QComboBox;
class QGroupBox;
class QShowEvent;
class QTableView;
class TClientDataSet;

// The summary window: account counts by class and money totals of one
// lending database, on a connection of the window's own.
class TDBSummary : public QDialog {
    Q_OBJECT
public:
    explicit TDBSummary(QWidget* Owner);
    ~TDBSummary() override;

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

    // The show event: the class list, then the figures of all classes.
    void FormShow();
    // The picker's change: a chosen class becomes classId, then the figures
    // are refreshed (all classes while "Select Class" is chosen).
    void ComboBox1Change();

    // Fills the picker with "Select Class" and the classes of the database.
    void LoadClassList();
    // Opens FDQuery1 on the summary statement: the all-classes form while
    // "Select Class" is chosen, else the form of classId.
    void RunSummaryQuery();
    // Give the count grid and the amount grid new tables from FDQuery1.
    void ShowClassCounts();
    void ShowAmounts();

    // The id of the class last chosen in the picker; 0 until one is chosen.
    int ClassId() const { return classId; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void ReadSettings();
    // Sets the connection's parameters from the settings; does not connect.
    void ConfigureConnection();
    // The summary statement and both grids anew; an error is shown in the
    // application's exception box and leaves the grids as they were.
    void RefreshFigures();
    // The picker's selected item: -1 when none is, also when the text in its
    // edit field is not the text of the item last chosen.
    int SelectedIndex() const;

    // Only the server address and the MySQL user, password and port are used.
    ConnectionSettings settings;
    int classId = 0;
    // The tables the grids show; each refresh replaces them.
    std::unique_ptr<TClientDataSet> countTable;
    std::unique_ptr<TClientDataSet> amountTable;
};

extern TDBSummary* DBSummary;
