#include "app/frm_Main.h"
#include "common/ConnectionSettings.h"
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "platform/Registry.h"
#include "support/TestSettings.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_Compress.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QByteArray StoreBytes()
{
    QFile file(TRegistry::StorePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString SavedTheme()
{
    TRegistry registry(KEY_READ);
    return registry.OpenKeyReadOnly(SettingsKey) ? registry.ReadString("defaultThemes") : QString();
}

// Settings that leave the main window unconnected at once (nothing listens on
// that loopback address), with `saved` as the style of the next start.
void WriteSettings(const QString& saved)
{
    TestSettings::Values values = TestSettings::LocalServer();
    values.server = QStringLiteral("127.0.0.2");
    values.defaultThemes = saved;
    TestSettings::Write(values);
}

class ThemeChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSettings::Remove();
        WriteSettings("Glossy");
        TStyleManager::SetStyle("Glossy");
    }

    void TearDown() override { TStyleManager::SetStyle("Glossy"); }

    // Picks `name` from the open list with the mouse, as a user does.
    static void ChooseFromList(TForm3& chooser, const QString& name)
    {
        QComboBox* box = chooser.ComboBox1;
        box->showPopup();
        QAbstractItemView* list = box->view();
        const QModelIndex item = list->model()->index(box->findText(name), 0);
        ASSERT_TRUE(item.isValid()) << name.toStdString();
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    }

    // Types `text` into the box's edit and presses Enter.
    static void TypeAndEnter(TForm3& chooser, const QString& text)
    {
        QLineEdit* edit = chooser.ComboBox1->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    MessageBoxScript boxes;
};

TEST_F(ThemeChooser, OpensWithTheActiveStyleSelectedAndChangesNothing)
{
    TStyleManager::SetStyle("Cyan Night");
    const QByteArray store = StoreBytes();
    const QPalette palette = QApplication::palette();

    TForm3 chooser(nullptr);
    chooser.show();
    QApplication::processEvents();

    EXPECT_EQ(chooser.windowTitle(), "Select Themes");
    QStringList items;
    for (int i = 0; i < chooser.ComboBox1->count(); ++i)
        items << chooser.ComboBox1->itemText(i);
    EXPECT_EQ(items, TStyleManager::StyleNames());
    EXPECT_EQ(chooser.ComboBox1->currentText(), "Cyan Night");
    EXPECT_TRUE(chooser.ComboBox1->isEditable());
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Cyan Night");
    EXPECT_EQ(QApplication::palette(), palette);
    EXPECT_EQ(StoreBytes(), store);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ThemeChooser, ChoiceIsAppliedToOpenWindowsSavedAndUsedAtTheNextStart)
{
    TForm4 about(nullptr);
    about.show();
    TForm3 chooser(nullptr);
    chooser.show();
    QApplication::processEvents();
    const QColor glossyWindow = about.palette().color(QPalette::Window);

    ChooseFromList(chooser, "Windows10 Blue");

    EXPECT_EQ(TStyleManager::ActiveStyle(), "Windows10 Blue");
    EXPECT_NE(about.palette().color(QPalette::Window), glossyWindow);
    EXPECT_EQ(about.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(SavedTheme(), "Windows10 Blue");
    EXPECT_EQ(boxes.Count(), 0);

    // The next start: the entry point tries "Glossy", the main window applies
    // the saved style.
    TStyleManager::SetStyle("Glossy");
    TForm1 next(nullptr);
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Windows10 Blue");
}

TEST_F(ThemeChooser, TypedNamesAreAppliedWhenTypingEnds)
{
    TForm3 chooser(nullptr);
    chooser.show();
    chooser.ComboBox1->setFocus();
    QApplication::processEvents();

    // No letter on the way is tried: "Windows" (a style of its own) is not
    // applied or saved on the way to "windows10 dark".
    chooser.ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(chooser.ComboBox1->lineEdit(), "windows10 dark");
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    EXPECT_EQ(SavedTheme(), "Glossy");
    QTest::keyClick(chooser.ComboBox1->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Windows10 Dark");
    EXPECT_EQ(SavedTheme().toLower(), "windows10 dark");

    // Choosing the active style again writes it again.
    WriteSettings("Luna");
    TypeAndEnter(chooser, "Windows10 Dark");
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Windows10 Dark");
    EXPECT_EQ(SavedTheme(), "Windows10 Dark");
    EXPECT_EQ(boxes.Count(), 0);
}

// The handler runs inside the edit's key and focus handling: the not-found
// error is shown in the exception box there and never leaves it.
TEST_F(ThemeChooser, UnknownTypedNameIsShownAsAnErrorAndSavesNothing)
{
    const struct {
        QString name;
        std::function<void(TForm3&)> endTyping;
    } cases[] = {
        {"Enter", [](TForm3& chooser) { QTest::keyClick(chooser.ComboBox1->lineEdit(), Qt::Key_Return); }},
        {"focus moved away", [](TForm3& chooser) { chooser.findChild<QPushButton*>("elsewhere")->setFocus(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        boxes.Clear();
        TForm3 chooser(nullptr);
        (new QPushButton(&chooser))->setObjectName("elsewhere");
        chooser.show();
        QApplication::setActiveWindow(&chooser);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
        chooser.ComboBox1->setFocus();
        const QByteArray store = StoreBytes();

        chooser.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(chooser.ComboBox1->lineEdit(), "Nowhere");
        EXPECT_NO_THROW(c.endTyping(chooser));

        EXPECT_EQ(boxes.Texts(), QStringList{"Style 'Nowhere' not found"});
        for (const MessageBoxRecord& box : boxes.Records())
            EXPECT_EQ(box.kind, MessageBoxRecord::Kind::Exception);
        EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
        EXPECT_EQ(StoreBytes(), store);
    }
}

// Destroyed while shown, the chooser loses the focus of its edit on the way:
// a name typed but not finished is neither tried nor saved.
TEST_F(ThemeChooser, ChooserDestroyedWhileTypingAppliesNothing)
{
    auto chooser = std::make_unique<TForm3>(nullptr);
    chooser->show();
    QApplication::setActiveWindow(chooser.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
    chooser->ComboBox1->setFocus();
    const QByteArray store = StoreBytes();
    chooser->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(chooser->ComboBox1->lineEdit(), "Luna");

    chooser.reset();

    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    EXPECT_EQ(StoreBytes(), store);
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ThemeChooser, MissingKeyIsCreatedHoldingOnlyTheTheme)
{
    TestSettings::Remove();
    TForm3 chooser(nullptr);
    chooser.show();
    QApplication::processEvents();

    ChooseFromList(chooser, "Luna");

    TRegistry registry(KEY_READ);
    ASSERT_TRUE(registry.OpenKeyReadOnly(SettingsKey));
    EXPECT_EQ(registry.GetValueNames(), QStringList{"defaultThemes"});
    EXPECT_EQ(registry.ReadString("defaultThemes"), "Luna");
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(ThemeChooser, UnwritableKeyKeepsTheStyleForThisRunAndSaysSo)
{
    TForm3 chooser(nullptr);
    chooser.show();
    QApplication::processEvents();
    // A store that is not valid JSON is never overwritten.
    {
        QFile file(TRegistry::StorePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not json");
    }

    ChooseFromList(chooser, "Obsidian");

    EXPECT_EQ(TStyleManager::ActiveStyle(), "Obsidian");
    EXPECT_EQ(boxes.Texts(), QStringList{"Failed to open registry key for writing."});
    EXPECT_EQ(StoreBytes(), "not json");
}

TEST(AboutBox, ShowsTheAboutTextReadOnlyWithItsOwnerBlock)
{
    TForm4 about(nullptr);
    EXPECT_EQ(about.windowTitle(), "About App");
    EXPECT_EQ(about.size(), QSize(335, 455));
    EXPECT_TRUE(about.Memo1->isReadOnly());
    const QStringList lines = about.Memo1->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), "Quorvane");
    // The owner block: a blank line, then a name and a role.
    EXPECT_EQ(lines.mid(lines.size() - 3), QStringList({"", "Vexo Department", "Database administration and support"}));
}

TEST(SpareForm, IsAnEmptyWindow)
{
    TForm5 spare(nullptr);
    EXPECT_EQ(spare.windowTitle(), "Form5");
    EXPECT_EQ(spare.size(), QSize(483, 233));
    EXPECT_TRUE(spare.findChildren<QWidget*>().isEmpty());
}

}   // namespace
