#include "gui/Dialogs.h"
#include "gui/StyleManager.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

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

double RelativeLuminance(const QColor& colour)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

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
    for (const QString name : {"", "Glosy", "Windows10Dark", " Glossy", "Windows 10"}) {
        try {
            TStyleManager::SetStyle(name);
            ADD_FAILURE() << "no error for '" << name.toStdString() << "'";
        } catch (const EStyleNotFound& e) {
            EXPECT_EQ(e.Message(), QString("Style '%1' not found").arg(name));
        }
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
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},         {QPalette::Text, QPalette::Base},
            {QPalette::Text, QPalette::AlternateBase},        {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase}};
        for (const auto& [fore, back] : pairs)
            EXPECT_GE(Contrast(p.color(fore), p.color(back)), 4.5)
                << name.toStdString() << " roles " << fore << "/" << back;
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << name.toStdString();
        fingerprints.insert(Fingerprint(p));
    }
    EXPECT_EQ(fingerprints.size(), ResourceStyleNames.size());
}

namespace {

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
    const QtMessageHandler previous = qInstallMessageHandler(RecordWarning);
    for (const QString& name : ResourceStyleNames) {
        TStyleManager::SetStyle(name);
        QPushButton button("Polished");
        button.ensurePolished();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(StyleManager, TrySetStyleShowsTheMessageInsteadOfRaising)
{
    MessageBoxScript boxes;
    TStyleManager::SetStyle("Glossy");

    EXPECT_FALSE(TStyleManager::TrySetStyle("Nowhere"));
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Glossy");
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Records()[0].kind, MessageBoxRecord::Kind::Exception);
    EXPECT_EQ(boxes.Records()[0].text, "Style 'Nowhere' not found");

    EXPECT_TRUE(TStyleManager::TrySetStyle("obsidian"));
    EXPECT_EQ(TStyleManager::ActiveStyle(), "Obsidian");
    EXPECT_EQ(boxes.Count(), 1);
}
