/*
 * Constructs the empty Form5 window as a top-level dialog of 483 by 233.
 */
#include "tools/frm_Compress.h"

#include "gui/FormLayout.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* Owner) : QDialog(Owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("Form5"));
    resize(483, 233);
    setFont(FormFont(12));
}
