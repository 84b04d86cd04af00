#include "app/Application.h"

#include "platform/ApplicationObject.h"

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    return RunApplication(app);
}
