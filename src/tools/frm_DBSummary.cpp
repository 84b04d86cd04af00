/*
 * Implements the summary dialog. A combo box lists the classes read from acct_attrib after a
 * placeholder item 0, which stands for all classes. Every change builds one aggregate statement,
 * for all classes or for the chosen class, and runs it on FDQuery1. Its single row is copied into
 * two new two-column tables: the counts for the left grid and the amounts for the right. The
 * dialog owns the current tables in countTable and amountTable and replaces both on each refresh.
 */
#include "tools/frm_DBSummary.h"

#include "db/SqlQuote.h"
#include "gui/DataSetModel.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "platform/DataSet.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QLocale>
#include <QShowEvent>
#include <QTableView>

#include <span>

TDBSummary* DBSummary = nullptr;

namespace {

// A read-only grid at a fixed place, where a click selects one whole row.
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
    // The model is a child of the grid, so it is deleted with the grid. Its column keys are the
    // field names that FigureTable creates.
    auto* source = new DataSetModel(grid);
    source->setColumns({{QStringLiteral("Classification"), QStringLiteral("Classification"), classificationWidth},
                        {QStringLiteral("Total"), QStringLiteral("Total"), totalWidth, totalAlignment}});
    source->bindView(grid);
    return source;
}

// A figure of the report: the statement's column and the grid's label.
struct Figure {
    // The key is compared case-insensitively with the statement's column names, and the label
    // becomes the row's Classification.
    const char* key;
    const char* label;
};

// The statement's count of "reposessed" has no row here.
constexpr Figure CountFigures[] = {
    {"badar", "Badar"},
    {"bnreturned", "BN Returned"},
    {"brandnew", "Brand New"},
    {"cash", "Cash"},
    {"compservice", "Comp Service"},
    {"current", "Current"},
    {"employee", "Employee"},
    {"history", "History"},
    {"otherbranch", "Other Branch"},
    {"otherterminal", "Other Terminal"},
    {"pending", "Pending"},
    {"pendinghistory", "Pending History"},
    {"reposold", "Repo Sold"},
    {"secondhand", "Second Hand"},
    {"returned", "Returned"},
};

// The amount grid lists these figures with two decimals. Its rows follow the statement's column
// order rather than this list's, because FigureTable walks the columns; here both orders are the
// same.
constexpr Figure AmountFigures[] = {
    {"financed", "Financed"}, {"receivable", "Receivable"}, {"payment", "Payment"}, {"collection", "Collection"},
    {"overdue", "Overdue"},   {"DP", "Down Payment"},       {"Debit", "Debit"},     {"Rebate", "Rebate"},
};

// The statement's counts: alias and class id, in statement order.
struct CountColumn {
    const char* alias;
    int classId;
};

// Each count subquery counts every acct row with that class_id, whichever class is selected, and
// without the tactive condition that the other figures use.
constexpr CountColumn CountColumns[] = {
    {"badar", 18},       {"bnreturned", 97},    {"brandnew", 20},   {"cash", 15},
    {"compservice", 17}, {"current", 12},       {"employee", 19},   {"history", 14},
    {"otherbranch", 68}, {"otherterminal", 78}, {"pending", 16},    {"pendinghistory", 79},
    {"reposold", 96},    {"reposessed", 13},    {"secondhand", 21}, {"returned", 99},
};

// The statement's lookups: alias and transaction code id, in statement order.
struct LookupColumn {
    const char* alias;
    int codeId;
};

// Each lookup joins trx_code to acct_attrib on acct_class_id and yields the description for one
// trx_code id.
constexpr LookupColumn LookupColumns[] = {
    {"mapunresolved", 31003174},      {"maptradein", 31003204},    {"maphistory", 31003200},
    {"mapbnreturnedunits", 31003175}, {"mapcurrent", 31002086},    {"mapotherbranch", 31003205},
    {"maphistory2", 31003164},        {"mapreposessed", 31000008}, {"mapreposold", 31000013},
    {"mapcompanyservice", 31003170},  {"mapcash", 31003173},       {"mapreposold2", 31001911},
    {"mapbadar", 31001909},
};

QString Alias(const char* alias)
{
    // The aliases are ASCII literals, so reading them as Latin-1 leaves them unchanged.
    return QLatin1String(alias);
}

