/*
 * Records the start folder before anything else, then builds and runs the application.
 */
#include "app/Application.h"
#include "app/frm_Main.h"

#include "gui/ApplicationObject.h"

int main(int argc, char* argv[])
{
    RememberStartFolder();
    TApplication app(argc, argv);
    return RunApplication(app);
}
