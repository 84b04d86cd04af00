/*
 * Tests the contrast helpers: ContrastRatio between two colours, ContrastingTextColour choosing
 * text for a background, and LegibleTextColour adjusting a wanted colour just enough. It also
 * checks that labels get their colours worked out again from the panel or window behind them when
 * the style changes.
 */
#include "gui/FormLayout.h"
#include "gui/StyleManager.h"
#include "gui/TextContrast.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A coarse walk through the colour cube, greys included.
QList<QColor> SampleColours()
{
    // Channel steps of 51 give six values each, from 0 to 255, so 216 colours; the greys from 0 to
    // 255 in steps of 5 add 52 more.
    QList<QColor> colours;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 51)
            for (int b = 0; b <= 255; b += 51)
                colours << QColor(r, g, b);
    for (int grey = 0; grey <= 255; grey += 5)
        colours << QColor(grey, grey, grey);
    return colours;
}

QColor LabelTextColour(QLabel& label)
{
    // Polishing first applies any style sheet, so the palette read is the one the label draws
    // with.
    label.ensurePolished();
    return label.palette().color(label.foregroundRole());
}

}   // namespace

TEST(TextContrast, RatioOfKnownPairs)
{
    // Black on white gives the highest ratio, 21, and the order of the two colours does not
    // matter. A colour against itself gives 1.
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(QColor(47, 79, 79), QColor(47, 79, 79)), 1.0);
    // Mid grey #777777 on white just misses 4.5:1, #767676 just makes it.
    EXPECT_NEAR(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(TextContrast, TextOnTheProgramsFixedSurfaces)
{
    const std::tuple<const char*, QColor, QColor> surfaces[] = {
        {"status bar", QColor(47, 79, 79), Qt::white},  {"stale entry", QColor(255, 0, 0), Qt::black},
        {"fresh entry", QColor(0, 128, 0), Qt::white},  {"restored row", QColor(144, 238, 144), Qt::black},
        {"failed row", QColor(255, 215, 0), Qt::black}, {"progress bar", QColor(0, 128, 0), Qt::white},
    };
    for (const auto& [surface, background, text] : surfaces) {
        // Each fixed surface must get plain black or white, and that choice must reach
        // LegibleContrast.
        EXPECT_EQ(ContrastingTextColour(background), text) << surface;
        EXPECT_GE(ContrastRatio(text, background), LegibleContrast) << surface;
    }
}

TEST(TextContrast, EveryBackgroundGetsLegibleText)
{
    for (const QColor& background : SampleColours())
        EXPECT_GE(ContrastRatio(ContrastingTextColour(background), background), LegibleContrast)
            << background.name().toStdString();
}

TEST(TextContrast, WantedColourKeepsItsHueAndChangesOnlyAsFarAsNeeded)
{
    // Legible already: unchanged.
    EXPECT_EQ(LegibleTextColour(QColor(0, 0, 128), QColor(0xf0, 0xf0, 0xf0)), QColor(0, 0, 128));
    EXPECT_EQ(LegibleTextColour(Qt::white, QColor(47, 79, 79)), QColor(Qt::white));

    // The flag says whether the result must be lighter than the wanted colour: lighter on a dark
    // background, darker on a light one.
    const std::tuple<QColor, QColor, bool> cases[] = {
        {QColor(0, 0, 255), QColor(0x2a, 0x2a, 0x2a), true},        // blue on a dark window: lighter
        {QColor(0, 0, 128), QColor(0x1f, 0x4e, 0x85), true},        // navy on blue
        {QColor(0, 128, 0), QColor(0xf0, 0xf0, 0xf0), false},       // green on a light window: darker
        {QColor(255, 0, 0), QColor(0xef, 0xef, 0xef), false},       // red on light grey
        {QColor(128, 128, 128), QColor(0xf3, 0xf3, 0xf3), false},   // grey on light grey
    };
    for (const auto& [wanted, background, lighter] : cases) {
        const QColor legible = LegibleTextColour(wanted, background);
        SCOPED_TRACE(wanted.name().toStdString() + " on " + background.name().toStdString());
        EXPECT_GE(ContrastRatio(legible, background), LegibleContrast);
        // Just legible, not pushed to black or white.
        EXPECT_LT(ContrastRatio(legible, background), LegibleContrast + 0.3);
        EXPECT_EQ(legible.lightnessF() > wanted.lightnessF(), lighter);
        // Only saturated colours are held to their hue, since a grey has none to keep.
        if (wanted.hslSaturation() > 0) {
            EXPECT_NEAR(legible.hslHue(), wanted.hslHue(), 3);
        }
    }
}

TEST(TextContrast, AnyWantedColourBecomesLegibleOnAnyBackground)
{
    const QList<QColor> colours = SampleColours();
    for (const QColor& background : colours)
        for (int i = 0; i < colours.size(); i += 7)
            EXPECT_GE(ContrastRatio(LegibleTextColour(colours[i], background), background), LegibleContrast)
                << colours[i].name().toStdString() << " on " << background.name().toStdString();
}

TEST(TextContrast, LabelsFollowThePanelBehindThemAndTheStyle)
{
    // A label given its colour before its panel was painted, and one on the
    // window: both are worked out again when what lies behind them changes.
    QWidget window;
    // The panel and both labels are children of window and are deleted with it.
    auto* panel = new QFrame(&window);
    auto* onPanel = new QLabel("Restored", panel);
    auto* onWindow = new QLabel("Checking connection...", &window);
    SetFontColour(onPanel, Qt::white);
    SetFontColour(onWindow, QColor(0, 0, 255));

    SetPanelColour(panel, QColor(144, 238, 144));
    EXPECT_EQ(BackgroundBehind(onPanel), QColor(144, 238, 144));
    // White was asked for on a light green panel, so the label's colour has to be worked out
    // against that panel to pass.
    EXPECT_GE(ContrastRatio(LabelTextColour(*onPanel), QColor(144, 238, 144)), LegibleContrast);

    for (const QString style : {"Light", "Glossy", "Windows10 Purple"}) {
        TStyleManager::SetStyle(style);
        const QColor background = QApplication::palette().color(QPalette::Window);
        // The window label has no panel, so the colour behind it follows the window role of the
        // style just set.
        EXPECT_EQ(BackgroundBehind(onWindow), background) << style.toStdString();
        EXPECT_GE(ContrastRatio(LabelTextColour(*onWindow), background), LegibleContrast) << style.toStdString();
        // The panel label keeps its fixed panel colour and must stay legible through every style
        // change.
        EXPECT_GE(ContrastRatio(LabelTextColour(*onPanel), QColor(144, 238, 144)), LegibleContrast);
    }
    TStyleManager::SetStyle("Windows");
}
