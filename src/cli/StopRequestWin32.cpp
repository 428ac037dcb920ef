#include "cli/StopRequest.h"

#include <windows.h>

namespace kvtt::cli {
namespace {

std::atomic<std::atomic<bool>*> target{nullptr};

// Runs on a thread of its own that the console starts.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (auto* flag = target.load()) {
            flag->store(true);
            return TRUE;
        }
        return FALSE;
    case CTRL_CLOSE_EVENT:
        // The process ends when this returns: give the command a moment to finish its cycle.
        if (auto* flag = target.load()) {
            flag->store(true);
            Sleep(2000);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

StopRequestGuard::StopRequestGuard(std::atomic<bool>& flag)
{
    target.store(&flag);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopRequestGuard::~StopRequestGuard()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    target.store(nullptr);
}

} // namespace kvtt::cli
