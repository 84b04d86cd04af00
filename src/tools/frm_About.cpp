/*
 * Builds the about dialog: a fixed-size window whose read-only memo holds the trimmed UTF-8 text
 * of the "about.txt" resource.
 */
#include "tools/frm_About.h"

#include "gui/FormLayout.h"
#include "platform/Resources.h"

#include <QPlainTextEdit>

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("About App"));
    SetSingleFixedBorder(this, 335, 455);

    const QString aboutText = QString::fromUtf8(FindResourceData(QStringLiteral("about.txt"))).trimmed();
    Memo1 = new QPlainTextEdit(aboutText, this);
    Memo1->setGeometry(8, 8, 321, 441);
    Memo1->setReadOnly(true);
    Memo1->setFont(FormFont(13));
}
