#pragma once

#include "platform/Exception.h"

#include <QString>
#include <QStringList>

// Raised by TStyleManager::SetStyle for a name that is not a style:
// "Style '<name>' not found".
class EStyleNotFound : public Exception {
public:
    using Exception::Exception;
};

// The visual styles of the whole application: the system style and the
// styles kept among the resources (":/styles/*.json", each a palette and a
// style sheet), drawn on Qt's Fusion style. Main thread only.
class TStyleManager {
public:
    static inline const QString SystemStyleName = QStringLiteral("Windows");

    // The system style first, then the resource styles sorted by name.
    static QStringList StyleNames();
    // The name of the style in use; the system style until one is set.
    static QString ActiveStyle();

    // Applies the style whose name matches `name` without regard to case to
    // the application and repaints its windows; raises EStyleNotFound for
    // any other name, the empty one included, and then changes nothing.
    static void SetStyle(const QString& name);
    // SetStyle, showing the not-found message in the application's exception
    // box instead of raising it; false when the style was not applied.
    static bool TrySetStyle(const QString& name);
};
