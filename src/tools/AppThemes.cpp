#include "tools/AppThemes.h"

#include "common/ConnectionSettings.h"
#include "gui/FormLayout.h"
#include "gui/StyleManager.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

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
    ComboBox1->setEditText(QStringLiteral("ComboBox1"));

    FormCreate();

    // A name chosen from the list (or matched by Enter) is applied at once; a
    // typed one when the typing is done (Enter, or leaving the box), so the
    // letters on the way to a name are neither tried nor saved.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this] { nameTyped = true; });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (nameTyped)
            ComboBox1Change();
    });
}

// ~QDialog hides a chooser that is still shown; its edit then loses the focus
// and reports the end of typing when this window's own part is already gone.
// A window being destroyed applies nothing: its box no longer reaches it.
TForm3::~TForm3()
{
    ComboBox1->disconnect(this);
    ComboBox1->lineEdit()->disconnect(this);
}

void TForm3::FormCreate()
{
    const QStringList names = TStyleManager::StyleNames();
    ComboBox1->addItems(names);
    // Selecting raises no change: opening the chooser applies and saves nothing.
    ComboBox1->setCurrentIndex(names.indexOf(TStyleManager::ActiveStyle()));
}

void TForm3::ComboBox1Change()
{
    const QString name = ComboBox1->currentText();
    nameTyped = false;
    // Called from the box's signals, which an exception must not unwind: a
    // name that is not a style is shown in the exception box here.
    if (!TStyleManager::TrySetStyle(name))
        return;
    for (int i = 0; i < QApplication::topLevelWidgets().size(); ++i)
        QApplication::topLevelWidgets().at(i)->repaint();
    WriteDefaultTheme(name);
}
