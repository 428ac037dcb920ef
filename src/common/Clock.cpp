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
        // Sleep the remainder plus one tick: the contract is "more than ms".
        clock.sleep(ms - elapsed + 1);
    }
}

} // namespace kvtt
