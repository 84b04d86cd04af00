/*
 * Checks that label text stands out from what is painted behind it, in each style and window. A
 * second test checks the Latest Entry cell's red or green marks. ExpectLegibleLabels grabs the
 * shown window and samples the background under each visible, non-empty label. It then requires at
 * least LegibleContrast against the label's palette colour.
 */
#include "ProgramWindows.h"
#include "app/LoanDatabaseList.h"
#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "gui/TextContrast.h"
#include "support/PaintedColours.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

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
        // A disabled label is painted from the Disabled colour group, so its colour is read from
        // there.
        const QColor text =
            label->palette().color(label->isEnabled() ? QPalette::Active : QPalette::Disabled, label->foregroundRole());
        // The grab is in device pixels. At a ratio of 2, a label at (10,5) sized 40x12 covers
        // (20,10) sized 80x24 in the image.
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
    // The active style is application-wide, so Glossy is restored for the tests that follow.
    void TearDown() override { TStyleManager::SetStyle("Glossy"); }

    MessageBoxScript boxes;
};

TEST_F(StyleContrast, EveryLabelIsLegibleInEveryStyleAndWindow)
{
    ForEveryStyleAndWindow(ExpectLegibleLabels);
}

// The Latest Entry cell keeps the red or green that marks its freshness; its
// text is whichever of black and white stands out on it.
TEST_F(StyleContrast, LatestEntryCellsAreLegibleOnTheirMark)
{
    WriteUnconnectedSettings("Light");
    TForm1 form(nullptr);
    TClientDataSet& rows = form.ClientDataSet1;
    // Rows are defined only when the unconnected window left the dataset inactive.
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
        // Only the latestEntry column is coloured; other cells of a marked row keep their
        // defaults.
        EXPECT_FALSE(form.DBGrid1DrawColumnCell(row, "branch_name").background);
    }
    // The third row's colour, "N/A", is neither mark, so it gets neither a background nor a text
    // colour.
    const CellColours unmarked = form.DBGrid1DrawColumnCell(2, "latestEntry");
    EXPECT_FALSE(unmarked.background || unmarked.text);
}

}   // namespace
