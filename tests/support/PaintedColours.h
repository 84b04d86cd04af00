#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Colours read off a painted image, whatever painted them (palette, style
// sheet, a panel behind).

// The colour that covers most of `area`: its background.
QColor PaintedBackground(const QImage& image, const QRect& area);

// The colour of `area` that stands out most from `background`: the colour of
// a text drawn there (glyph edges are blended, their cores are not).
QColor PaintedText(const QImage& image, const QRect& area, const QColor& background);
