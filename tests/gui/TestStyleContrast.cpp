#include "app/LoanDatabaseList.h"
#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "gui/TextContrast.h"
#include "operations/frm_BatchRestore.h"
#include "operations/frm_WaitBox.h"
#include "support/TestSettings.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_Compress.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"
#include "tools/frm_Update.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Every window of the program, made as start-up makes it. The main window
// gets a loopback address on which nothing listens, so it opens unconnected
// at once and never reaches for the first-run address.
const std::pair<const char*, WindowFactory> Windows[] = {
    {"TForm1", [] { return std::make_unique<TForm1>(nullptr); }},
    {"TForm2", [] { return std::make_unique<TForm2>(nullptr); }},
    {"TSettings", [] { return std::make_unique<TSettings>(nullptr); }},
    {"TBatchRestore", [] { return std::make_unique<TBatchRestore>(nullptr); }},
    {"TForm3", [] { return std::make_unique<TForm3>(nullptr); }},
    {"TSystemInformation", [] { return std::make_unique<TSystemInformation>(nullptr); }},
    {"TDBSummary", [] { return std::make_unique<TDBSummary>(nullptr); }},
    {"TDBHistory", [] { return std::make_unique<TDBHistory>(nullptr); }},
    {"TForm4", [] { return std::make_unique<TForm4>(nullptr); }},
    {"TForm5", [] { return std::make_unique<TForm5>(nullptr); }},
    {"TForm6", [] { return std::make_unique<TForm6>(nullptr); }},
};

// The colour that covers most of `area` of `image`: a label's background,
// as painted, whatever painted it (palette, style sheet, a panel behind it).
QColor PaintedBackground(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor::fromRgb(most);
}

// Shows the window, paints it and checks that the text of every label shown
// stands out from what is painted behind it.
void ExpectLegibleLabels(QWidget& window, const QString& style, const char* name)
{
    window.show();
    QApplication::processEvents();
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = painted.devicePixelRatio();
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        const QColor text =
            label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, label->foregroundRole());
        const QRect area(label->mapTo(&window, QPoint(0, 0)) * scale, label->size() * scale);
        const QColor background = PaintedBackground(painted, area);
        EXPECT_GE(ContrastRatio(text, background), LegibleContrast)
            << style.toStdString() << ", " << name << ", label \"" << label->text().toStdString() << "\": text "
            << text.name().toStdString() << " on " << background.name().toStdString();
    }
    window.hide();
}

class StyleContrast : public ::testing::Test {
protected:
    // The main window applies the saved style when it is made.
    static void SaveStyle(const QString& style)
    {
        TestSettings::Values values = TestSettings::LocalServer();
        values.server = QStringLiteral("127.0.0.2");
        values.defaultThemes = style;
        TestSettings::Write(values);
    }

    void TearDown() override { TStyleManager::SetStyle("Glossy"); }

    MessageBoxScript boxes;
};

// For every style, every window: made while the style is active (as at
// start-up) and made before the style was chosen (as when the chooser
// switches the style of open windows).
TEST_F(StyleContrast, EveryLabelIsLegibleInEveryStyleAndWindow)
{
    SaveStyle("Windows");
    TStyleManager::SetStyle("Windows");
    std::vector<std::unique_ptr<QWidget>> open;
    for (const auto& [name, make] : Windows)
        open.push_back(make());

    for (const QString& style : TStyleManager::StyleNames()) {
        SaveStyle(style);
        TStyleManager::SetStyle(style);
        for (std::size_t i = 0; i < open.size(); ++i)
            ExpectLegibleLabels(*open[i], style, Windows[i].first);
        for (const auto& [name, make] : Windows)
            ExpectLegibleLabels(*make(), style, name);
    }
}

// The Latest Entry cell keeps the red or green that marks its freshness; its
// text is whichever of black and white stands out on it.
TEST_F(StyleContrast, LatestEntryCellsAreLegibleOnTheirMark)
{
    SaveStyle("Light");
    TForm1 form(nullptr);
    TClientDataSet& rows = form.ClientDataSet1;
    if (!rows.Active())
        DefineLoanDatabaseRows(rows);
    for (const QString colour : {"clRed", "clGreen", "N/A"}) {
        rows.Append();
        rows.FieldByName("branch_name").SetAsString("Branch " + colour);
        rows.FieldByName("color").SetAsString(colour);
        rows.Post();
    }
    const std::pair<int, QColor> marked[] = {{0, QColor(255, 0, 0)}, {1, QColor(0, 128, 0)}};
    for (const auto& [row, mark] : marked) {
        const CellColours cell = form.DBGrid1DrawColumnCell(row, "latestEntry");
        ASSERT_TRUE(cell.background && cell.text) << row;
        EXPECT_EQ(*cell.background, mark);
        EXPECT_GE(ContrastRatio(*cell.text, mark), LegibleContrast) << mark.name().toStdString();
        EXPECT_FALSE(form.DBGrid1DrawColumnCell(row, "branch_name").background);
    }
    const CellColours unmarked = form.DBGrid1DrawColumnCell(2, "latestEntry");
    EXPECT_FALSE(unmarked.background || unmarked.text);
}

}   // namespace
