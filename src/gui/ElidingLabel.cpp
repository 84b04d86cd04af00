#include "gui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

QString ElidingLabel::ShownText() const
{
    return fontMetrics().elidedText(OneLine(), Qt::ElideRight, TextArea().width());
}

QSize ElidingLabel::sizeHint() const
{
    return AroundText(fontMetrics().horizontalAdvance(OneLine()));
}

QSize ElidingLabel::minimumSizeHint() const
{
    return AroundText(fontMetrics().horizontalAdvance(QStringLiteral("…")));
}

// Drawn as a plain-text label draws its text. Every change of the text or of
// the width repaints the label, so the tool tip is brought up to date here.
void ElidingLabel::paintEvent(QPaintEvent* /*event*/)
{
    const QString whole = OneLine();
    const QString shown = ShownText();
    const QString tip = shown == whole ? QString() : whole;
    if (toolTip() != tip)
        setToolTip(tip);

    QPainter painter(this);
    drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, TextArea(), int(alignment()), option.palette, isEnabled(), shown, foregroundRole());
}

QString ElidingLabel::OneLine() const
{
    QString line = text();
    while (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    return line.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QRect ElidingLabel::TextArea() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QSize ElidingLabel::AroundText(int textWidth) const
{
    const int margins = 2 * margin();
    return QSize(textWidth + margins, fontMetrics().height() + margins).grownBy(contentsMargins());
}
