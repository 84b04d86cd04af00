/*
 * Reads colours off a painted image by counting each pixel colour in an area clipped to the image.
 * The background is the most frequent colour. The text colour is the one with the highest
 * ContrastRatio against a given background.
 */
#include "support/PaintedColours.h"

#include "gui/TextContrast.h"

#include <QHash>

namespace {

QHash<QRgb, int> Counts(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    // Clipping keeps pixel() inside the image; an area fully outside gives no counts, and then
    // PaintedBackground returns black.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    return counts;
}

}   // namespace

QColor PaintedBackground(const QImage& image, const QRect& area)
{
    const QHash<QRgb, int> counts = Counts(image, area);
    QRgb most = 0;
    // Starting at -1 lets the first colour win; a tie goes to whichever colour the hash yields
    // first.
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    return QColor::fromRgb(most);
}

QColor PaintedText(const QImage& image, const QRect& area, const QColor& background)
{
    QColor text = background;
    // 1.0 is the ratio of a colour with itself, so with no colour above it the background itself
    // is returned.
    double best = 1.0;
    for (const QRgb pixel : Counts(image, area).keys()) {
        const double contrast = ContrastRatio(QColor::fromRgb(pixel), background);
        if (contrast > best) {
            best = contrast;
            text = QColor::fromRgb(pixel);
        }
    }
    return text;
}
