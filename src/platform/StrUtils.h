#pragma once

#include <QString>

// The text without the blanks and control characters (codes up to 32) at
// its start and end.
QString Trim(const QString& text);
