#pragma once

#include "common/ConnectionSettings.h"

#include <QDialog>

class DataSetModel;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableView;
class TClientDataSet;

// The batch-restore window: a grid of backup archives (one BatchGridRow
// each) that are restored one after the other.
class TBatchRestore : public QDialog {
    Q_OBJECT
public:
    explicit TBatchRestore(QWidget* Owner);

    QMenuBar* MainMenu1;
    QMenu* Menu1;
    QAction* BatchFiles1;
    QAction* BatchFileszip1;
    QAction* Exit1;
    QTableView* DBGrid1;
    QFrame* Panel1;
    QLabel* Label1;
    QPushButton* btnRestore;
    QPushButton* btnClear;
    QFrame* Panel2;
    QLabel* Label3;
    QFrame* Panel3;
    QLabel* Label4;
    QFrame* Panel4;
    QLabel* Label5;
    QMenu* PopupMenu1;
    QAction* removeBck1;
    TClientDataSet* ClientDataSet1;
    DataSetModel* DataSource1;

private:
    void ReadSettings();
    void BuildMenus();
    void BuildClientArea(QWidget* client);
    void CreateBatchTable();

    // Only the server address, the MySQL user and password and the SSH user
    // and password are used; the ports are read and ignored.
    ConnectionSettings settings;
};

extern TBatchRestore* BatchRestore;