// The summary statement restricted to one class. db is the database name
// quoted as an identifier.
QStringList ClassFormLines(const QString& db, int classId)
{
    // The selected class restricts DP, Debit, Rebate and the inner rows. The counts and the
    // lookups keep their own ids.
    const QString id = QString::number(classId);
    // The outer select aggregates installmentData, which has one row per terminal_id. Without
    // GROUP BY the aggregates give a single row, so FigureTable yields one table row per figure.
    QStringList lines{
        "SELECT SUM(ar_due) AS financed,",    "SUM(balance) AS receivable,", "SUM(sum_trx_amt) AS payment,",
        "SUM(sum_collection) AS collection,", "SUM(overdue) AS overdue,",
    };
    for (const CountColumn& count : CountColumns)
        lines << "(SELECT COUNT(*) FROM " + db + ".acct WHERE class_id = " + QString::number(count.classId) + ") AS "
                     + Alias(count.alias) + ",";
    lines << "(SELECT SUM(ar_dp) FROM " + db + ".acct WHERE tactive = 1 AND class_id = " + id + ") AS DP,";
    for (const LookupColumn& lookup : LookupColumns) {
        lines << "(SELECT acctattrib.description FROM " + db + ".trx_code AS trx "
              << "INNER JOIN " + db + ".acct_attrib AS acctattrib ON trx.acct_class_id = acctattrib.id "
              << "WHERE trx.id = " + QString::number(lookup.codeId) + ") AS " + Alias(lookup.alias) + ",";
    }
    // The derived table groups the active accounts of the class by terminal_id. Per group it
    // computes ar_due times ar_term, the ledger balance up to now and the payments up to now. It
    // also computes the payments in the current calendar month, where the '%Y-%m' of trx_date
    // equals that of NOW(). The last amount is trx_amtdue minus (trx_amt + trx_rebate -
    // trx_interest).
    lines << "IFNULL((SELECT SUM(trx_debit) FROM " + db + ".trx_ledger "
          << "WHERE lnk_acct_code IN (SELECT `code` FROM " + db + ".acct WHERE class_id = " + id
                 + ") AND tactive = 1), 0) AS Debit,"
          << "IFNULL((SELECT SUM(ar_rebate) FROM " + db + ".acct "
          << "WHERE tactive = 1 AND class_id = " + id + "), 0) AS Rebate "
          << "FROM ("
          << "SELECT id, `code`, description, SUM(ar_due * ar_term) AS ar_due, terminal_id,"
          << "SUM(IFNULL((SELECT SUM(trx_debit - trx_credit) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1), 0)) AS balance,"
          << "SUM(IFNULL((SELECT SUM(trx_amt) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1), 0)) AS sum_trx_amt,"
          << "SUM(IFNULL((SELECT SUM(trx_amt) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND DATE_FORMAT(t2.trx_date, '%Y-%m') = DATE_FORMAT(NOW(), '%Y-%m') "
             "AND t2.tactive = 1), 0)) AS sum_collection,"
          << "SUM(IFNULL((SELECT SUM(trx_amtdue - (trx_amt + trx_rebate - trx_interest)) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1), 0)) AS overdue,"
          << "IFNULL((SELECT description FROM " + db
                 + ".acct_attrib t2 WHERE t2.id = t1.terminal_id LIMIT 1), '') AS terminal,"
          << "IFNULL((SELECT COUNT(id) FROM " + db
                 + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND t2.tactive = 1 AND t2.ar_invdate <= NOW()), "
                   "0) AS cnt_id,"
          << "IFNULL((SELECT COUNT(id) FROM " + db + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND "
          << "(SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t2.condition_id LIMIT 1) = 'NEW MOTORCYCLE' AND t2.tactive = 1 AND "
          << "DATE_FORMAT(t2.ar_invdate, '%Y-%m') = DATE_FORMAT(NOW(), '%Y-%m')), 0) AS cnt_bn,"
          << "SUM(IFNULL((SELECT SUM(trx_debit) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND "
          << "(SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t1.condition_id LIMIT 1) = 'NEW MOTORCYCLE' AND "
          << "DATE_FORMAT(t2.trx_date, '%Y-%m') = DATE_FORMAT(NOW(), '%Y-%m') AND t2.tactive = 1), 0)) AS balance_bn,"
          << "IFNULL((SELECT COUNT(id) FROM " + db + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND "
          << "(SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t2.condition_id LIMIT 1) = 'OLD MOTORCYCLE' AND t2.tactive = 1 AND "
          << "DATE_FORMAT(t2.ar_invdate, '%Y-%m') = DATE_FORMAT(NOW(), '%Y-%m')), 0) AS cnt_sh,"
          << "SUM(IFNULL((SELECT SUM(trx_debit) FROM " + db + ".trx_ledger t2 "
          << "WHERE t2.lnk_acct_code = t1.code AND "
          << "(SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t1.condition_id LIMIT 1) = 'OLD MOTORCYCLE' AND "
          << "DATE_FORMAT(t2.trx_date, '%Y-%m') = DATE_FORMAT(NOW(), '%Y-%m') AND t2.tactive = 1), 0)) AS balance_sh,"
          << "encode_date, update_date,"
          << "IFNULL((SELECT CONCAT(lname, '', '', fname) FROM " + db
                 + ".user t2 WHERE t2.id = t1.encode_id), '') AS encodedby,"
          << "IFNULL((SELECT CONCAT(lname, '', '', fname) FROM " + db
                 + ".user t2 WHERE t2.id = t1.update_id), '') AS updatedby "
          << "FROM " + db + ".acct t1 "
          << "WHERE tactive = 1 AND class_id = " + id + " "
          << "GROUP BY terminal_id "
          << "ORDER BY description) AS installmentData";
    return lines;
}

