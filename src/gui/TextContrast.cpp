/*
 * Measures how well text stands out on a background and picks label text colours from that
 * measure. Each colour is reduced to a relative luminance, and two luminances give a contrast
 * ratio. When a label's wanted colour scores below LegibleContrast, its HSL lightness is moved
 * towards black or white until it scores enough. The wanted colour of a label and the fixed colour
 * of a panel are kept as dynamic properties, so RefreshTextColours can work every label out again.
 * BackgroundBehind reads the panel property before any palette.
 */
#include "gui/TextContrast.h"

#include "gui/StyleSheets.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Dynamic properties: the colour a label's text was asked to have, and the
// fixed colour of a panel.
constexpr char WantedTextColour[] = "quorvaneWantedTextColour";
constexpr char FixedBackground[] = "quorvaneFixedBackground";

double Linear(double channel)
{
    // Undoes the sRGB encoding of one channel in 0..1: below the threshold it is linear; above it,
    // for example 0.5 becomes ((0.555)/1.055)^2.4, about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // The weights add up to 1, so white measures 1 and black 0, which gives the largest ratio of
    // 1.05 / 0.05 = 21.
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

void ApplyTextColour(QLabel* label)
{
    const QColor wanted = label->property(WantedTextColour).value<QColor>();
    const QString sheet = QStringLiteral("color: %1;").arg(LegibleTextColour(wanted, BackgroundBehind(label)).name());
    // An identical sheet is not set again, so a refresh that changes nothing does not restyle the
    // label.
    if (label->styleSheet() != sheet)
        SetOwnStyleSheet(label, sheet);
}

}   // namespace

double ContrastRatio(const QColor& first, const QColor& second)
{
    const double a = RelativeLuminance(first);
    const double b = RelativeLuminance(second);
    // The 0.05 keeps the ratio finite for black, and max/min make it the same in either order.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor ContrastingTextColour(const QColor& background)
{
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // A tie goes to black. On a grey of luminance 0.18, black scores 0.23 / 0.05 = 4.6 and white
    // scores 1.05 / 0.23 ≈ 4.57, so black is chosen.
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor LegibleTextColour(const QColor& wanted, const QColor& background)
{
    if (ContrastRatio(wanted, background) >= LegibleContrast)
        return wanted;
    // Move the lightness towards the end that stands out on the background,
    // no further than needed: the smallest step that is legible, found by
    // halving the interval between the wanted colour and that end.
    const bool darker = ContrastingTextColour(background) == QColor(0, 0, 0);
    const QColor hsl = wanted.toHsl();
    // Measured as it will be painted: eight bits a channel.
    const auto withLightness = [&](double lightness) {
        // Going through rgb() rounds each channel to eight bits before the ratio is measured.
        return QColor(QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).rgb());
    };
    // `far` always stays on the legible side and `near` on the illegible side. Each of the 24
    // halvings narrows the gap between them, and `far` is what is kept.
    double near = hsl.lightnessF();
    double far = darker ? 0.0 : 1.0;
    for (int step = 0; step < 24; ++step) {
        const double middle = (near + far) / 2;
        if (ContrastRatio(withLightness(middle), background) >= LegibleContrast)
            far = middle;
        else
            near = middle;
    }
    const QColor found = withLightness(far);
    // Should the found colour still fall short, plain black or white is used instead.
    return ContrastRatio(found, background) >= LegibleContrast ? found : ContrastingTextColour(background);
}

QColor BackgroundBehind(const QWidget* widget)
{
    // Walks from the widget up through its parents. A recorded fixed colour wins over the palette
    // at the same level.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QVariant fixed = w->property(FixedBackground);
        if (fixed.isValid())
            return fixed.value<QColor>();
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    // An invalid colour is returned when `widget` is null or no widget on the way fills its
    // background.
    return {};
}

void PaintFixedBackground(QWidget* panel, const QColor& colour)
{
    panel->setProperty(FixedBackground, colour);
    // Without this attribute, a plain QWidget does not paint the background its style sheet sets.
    panel->setAttribute(Qt::WA_StyledBackground);
    SetOwnStyleSheet(panel, QStringLiteral("background-color: %1;").arg(colour.name()));
    // The labels on the panel are measured again against its new colour.
    RefreshTextColours(panel);
}

void KeepTextColourLegible(QLabel* label, const QColor& wanted)
{
    label->setProperty(WantedTextColour, wanted);
    ApplyTextColour(label);
}

void RefreshTextColours(QWidget* root)
{
    // `root` itself is checked here because findChildren only returns widgets below it.
    if (auto* label = qobject_cast<QLabel*>(root); label && label->property(WantedTextColour).isValid())
        ApplyTextColour(label);
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->property(WantedTextColour).isValid())
            ApplyTextColour(label);
}
