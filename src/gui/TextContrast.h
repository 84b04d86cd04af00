#pragma once

#include <QColor>

class QLabel;
class QWidget;

// Legibility of text on a background, measured as the contrast ratio of the
// two colours' relative luminances (1:1 for equal colours up to 21:1 for
// black on white). 4.5:1 is what ordinary text needs to be read comfortably.
inline constexpr double LegibleContrast = 4.5;

double ContrastRatio(const QColor& first, const QColor& second);

// Black or white, whichever stands out more on `background`: the text colour
// for a surface whose colour is fixed whatever the style (a status bar, a
// marked grid cell or row). Always at least LegibleContrast.
QColor ContrastingTextColour(const QColor& background);

// `wanted` when it is legible on `background`; otherwise the same hue made
// just as much darker or lighter as it takes to be legible there, so a status
// text keeps looking blue, green or red in every style.
QColor LegibleTextColour(const QColor& wanted, const QColor& background);

// The colour painted behind `widget`: that of the nearest widget, itself
// included, that fills its own background (a panel of a fixed colour, a
// widget that fills itself, the window), as its palette or fixed colour says.
QColor BackgroundBehind(const QWidget* widget);

// Paints `panel` in `colour` whatever the style, and makes the labels on it
// that carry a text colour of their own legible on it.
void PaintFixedBackground(QWidget* panel, const QColor& colour);

// Gives `label` the text colour `wanted`, made legible on what lies behind
// it, and keeps it legible when the style changes (RefreshTextColours).
void KeepTextColourLegible(QLabel* label, const QColor& wanted);

// Works out again, for the active style, the text colour of every label
// below and including `root` that was given one by KeepTextColourLegible.
void RefreshTextColours(QWidget* root);
