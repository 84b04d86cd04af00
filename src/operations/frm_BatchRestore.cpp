#include "operations/frm_BatchRestore.h"

#include "gui/DataSetModel.h"
#include "gui/FormLayout.h"
#include "platform/DataSet.h"

#include <QAction>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TBatchRestore* BatchRestore = nullptr;

namespace {

const QColor clLightgreen(144, 238, 144);
const QColor clGold(255, 215, 0);
const QColor clTomato(255, 99, 71);
const QColor clDarkslategray(47, 79, 79);

QFrame* LegendSquare(QWidget* parent, const QColor& colour, int left)
{
    auto* square = new QFrame(parent);
    square->setGeometry(left, 9, 10, 10);
    SetPanelColour(square, colour);
    return square;
}

QLabel* LegendText(QWidget* parent, const QString& text, int left)
{
    QLabel* label = PlaceLabel(parent, text, left, 4);
    label->setFont(FormFont(13));
    SetCaption(label, text);
    return label;
}

QPushButton* PlaceButton(QWidget* parent, const QString& caption, int left)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(left, 300, 153, 25);
    return button;
}

}   // namespace

TBatchRestore::TBatchRestore(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("BatchRestore"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(FormFont(12));

    // The client area is 655 x 354 below the menu bar; the layout keeps the
    // window fixed at that size plus the bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    BuildMenus();
    layout->setMenuBar(MainMenu1);
    auto* client = new QWidget(this);
    client->setFixedSize(655, 354);
    layout->addWidget(client);
    BuildClientArea(client);

    ReadSettings();
    CreateBatchTable();
}

void TBatchRestore::BuildMenus()
{
    MainMenu1 = new QMenuBar(this);
    Menu1 = MainMenu1->addMenu(QStringLiteral("Menu"));
    BatchFiles1 =
        Menu1->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Batch Files (Multiple)"));
    BatchFileszip1 =
        Menu1->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Batch Files (*.zip)"));
    Exit1 = Menu1->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Exit"));

    PopupMenu1 = new QMenu(this);
    removeBck1 = PopupMenu1->addAction(QStringLiteral("Exlude Backup"));
}

void TBatchRestore::BuildClientArea(QWidget* client)
{
    DBGrid1 = new QTableView(client);
    DBGrid1->setGeometry(8, 25, 639, 273);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at)); });

    Panel1 = new QFrame(client);
    Panel1->setGeometry(0, 354 - 23, 655, 23);
    SetPanelColour(Panel1, clDarkslategray);
    Label1 = PlaceLabel(Panel1, QStringLiteral("Status"), 8, 4);
    SetFontColour(Label1, Qt::white);

    btnRestore = PlaceButton(client, QStringLiteral("Restore Multiple backup"), 494);
    btnClear = PlaceButton(client, QStringLiteral("Clear Backup Selection"), 8);

    Panel2 = LegendSquare(client, clLightgreen, 421);
    Label3 = LegendText(client, QStringLiteral("Restored"), 438);
    Panel3 = LegendSquare(client, clTomato, 498);
    Label4 = LegendText(client, QStringLiteral("Corrupted"), 513);
    Panel4 = LegendSquare(client, clGold, 582);
    Label5 = LegendText(client, QStringLiteral("Invalid"), 597);
}

void TBatchRestore::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

void TBatchRestore::CreateBatchTable()
{
    ClientDataSet1 = new TClientDataSet(this);
    ClientDataSet1->FieldDefs.Add(QStringLiteral("bckLocation"), ftString, 255);
    ClientDataSet1->FieldDefs.Add(QStringLiteral("databaseName"), ftString, 255);
    ClientDataSet1->FieldDefs.Add(QStringLiteral("dateCreated"), ftString, 20);
    ClientDataSet1->FieldDefs.Add(QStringLiteral("bckStatus"), ftString, 100);
    ClientDataSet1->FieldDefs.Add(QStringLiteral("bckProgress"), ftInteger);
    ClientDataSet1->CreateDataSet();

    DataSource1 = new DataSetModel(this);
    DataSource1->setDataSet(ClientDataSet1);
    DataSource1->setColumns({
        {QStringLiteral("databaseName"), QStringLiteral("Database Name"), 267},
        {QStringLiteral("dateCreated"), QStringLiteral("Date Created"), 126},
        {QStringLiteral("bckStatus"), QStringLiteral("Status"), 97},
        {QStringLiteral("bckProgress"), QStringLiteral(" Progress %"), 110, Qt::AlignCenter},
    });
    DataSource1->bindView(DBGrid1);
}
