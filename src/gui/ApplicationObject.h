#pragma once

#include <QApplication>

// The application object. An exception that leaves an event handler (a
// button's click, a menu entry, a timer) is shown in the application's
// exception box, and the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};
