/*
 * Wraps each event delivery so that an exception a handler throws is shown in the exception box
 * instead of leaving the event loop.
 */
#include "gui/ApplicationObject.h"

#include "gui/Dialogs.h"
#include "platform/Exception.h"

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowApplicationException(e.Message());
    } catch (const std::exception& e) {
        ShowApplicationException(QString::fromLocal8Bit(e.what()));
    }
    // After a caught exception the event counts as not handled.
    return false;
}