// The summary statement over all classes. db is the database name quoted as
// an identifier.
QStringList AllClassesFormLines(const QString& db)
{
    // This is indentation only, and the whitespace does not change the statement.
    const QString in = QStringLiteral("       ");
    QStringList lines{
        "SELECT SUM(ar_due) AS financed,",   in + "SUM(balance) AS receivable,",
        in + "SUM(sum_trx_amt) AS payment,", in + "SUM(sum_collection) AS collection,",
        in + "SUM(overdue) AS overdue,",
    };
    for (const CountColumn& count : CountColumns)
        lines << in + "(SELECT COUNT(*) FROM " + db + ".acct WHERE class_id = " + QString::number(count.classId)
                     + ") AS " + Alias(count.alias) + ",";
    // Unlike in ClassFormLines, DP, Rebate and the inner rows here cover all active accounts, and
    // Debit covers the ledger lines of every acct code.
    lines << in + "(SELECT SUM(ar_dp) FROM " + db + ".acct WHERE tactive = 1) AS DP,";
    for (const LookupColumn& lookup : LookupColumns) {
        lines << in + "(SELECT acctattrib.description FROM " + db + ".trx_code AS trx"
              << in + "  INNER JOIN " + db + ".acct_attrib AS acctattrib ON trx.acct_class_id = acctattrib.id"
              << in + "  WHERE trx.id = " + QString::number(lookup.codeId) + ") AS " + Alias(lookup.alias) + ",";
    }
    lines << in + "IFNULL((SELECT SUM(trx_debit) FROM " + db + ".trx_ledger WHERE lnk_acct_code IN (SELECT `code` FROM "
                 + db + ".acct) AND tactive = 1),0) AS Debit,"
          << in + "IFNULL((SELECT SUM(ar_rebate) FROM " + db + ".acct WHERE tactive = 1),0) AS Rebate"
          << "FROM"
          << "("
          << "    SELECT id, CODE, description, SUM(ar_due * ar_term) AS ar_due, terminal_id,"
          << "           SUM(IFNULL((SELECT SUM(trx_debit - trx_credit) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1),0)) "
                   "AS balance,"
          << "           SUM(IFNULL((SELECT SUM(trx_amt) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1),0)) "
                   "AS sum_trx_amt,"
          << "           SUM(IFNULL((SELECT SUM(trx_amt) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND DATE_FORMAT(t2.trx_date,'%Y-%m') = "
                   "DATE_FORMAT(NOW(),'%Y-%m') AND t2.tactive = 1),0)) AS sum_collection,"
          << "           SUM(IFNULL((SELECT SUM(trx_amtdue - (trx_amt + trx_rebate - trx_interest)) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND t2.trx_date <= NOW() AND t2.tactive = 1),0)) "
                   "AS overdue,"
          << "           IFNULL((SELECT description FROM " + db
                 + ".acct_attrib t2 WHERE t2.id = t1.terminal_id LIMIT 1),'') AS terminal,"
          << "           IFNULL((SELECT COUNT(id) FROM " + db
                 + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND t2.tactive = 1 AND t2.ar_invdate <= NOW()),0) "
                   "AS cnt_id,"
          << "           IFNULL((SELECT COUNT(id) FROM " + db
                 + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND (SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t2.condition_id LIMIT 1) = 'NEW MOTORCYCLE' AND t2.tactive = 1 AND "
                   "DATE_FORMAT(t2.ar_invdate,'%Y-%m') = DATE_FORMAT(NOW(),'%Y-%m')),0) AS cnt_bn,"
          << "           SUM(IFNULL((SELECT SUM(trx_debit) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND (SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t1.condition_id LIMIT 1) = 'NEW MOTORCYCLE' AND "
                   "DATE_FORMAT(t2.trx_date,'%Y-%m') = DATE_FORMAT(NOW(),'%Y-%m') AND t2.tactive = 1),0)) AS "
                   "balance_bn,"
          << "           IFNULL((SELECT COUNT(id) FROM " + db
                 + ".acct t2 WHERE t2.terminal_id = t1.terminal_id AND (SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t2.condition_id LIMIT 1) = 'OLD MOTORCYCLE' AND t2.tactive = 1 AND "
                   "DATE_FORMAT(t2.ar_invdate,'%Y-%m') = DATE_FORMAT(NOW(),'%Y-%m')),0) AS cnt_sh,"
          << "           SUM(IFNULL((SELECT SUM(trx_debit) FROM " + db
                 + ".trx_ledger t2 WHERE t2.lnk_acct_code = t1.code AND (SELECT description FROM " + db
                 + ".acct_attrib t3 WHERE t3.id = t1.condition_id LIMIT 1) = 'OLD MOTORCYCLE' AND "
                   "DATE_FORMAT(t2.trx_date,'%Y-%m') = DATE_FORMAT(NOW(),'%Y-%m') AND t2.tactive = 1),0)) AS "
                   "balance_sh,"
          << "           encode_date, update_date,"
          << "           IFNULL((SELECT CONCAT(lname, '', '', fname) FROM " + db
                 + ".user t2 WHERE t2.id = t1.encode_id),'') AS encodedby,"
          << "           IFNULL((SELECT CONCAT(lname, '', '', fname) FROM " + db
                 + ".user t2 WHERE t2.id = t1.update_id),'') AS updatedby"
          << "    FROM " + db + ".acct t1"
          << "    WHERE tactive = 1"
          << "    GROUP BY terminal_id"
          << "    ORDER BY description"
          << ") AS installmentData";
    return lines;
}

