/*
 * Exercises TStyleManager, which switches the application between the system style, named Windows,
 * and a set of resource styles that each set the application palette and a style sheet. The tests
 * check name matching, error handling, palette colours, contrast between text and background
 * roles, style sheet parsing and how disabled menu entries are painted. Every test changes the
 * shared QApplication palette and style, so several end by setting Windows again for the tests
 * after them.
 */
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "gui/TextContrast.h"
#include "support/PaintedColours.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Must match TStyleManager::StyleNames after the leading Windows entry, in this order.
const QStringList ResourceStyleNames = {"Amakrits",
                                        "Amethyst Kamri",
                                        "Aqua Graphite",
                                        "Auric",
                                        "Carbon",
                                        "Charcoal Dark Slate",
                                        "Cobalt XEMedia",
                                        "Cyan Dusk",
                                        "Cyan Night",
                                        "Emerald Light Slate",
                                        "Glossy",
                                        "Golden Graphite",
                                        "Light",
                                        "Luna",
                                        "Obsidian",
                                        "Onyx Blue",
                                        "Windows10",
                                        "Windows10 Blue",
                                        "Windows10 Dark",
                                        "Windows10 Green",
                                        "Windows10 Purple",
                                        "Windows10 SlateGray"};

// Joins the hex names of four palette roles. Two styles with equal fingerprints would look the
// same in these roles.
QString Fingerprint(const QPalette& palette)
{
    return palette.color(QPalette::Window).name() + palette.color(QPalette::Base).name()
           + palette.color(QPalette::Button).name() + palette.color(QPalette::Highlight).name();
}

}   // namespace

TEST(StyleManager, ListsTheSystemStyleFirstThenTheResourceStyles)
{
    EXPECT_EQ(TStyleManager::StyleNames(), QStringList{"Windows"} + ResourceStyleNames);
}

TEST(StyleManager, MatchesNamesWithoutCase)
{
    // A name matches regardless of case, and ActiveStyle reports the listed spelling rather than
    // the one asked for.
    const std::pair<QString, QString> cases[] = {
        {"glossy", "Glossy"},
        {"WINDOWS10 DARK", "Windows10 Dark"},
        {"cobalt xemedia", "Cobalt XEMedia"},
        {"windows", "Windows"},
    };
    for (const auto& [asked, active] : cases) {
        TStyleManager::SetStyle(asked);
        EXPECT_EQ(TStyleManager::ActiveStyle(), active) << asked.toStdString();
    }
}

TEST(StyleManager, UnknownNameRaisesAndChangesNothing)
{
    TStyleManager::SetStyle("Luna");
    const QPalette before = QApplication::palette();
    // Each name is a near miss: empty, a typo, a missing or extra blank, or a leading blank. None
    // may match.
    for (const QString name : {"", "Glosy", "Windows10Dark", " Glossy", "Windows 10"}) {
        try {
            TStyleManager::SetStyle(name);
            ADD_FAILURE() << "no error for '" << name.toStdString() << "'";
        } catch (const EStyleNotFound& e) {
            EXPECT_EQ(e.Message(), QString("Style '%1' not found").arg(name));
        }
        // A failed call must leave both the active style and the palette as they were.
        EXPECT_EQ(TStyleManager::ActiveStyle(), "Luna");
        EXPECT_EQ(QApplication::palette(), before);
    }
}

TEST(StyleManager, AppliesPaletteAndStyleSheetOnFusion)
{
    TStyleManager::SetStyle("Windows10 Dark");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#202020"));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());

    TStyleManager::SetStyle("Light");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#f3f3f3"));

    // Going back to Windows clears the style sheet and restores the Fusion style's own standard
    // palette.
    TStyleManager::SetStyle("Windows");
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
}

