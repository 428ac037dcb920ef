// Ctrl+C on Windows: the console's control events. Ctrl+C and Ctrl+Break are presses; the
// console window being closed, the user logging off and the system shutting down stop at
// once.
#include "cli/CtrlC.h"

#include <windows.h>

namespace kvtt::cli::ctrlc {
namespace {

// Set when the guard ends: the command has closed its port and said what it did.
HANDLE guardEnded()
{
    static const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// Runs on a thread of its own that the console starts.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        interruptPressed();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The process ends when this returns (Windows allows a few seconds): let the command
        // stop, close its port and finish first.
        stopAtOnce();
        WaitForSingleObject(guardEnded(), 4000);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void installHandlers()
{
    ResetEvent(guardEnded());
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void removeHandlers()
{
    SetEvent(guardEnded());
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

} // namespace kvtt::cli::ctrlc