// A figure as the grids show it: digits grouped and the decimal separator
// of the user's locale ("#,##0" or "#,##0.00").
QString FormatFigure(double value, int decimals)
{
    // A default QLocale follows the application's default locale. Group separators are forced on,
    // so 1234567.5 with two decimals reads "1,234,567.50" in an English locale.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// A new table of the figures of `query` whose columns are in `figures`, in
// the order of the statement's columns; null reads as 0.
std::unique_ptr<TClientDataSet> FigureTable(TFDQuery& query, std::span<const Figure> figures, int decimals)
{
    // Every row and column of the query is visited, starting from the first row. Each column whose
    // name matches a figure appends one table row, so a figure whose column is missing gets no
    // row.
    query.First();
    auto table = std::make_unique<TClientDataSet>();
    // The totals are stored as formatted text, so the grid shows them exactly as FormatFigure made
    // them.
    table->FieldDefs.Add(QStringLiteral("Classification"), ftString, 50);
    table->FieldDefs.Add(QStringLiteral("Total"), ftString, 255);
    table->CreateDataSet();
    for (; !query.Eof(); query.Next()) {
        for (int column = 0; column < query.FieldCount(); ++column) {
            TField& field = query.Fields(column);
            for (const Figure& figure : figures) {
                if (field.FieldName().compare(QLatin1String(figure.key), Qt::CaseInsensitive) != 0)
                    continue;
                table->Append();
                table->FieldByName(QStringLiteral("Classification")).SetAsString(QLatin1String(figure.label));
                table->FieldByName(QStringLiteral("Total")).SetAsString(FormatFigure(field.AsFloat(), decimals));
                table->Post();
            }
        }
    }
    // Leaves the table on its first row for the grid.
    table->First();
    return table;
}

}   // namespace

TDBSummary::TDBSummary(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("DBSummary"));
    SetSingleFixedBorder(this, 527, 341);
    setFont(FormFont(12));
    // The settings are read and the connection configured once, here; showing the dialog again
    // does not reread them.
    BuildLayout();
    ReadSettings();
    ConfigureConnection();
}

TDBSummary::~TDBSummary() = default;

