#include "tools/AppThemes.h"

#include "gui/FormLayout.h"
#include "gui/StyleManager.h"

#include <QComboBox>

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* Owner) : QDialog(Owner)
{
    setWindowTitle(QStringLiteral("Select Themes"));
    SetSingleFixedBorder(this, 294, 73);
    setFont(FormFont(12));

    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(24, 24, 249, 23);

    FormCreate();
}

void TForm3::FormCreate()
{
    const QStringList names = TStyleManager::StyleNames();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(names.indexOf(TStyleManager::ActiveStyle()));
}
