#pragma once

#include <QIcon>
#include <QString>

// The 32 x 32 images of the menus and buttons, by the names they are known
// by ("Recurrence_32x32", "Info_32x32", ...); a null icon for other names.
QIcon VirtualImage(const QString& name);
