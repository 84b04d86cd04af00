#include "common/RunningOperations.h"

#include "gui/Dialogs.h"

#include <atomic>

namespace {
std::atomic<int> running{0};
}

RunningOperation::RunningOperation()
{
    ++running;
}

RunningOperation::~RunningOperation()
{
    --running;
}

int RunningOperation::Count()
{
    return running;
}

bool MayStopRunningOperations()
{
    return RunningOperation::Count() == 0
           || MessageDlg(QStringLiteral("An operation is still running. Close anyway?"), mtConfirmation, mbYesNo, 0)
                  == mrYes;
}
