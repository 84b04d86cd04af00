/*
 * Emits DblClick for left-button double-clicks, then runs QLabel's own handling.
 */
#include "gui/Label.h"

#include <QMouseEvent>

void TLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit DblClick();
    QLabel::mouseDoubleClickEvent(event);
}
