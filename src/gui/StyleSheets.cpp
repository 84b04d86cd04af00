/*
 * Runs a restyling step while preserving widget fonts: each widget's font is recorded, the step
 * runs, and any font the step changed is set back.
 */
#include "gui/StyleSheets.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

void KeepFonts(const QList<QWidget*>& widgets, const std::function<void()>& restyle)
{
    // QPointer lets widgets destroyed during the restyle be skipped instead of touched.
    std::vector<std::pair<QPointer<QWidget>, QFont>> fonts;
    fonts.reserve(widgets.size());
    for (QWidget* widget : widgets)
        fonts.emplace_back(widget, widget->font());
    restyle();
    for (const auto& [widget, font] : fonts)
        if (widget && widget->font() != font)
            widget->setFont(font);
}

void SetOwnStyleSheet(QWidget* widget, const QString& sheet)
{
    QList<QWidget*> reached = widget->findChildren<QWidget*>();
    reached.prepend(widget);
    KeepFonts(reached, [widget, &sheet] { widget->setStyleSheet(sheet); });
}