void TDBSummary::BuildLayout()
{
    DBGrid2 = ReportGrid(this, {8, 8, 233, 325});
    ComboBox1 = new QComboBox(this);
    // The box is editable with NoInsert, so typed text never becomes an item. SelectedIndex maps
    // whatever is typed back to an item or to -1.
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(246, 8, 273, 23);
    DBGrid1 = ReportGrid(this, {246, 32, 274, 185});
    GroupBox1 = new QGroupBox(QStringLiteral("GroupBox1"), this);
    GroupBox1->setGeometry(246, 223, 273, 110);

    FDQuery1.Connection = &FDConnection1;
    FDQuery2.Connection = &FDConnection1;
    // The left grid shows the counts with centred totals, and the right grid shows the amounts
    // aligned left.
    DataSource2 = BindReportColumns(DBGrid2, 129, 67, Qt::AlignCenter);
    DataSource1 = BindReportColumns(DBGrid1, 132, 101, Qt::AlignLeft | Qt::AlignVCenter);

    // Choosing an item and typing into the edit field are both changes.
    connect(ComboBox1, &QComboBox::activated, this, &TDBSummary::ComboBox1Change);
    // textEdited is sent only when the user types, not when code sets the text, so LoadClassList's
    // clearing does not start a refresh.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, &TDBSummary::ComboBox1Change);
}

void TDBSummary::ReadSettings()
{
    ReadConnectionSettings(settings, SettingsScope::Connection);
}

void TDBSummary::ConfigureConnection()
{
    ::ConfigureConnection(FDConnection1, settings);
}

void TDBSummary::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows caused by the program reload the list and the figures.
    if (!event->spontaneous())
        FormShow();
}

void TDBSummary::FormShow()
{
    // The list comes first and ends on item 0, so the first refresh covers all classes. If the
    // list fails, the index stays -1 and the refresh runs for the stored classId.
    LoadClassList();
    RefreshFigures();
}

void TDBSummary::ComboBox1Change()
{
    const int selected = SelectedIndex();
    // Only real classes update classId; item 0, or text that matches no item (-1), keeps the
    // previous value. RunSummaryQuery then takes all classes for 0 but the kept classId for -1. So
    // typing text that matches nothing after picking a class refreshes that class's figures again.
    if (selected > 0)
        classId = ComboBox1->itemData(selected).toInt();
    RefreshFigures();
}

void TDBSummary::RefreshFigures()
{
    // An error in any step is shown, and any table not yet replaced stays in its grid.
    try {
        RunSummaryQuery();
        ShowClassCounts();
        ShowAmounts();
    } catch (const Exception& error) {
        ShowApplicationException(error.Message());
    }
}

int TDBSummary::SelectedIndex() const
{
    const int current = ComboBox1->currentIndex();
    const QString text = ComboBox1->currentText();
    // The current index counts only while its text still equals the edit text. Otherwise the
    // result is the exact, case-sensitive match of the typed text, or -1.
    if (current >= 0 && ComboBox1->itemText(current) == text)
        return current;
    return ComboBox1->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TDBSummary::LoadClassList()
{
    ComboBox1->clear();
    ComboBox1->clearEditText();
    ComboBox1->addItem(QStringLiteral("Select Class"));
    // Adding the first item to an empty box would select it. Setting -1 leaves the placeholder
    // unselected until the list has loaded.
    ComboBox1->setCurrentIndex(-1);
    FDQuery2.Close();
    FDQuery2.SQL.SetText("SELECT id, description FROM " + QuoteIdentifier(dbName) + ".acct_attrib WHERE type_id = 2");
    try {
        FDQuery2.Open();
        for (FDQuery2.First(); !FDQuery2.Eof(); FDQuery2.Next())
            ComboBox1->addItem(FDQuery2.FieldByName("description").AsString(), FDQuery2.FieldByName("id").AsInteger());
        ComboBox1->setCurrentIndex(0);
    } catch (const Exception& error) {
        // On failure only the placeholder is listed and the index stays -1.
        ShowMessage("Error executing query: " + error.Message());
    }
}

void TDBSummary::RunSummaryQuery()
{
    const QString db = QuoteIdentifier(dbName);
    const QStringList lines = SelectedIndex() == 0 ? AllClassesFormLines(db) : ClassFormLines(db, classId);
    // The lines are joined with line breaks, which separate tokens where a line ends without a
    // space, such as "AS Rebate" before "FROM".
    FDQuery1.SQL.SetText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    FDQuery1.Open();
}

void TDBSummary::ShowClassCounts()
{
    std::unique_ptr<TClientDataSet> table = FigureTable(FDQuery1, CountFigures, 0);
    // The model is switched to the new table before the assignment frees the old one, so it never
    // refers to a deleted table.
    DataSource2->setDataSet(table.get());
    countTable = std::move(table);
}

void TDBSummary::ShowAmounts()
{
    // The same order as for the counts applies: the model gets the new table before the old one is
    // freed.
    std::unique_ptr<TClientDataSet> table = FigureTable(FDQuery1, AmountFigures, 2);
    DataSource1->setDataSet(table.get());
    amountTable = std::move(table);
}
