#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// Our style sheets, the application's and single widgets', set colours and
// never fonts. Qt repolishes every widget a changed style sheet reaches, and
// a widget that took its font from its window then falls back to the
// application's font; these put the fonts back.

// Runs `restyle` and gives each of `widgets` back the font it had before.
void KeepFonts(const QList<QWidget*>& widgets, const std::function<void()>& restyle);

// Sets `widget`'s own style sheet, keeping its font and those of the widgets
// inside it.
void SetOwnStyleSheet(QWidget* widget, const QString& sheet);
