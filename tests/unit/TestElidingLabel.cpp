/*
 * Checks that ElidingLabel cuts its text to its width when painted, ending it with an ellipsis.
 * The full text goes in the tooltip only while the text is cut, and a final line feed adds nothing
 * to the label's height or to the text shown.
 */
#include "gui/ElidingLabel.h"

#include <gtest/gtest.h>

namespace {

const QString OSName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");

// The label is painted at each width, as it is whenever its width changes.
TEST(ElidingLabelTest, CutsItsTextToItsWidthAndShowsTheWholeTextAsToolTip)
{
    ElidingLabel label(OSName + "\n");
    EXPECT_EQ(label.sizeHint().height(), label.fontMetrics().height()) << "a final line feed takes no room";
    const int whole = label.sizeHint().width();
    label.show();

    label.resize(whole / 2, label.sizeHint().height());
    // grab forces a paint, which is where the shown text is worked out.
    label.grab();
    EXPECT_TRUE(label.ShownText().endsWith(QChar(0x2026))) << label.ShownText().toStdString();
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.ShownText()), whole / 2);
    EXPECT_EQ(label.toolTip(), OSName);
    // text() keeps the line feed; only the shown text and the tooltip drop it.
    EXPECT_EQ(label.text(), OSName + "\n");

    label.resize(whole, label.sizeHint().height());
    label.grab();
    EXPECT_EQ(label.ShownText(), OSName);
    // At full width nothing is cut, so the tooltip is cleared.
    EXPECT_EQ(label.toolTip(), QString());

    label.setText("Failed to open channel");
    label.resize(whole / 4, label.sizeHint().height());
    label.grab();
    EXPECT_EQ(label.toolTip(), "Failed to open channel");
}

}   // namespace
