#include "app/Application.h"

#include "gui/ApplicationObject.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    return RunApplication(app);
}