TEST(StyleManager, EveryResourceStyleIsLegibleAndDistinct)
{
    QSet<QString> fingerprints;
    for (const QString& name : ResourceStyleNames) {
        TStyleManager::SetStyle(name);
        const QPalette p = QApplication::palette();
        // Each pair is a text role and the background it is drawn on. Every pair must reach
        // LegibleContrast in every resource style.
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},         {QPalette::Text, QPalette::Base},
            {QPalette::Text, QPalette::AlternateBase},        {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase}};
        for (const auto& [fore, back] : pairs)
            EXPECT_GE(ContrastRatio(p.color(fore), p.color(back)), LegibleContrast)
                << name.toStdString() << " roles " << fore << "/" << back;
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << name.toStdString();
        fingerprints.insert(Fingerprint(p));
    }
    // Equal sizes mean no two resource styles share all four fingerprint colours.
    EXPECT_EQ(fingerprints.size(), ResourceStyleNames.size());
}

namespace {

// Held at namespace scope because the handler is a plain function pointer and can capture nothing.
QStringList warnings;

void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

}   // namespace

TEST(StyleManager, EveryStyleSheetParses)
{
    warnings.clear();
    // Qt reports style sheet parse errors as warnings when a widget is polished. So each style is
    // applied and a button is polished while warnings are recorded.
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    for (const QString& name : ResourceStyleNames) {
        TStyleManager::SetStyle(name);
        QPushButton button("Polished");
        button.ensurePolished();
    }
    // The previous handler comes back before the expectation, so a failure's message goes through
    // it as usual.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(StyleManager, TrySetStyleShowsTheMessageInsteadOfRaising)
{
    // Records the message boxes shown while it lives; the test reads them through Count and
    // Records.
    MessageBoxScript boxes;
    TStyleManager::SetStyle("Glossy");

    // TrySetStyle turns the unknown-name error into one exception box and a false result, and
    // keeps the old style.
    EXPECT_FALSE(TStyleManager::TrySetStyle("Nowhere"));
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_EQ(boxes.Records()[0].text, "Style 'Nowhere' not found");

    EXPECT_TRUE(TStyleManager::TrySetStyle("obsidian"));
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Obsidian");
    // A successful call shows no box, so the count stays at 1.
    EXPECT_EQ(boxes.Count(), 1);
}

TEST(StyleManager, EveryStyleLooksLikeItsName)
{
    enum Shade { Dark, Light };
    // Expected look of one style: dark or light by its window colour, plus a hue range in HSL
    // degrees for the role that carries its colour.
    struct Look {
        const char* name;
        Shade shade;
        QPalette::ColorRole tinted;   // the role that carries the colour of the name
        int hueFrom, hueTo;           // -1: a grey with no colour of its own
    };
    const Look looks[] = {
        {"Amakrits", Dark, QPalette::Window, 15, 40},
        {"Amethyst Kamri", Light, QPalette::Window, 255, 290},
        {"Aqua Graphite", Light, QPalette::Highlight, 195, 225},
        {"Auric", Dark, QPalette::Highlight, 38, 55},
        {"Carbon", Dark, QPalette::Window, -1, -1},
        {"Charcoal Dark Slate", Dark, QPalette::Window, 200, 230},
        {"Cobalt XEMedia", Dark, QPalette::Window, 205, 235},
        {"Cyan Dusk", Dark, QPalette::Highlight, 175, 200},
        {"Cyan Night", Dark, QPalette::Window, 175, 210},
        {"Emerald Light Slate", Light, QPalette::Highlight, 140, 165},
        {"Glossy", Dark, QPalette::Window, -1, -1},
        {"Golden Graphite", Dark, QPalette::Highlight, 38, 55},
        {"Light", Light, QPalette::Window, -1, -1},
        {"Luna", Light, QPalette::Window, 40, 60},
        {"Obsidian", Dark, QPalette::Window, 210, 240},
        {"Onyx Blue", Dark, QPalette::Highlight, 205, 230},
        {"Windows10", Light, QPalette::Window, -1, -1},
        {"Windows10 Blue", Dark, QPalette::Window, 200, 230},
        {"Windows10 Dark", Dark, QPalette::Window, -1, -1},
        {"Windows10 Green", Dark, QPalette::Window, 120, 160},
        {"Windows10 Purple", Dark, QPalette::Window, 255, 290},
        {"Windows10 SlateGray", Dark, QPalette::Window, 200, 225},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        TStyleManager::SetStyle(look.name);
        const QPalette p = QApplication::palette();
        // A window lightness below 128 counts as dark; #202020 of Windows10 Dark has lightness 32.
        EXPECT_EQ(p.color(QPalette::Window).lightness() < 128 ? Dark : Light, look.shade);
        const QColor tint = p.color(look.tinted).toHsl();
        if (look.hueFrom < 0) {
            // A grey style's tinted role must be nearly unsaturated: below 20 on Qt's 0 to 255
            // scale.
            EXPECT_LT(tint.hslSaturation(), 20);
        } else {
            EXPECT_GE(tint.hslHue(), look.hueFrom);
            EXPECT_LE(tint.hslHue(), look.hueTo);
        }
    }
    // Named after a colour: more than a tint.
    for (const char* name : {"Windows10 Blue", "Windows10 Green", "Windows10 Purple"}) {
        TStyleManager::SetStyle(name);
        // These three must be strongly saturated, not just a grey with a hint of hue.
        EXPECT_GT(QApplication::palette().color(QPalette::Window).hslSaturation(), 80) << name;
    }
    // Leaves the system style active for the tests that follow.
    TStyleManager::SetStyle("Windows");
}

namespace {

// How one entry of a menu is drawn: its row's background and text colours.
struct DrawnEntry {
    QColor background;
    QColor text;
};

// Grabs the menu as an image and reads the background and text colours painted inside one entry's
// row, using PaintedBackground and PaintedText.
DrawnEntry Drawn(QMenu& menu, QAction* entry)
{
    const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    const QRect geometry = menu.actionGeometry(entry);
    // The grab is in device pixels, so the logical action rectangle is scaled. At a ratio of 2, a
    // row at (0,20) sized 100x24 becomes (0,40) sized 200x48.
    const QRect row(geometry.topLeft() * scale, geometry.size() * scale);
    const QColor background = PaintedBackground(image, row);
    return {background, PaintedText(image, row, background)};
}

}   // namespace

// A disabled entry, under the pointer or not, is drawn on the menu's own
// background, clearly fainter than an enabled one and still legible.
TEST(StyleManager, DisabledMenuEntriesLookDisabledInEveryStyle)
{
    for (const QString& name : ResourceStyleNames) {
        SCOPED_TRACE(name.toStdString());
        TStyleManager::SetStyle(name);
        QMenu menu;
        QAction* enabled = menu.addAction(QStringLiteral("Restore Backup"));
        QAction* disabled = menu.addAction(QStringLiteral("Exlude Backup"));
        disabled->setEnabled(false);
        // The menu is shown and exposed so that the grab contains painted entries.
        menu.popup(QPoint(0, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

        const DrawnEntry normal = Drawn(menu, enabled);
        const DrawnEntry faint = Drawn(menu, disabled);
        QTest::mouseMove(&menu, menu.actionGeometry(enabled).center());
        // If hovering did not change the enabled row, the hover checks on the disabled row below
        // would prove nothing.
        ASSERT_NE(Drawn(menu, enabled).background, normal.background) << "the pointer selects no entry";
        QTest::mouseMove(&menu, menu.actionGeometry(disabled).center());
        const DrawnEntry hovered = Drawn(menu, disabled);

        const double enabledContrast = ContrastRatio(normal.text, normal.background);
        // Both ratios are taken against the unhovered background, which the disabled row must
        // share.
        const double disabledContrast = ContrastRatio(faint.text, normal.background);
        EXPECT_EQ(faint.background, normal.background);
        // Disabled text must lose more than a quarter of the enabled contrast, yet keep a ratio of
        // at least 3.
        EXPECT_LT(disabledContrast, 0.75 * enabledContrast) << faint.text.name().toStdString();
        EXPECT_GE(disabledContrast, 3.0) << faint.text.name().toStdString();
        // Hovering a disabled entry must not highlight it: its background and text stay as they
        // were unhovered.
        EXPECT_EQ(hovered.background, normal.background);
        EXPECT_EQ(hovered.text, faint.text);
    }
    TStyleManager::SetStyle("Windows");
}
