#include "ProgramWindows.h"
#include "gui/Dialogs.h"
#include "gui/ElidingLabel.h"
#include "gui/StyleManager.h"
#include "operations/frm_WaitBox.h"
#include "support/LocalServer.h"
#include "support/TestSettings.h"
#include "tools/frm_SystemInformation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Where a text is, for the failure messages.
struct Place {
    QString style;
    const char* window;

    std::string Of(const QWidget* widget, const QString& text) const
    {
        return style.toStdString() + ", " + window + ", " + widget->metaObject()->className() + " \""
               + text.toStdString() + "\"";
    }
};

// True when all of `rect`, in `widget`'s coordinates, can be seen: inside
// every parent and under no opaque sibling.
bool WhollySeen(const QWidget* widget, const QRect& rect)
{
    return (QRegion(rect) - widget->visibleRegion()).isEmpty();
}

// A label draws its text, aligned as it says, inside its contents less its
// margin. An eliding label draws what it shows at its width; when that is cut,
// its tool tip holds the whole text.
void ExpectLabelFits(const QLabel* label, const Place& place)
{
    QString shown = label->text();
    if (const auto* eliding = qobject_cast<const ElidingLabel*>(label)) {
        shown = eliding->ShownText();
        const QString whole = label->text().trimmed();
        if (shown != whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << place.Of(label, shown);
            EXPECT_EQ(label->toolTip(), whole) << place.Of(label, shown);
        }
    }
    const int margin = label->margin();
    const QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const QRect text =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(), label->fontMetrics().size(0, shown), area);
    EXPECT_TRUE(area.contains(text) && WhollySeen(label, text))
        << place.Of(label, shown) << ": text " << text.width() << "x" << text.height() << " in " << area.width() << "x"
        << area.height();
}

// A button draws its icon, four pixels and its caption, centred in the
// contents rectangle that its style leaves inside its frame and padding.
void ExpectButtonFits(const QPushButton* button, const Place& place)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (!button->icon().isNull())
        needed =
            QSize(option.iconSize.width() + 4 + needed.width(), std::max(option.iconSize.height(), needed.height()));
    EXPECT_TRUE(needed.width() <= area.width() && needed.height() <= area.height()
                && WhollySeen(button, button->rect()))
        << place.Of(button, button->text()) << ": caption " << needed.width() << "x" << needed.height() << " in "
        << area.width() << "x" << area.height();
}

// An edit scrolls its text unless the text and the cursor fit between the
// two pixels it keeps free on either side inside its style's contents
// rectangle and its text margins.
void ExpectEditFits(const QLineEdit* edit, const Place& place)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QRect area = edit->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins())
                           .adjusted(2, 0, -2, 0);
    const int needed = edit->fontMetrics().horizontalAdvance(edit->displayText()) + 1;
    EXPECT_LE(needed, area.width()) << place.Of(edit, edit->displayText());
}

void ExpectApart(const std::vector<QWidget*>& texts, QWidget& window, const Place& place)
{
    const auto rectOf = [&window](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    const auto textOf = [](const QWidget* widget) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            return label->text();
        return static_cast<const QPushButton*>(widget)->text();
    };
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(rectOf(texts[i]).intersects(rectOf(texts[j])))
                << place.Of(texts[i], textOf(texts[i])) << " overlaps " << place.Of(texts[j], textOf(texts[j]));
}

std::vector<QLabel*> ValueLabels(TSystemInformation& window)
{
    return {window.OSVersion, window.mySQLVersion, window.mydumperVersion, window.dateTime,
            window.ssdFree,   window.ssdUsed,      window.ssdCapacity};
}

// The system information's values as the window reads them from the test
// server, read once.
const QStringList& ServerValues()
{
    static const QStringList values = [] {
        TestSettings::WriteLocalServer();
        TSystemInformation window(nullptr);
        window.LoadInformation();
        QStringList read;
        for (const QLabel* value : ValueLabels(window))
            read << value->text();
        return read;
    }();
    return values;
}

// Texts that the program puts into a window once it is made, as long as they
// come: the server's answers in the system information (which keeps them
// when it is shown unconnected), and the title of the wait box's
// longest-named worker.
void FillIn(QWidget& window)
{
    if (auto* information = qobject_cast<TSystemInformation*>(&window)) {
        const std::vector<QLabel*> labels = ValueLabels(*information);
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(ServerValues()[qsizetype(i)]);
    }
    if (auto* wait = qobject_cast<TForm2*>(&window))
        wait->SetMessage(QStringLiteral("Truncating database"));
}

void ExpectTextsFit(QWidget& window, const QString& style, const char* name)
{
    const Place place{style, name};
    FillIn(window);
    window.show();
    QApplication::processEvents();
    window.grab();   // paints every label at its final width

    std::vector<QWidget*> texts;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
            ExpectLabelFits(label, place);
            texts.push_back(label);
        }
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->isVisibleTo(&window)) {
            ExpectButtonFits(button, place);
            texts.push_back(button);
        }
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>())
        if (edit->isVisibleTo(&window))
            ExpectEditFits(edit, place);
    ExpectApart(texts, window, place);
    window.hide();
}

class TextFit : public ::testing::Test {
protected:
    void SetUp() override { LocalServer::RequireRunning(); }
    void TearDown() override { TStyleManager::SetStyle("Glossy"); }

    MessageBoxScript boxes;
};

// Every label, button and edit of every window, in every style, with the
// local server's settings in the edits and its answers in the labels.
TEST_F(TextFit, EveryTextFitsItsPlaceInEveryStyleAndWindow)
{
    for (const QString& value : ServerValues())
        ASSERT_FALSE(value == QStringLiteral("label") || value.trimmed().isEmpty()) << value.toStdString();
    ForEveryStyleAndWindow(ExpectTextsFit);
}

}   // namespace
