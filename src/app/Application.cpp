#include "app/Application.h"

#include "app/frm_Main.h"
#include "gui/Dialogs.h"
#include "gui/StyleManager.h"
#include "operations/frm_BatchRestore.h"
#include "operations/frm_WaitBox.h"
#include "tools/AppThemes.h"
#include "tools/frm_About.h"
#include "tools/frm_Compress.h"
#include "tools/frm_DBHistory.h"
#include "tools/frm_DBSummary.h"
#include "tools/frm_Settings.h"
#include "tools/frm_SystemInformation.h"
#include "tools/frm_Update.h"

#include "platform/Thread.h"

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// How long the jobs still running when the main window closes get to notice
// the stop and end.
constexpr std::chrono::seconds JobsStopBound(10);

template <typename Window>
void create(Window*& global)
{
    try {
        global = new Window(nullptr);
    } catch (...) {
        global = nullptr;
        throw;
    }
}

template <typename Window>
void destroy(Window*& global)
{
    delete global;
    global = nullptr;
}

// Closing the main window ends the program, whatever other window is open.
// The loop ends only once the window has taken the close and hidden itself:
// its own close handling may ask first and keep it open, and a quit asked
// for before that would also end the question's own loop.
class QuitOnMainWindowClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A window minimised by the desktop hides spontaneously.
        if (event->type() == QEvent::Hide && !event->spontaneous())
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

}

void CreateApplicationWindows()
{
    create(Form1);
    create(Form2);
    create(Settings);
    create(BatchRestore);
    create(Form3);
    create(SystemInformation);
    create(DBSummary);
    create(DBHistory);
    create(Form4);
    create(Form5);
    create(Form6);
}

void DestroyApplicationWindows()
{
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(DBHistory);
    destroy(DBSummary);
    destroy(SystemInformation);
    destroy(Form3);
    destroy(BatchRestore);
    destroy(Settings);
    destroy(Form2);
    destroy(Form1);
}

int RunApplication(QApplication& app)
{
    try {
        TStyleManager::TrySetStyle("Glossy");
        CreateApplicationWindows();
        QuitOnMainWindowClose quitter;
        Form1->installEventFilter(&quitter);
        Form1->show();
        app.exec();
        Form1->removeEventFilter(&quitter);
    } catch (const Exception& e) {
        ShowApplicationException(e.Message());
    } catch (...) {
        ShowApplicationException(QString());
    }
    StopRunningJobs();
    DestroyApplicationWindows();
    return 0;
}

void StopRunningJobs()
{
    if (TThread::StopAll(JobsStopBound))
        return;
    // A job beyond reach may still be inside a library that the process's
    // clean-up would tear down under it: leave without that clean-up.
    std::fputs("Quorvane: background jobs did not stop in time; leaving without clean-up\n", stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}
