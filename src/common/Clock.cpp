#include "common/Clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace kvtt {
namespace {

using Steady = std::chrono::steady_clock;

// "More than ms": the first instant strictly after start + ms at the clock's resolution.
Steady::time_point deadlineAfter(std::uint32_t ms)
{
    return Steady::now() + std::chrono::milliseconds(ms) + Steady::duration(1);
}

// The kernel may wake a sleeping thread up to its timer slack late (50 us unless asked
// otherwise), on every pause; a thread that measures its pauses asks for a punctual wake-up.
void wakePunctually()
{
#if defined(__linux__)
    thread_local const bool asked = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)asked;
#endif
}

} // namespace

void Clock::waitMoreThan(std::uint32_t ms)
{
    const std::uint32_t start = tickCount();
    while (!stopRequested()) {
        const std::uint32_t elapsed = tickCount() - start;
        if (elapsed > ms)
            return;
        sleep(ms + 1 - elapsed);
    }
}

std::uint32_t SteadyClock::tickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(Steady::now().time_since_epoch()).count());
}

void SteadyClock::sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyClock::waitMoreThan(std::uint32_t ms)
{
    wakePunctually();
    const auto deadline = deadlineAfter(ms);
    while (Steady::now() < deadline)
        std::this_thread::sleep_until(deadline);
}

void StoppableClock::sleep(std::uint32_t ms)
{
    stop_.sleepUntil(Steady::now() + std::chrono::milliseconds(ms));
}

void StoppableClock::waitMoreThan(std::uint32_t ms)
{
    stop_.sleepUntil(deadlineAfter(ms));
}

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

void waitMilliseconds(std::uint32_t ms, Clock& clock)
{
    clock.waitMoreThan(ms);
}

} // namespace kvtt
