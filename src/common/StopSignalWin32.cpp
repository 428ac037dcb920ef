// The stop request on Windows: a manual-reset event, set once on request, which every wait
// waits on.
#include "common/StopSignal.h"

#include <algorithm>
#include <thread>
#include <windows.h>

namespace kvtt {

StopSignal::StopSignal() : event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

StopSignal::~StopSignal()
{
    if (event_)
        CloseHandle(static_cast<HANDLE>(event_));
}

void StopSignal::request() noexcept
{
    flag_.store(true, std::memory_order_release);
    if (event_)
        SetEvent(static_cast<HANDLE>(event_));
}

void StopSignal::reset() noexcept
{
    flag_.store(false, std::memory_order_release);
    if (event_)
        ResetEvent(static_cast<HANDLE>(event_));
}

bool StopSignal::sleepUntil(Time deadline, Wake) const
{
    using namespace std::chrono;
    while (!requested()) {
        const auto now = steady_clock::now();
        if (now >= deadline)
            return false;
        // Whole milliseconds, rounded up: the wait never ends before the deadline.
        const auto left = ceil<milliseconds>(deadline - now).count();
        if (event_)
            WaitForSingleObject(static_cast<HANDLE>(event_), static_cast<DWORD>(std::min<long long>(left, 0x7FFFFFFF)));
        else
            std::this_thread::sleep_until(std::min(deadline, now + milliseconds(20)));
    }
    return true;
}

} // namespace kvtt
