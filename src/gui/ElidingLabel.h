#pragma once

#include <QLabel>

// A label for a value that may be longer than its place: it shows its text as
// plain text on one line (line breaks as blanks, a final one taking no room),
// and a text wider than the label is drawn cut at its end with "…", the whole
// text then being the label's tool tip. text() stays the text as it was set.
class ElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as drawn at the label's present width.
    QString ShownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString OneLine() const;
    QRect TextArea() const;
    QSize AroundText(int textWidth) const;
};
