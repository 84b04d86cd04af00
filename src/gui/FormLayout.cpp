/*
 * Helpers that set fonts, fixed borders, self-sizing labels, password echo and colours on the
 * program's windows; the asterisk and colour helpers hand off to the style-sheet and text-contrast
 * helpers so their effect survives a change of application style.
 */
#include "gui/FormLayout.h"

#include "gui/StyleSheets.h"
#include "gui/TextContrast.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

QFont FormFont(int pixelHeight, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

void SetSingleFixedBorder(QWidget* form, int clientWidth, int clientHeight)
{
    // CustomizeWindowHint drops the default title-bar buttons, so only the title, system menu and
    // close button listed here remain, and the fixed size stops the border from being dragged.
    form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    form->setFixedSize(clientWidth, clientHeight);
}

QLabel* PlaceLabel(QWidget* parent, const QString& text, int left, int top)
{
    auto* label = new QLabel(parent);
    label->move(left, top);
    SetCaption(label, text);
    return label;
}

void SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    // adjustSize grows or shrinks the label to fit the new text, which is what keeps labels placed
    // by PlaceLabel sized to their captions.
    label->adjustSize();
}

void ShowAsAsterisks(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // The edit asks its style for the character when the style changes; once
    // it is polished, a style sheet of its own is such a change.
    edit->ensurePolished();
    SetOwnStyleSheet(edit, QStringLiteral("lineedit-password-character: 42"));
}

void SetFontColour(QLabel* label, const QColor& colour)
{
    KeepTextColourLegible(label, colour);
}

void SetPanelColour(QWidget* panel, const QColor& colour)
{
    PaintFixedBackground(panel, colour);
}
