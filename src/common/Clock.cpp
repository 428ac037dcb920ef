#include "common/Clock.h"

#include <chrono>
#include <thread>

namespace kvtt {

std::uint32_t SteadyClock::tickCount()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::sleep(std::uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SteadyClock::sleepUntilTick(std::uint32_t tick)
{
    using namespace std::chrono;
    const auto nowMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    const auto left = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(nowMs));
    if (left > 0)
        std::this_thread::sleep_until(steady_clock::time_point(milliseconds(nowMs + left)));
}

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

void waitMilliseconds(std::uint32_t ms, Clock& clock)
{
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed > ms)
            return;
        // The contract is "more than ms": wake when the counter reaches start + ms + 1.
        clock.sleepUntilTick(start + ms + 1);
    }
}

} // namespace kvtt
