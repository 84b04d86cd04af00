#include "tools/frm_About.h"

#include "gui/FormLayout.h"

#include <QPlainTextEdit>

TForm4* Form4 = nullptr;

namespace {

const char* const AboutText = R"(Quorvane

Looks after the MariaDB/MySQL databases of the ZorvLoans lending product and the ZorvPOS point-of-sale product on one database server.

With it you can:
- list the ZorvLoans databases with their branch and the date of their newest ledger entry (green when at most three days old, red otherwise), and the ZorvPOS databases;
- create a backup of a database on the server and copy the archive to this PC;
- restore a database from a backup archive, one at a time or in batches (chosen archives, or a .zip of archives);
- drop ZorvLoans databases;
- see when each database was last restored, dropped or truncated;
- view the financial summary of a ZorvLoans database;
- see the server's clock and set its time zone and clock from this PC;
- see information about the server;
- choose a visual theme;
- check for, download and install a newer version.

The connection settings are kept for the current user and changed under Menu > Settings.

Vexo Department
Database administration and support)";

}   // namespace

TForm4::TForm4(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("About App"));
    SetSingleFixedBorder(this, 335, 455);

    Memo1 = new QPlainTextEdit(QString::fromUtf8(AboutText), this);
    Memo1->setGeometry(8, 8, 321, 441);
    Memo1->setReadOnly(true);
    Memo1->setFont(FormFont(13));
}
