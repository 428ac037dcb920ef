#include "common/Clock.h"

#include <algorithm>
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

namespace {
constexpr std::uint32_t StopCheckMs = 20;
}

void StoppableClock::sleep(std::uint32_t ms)
{
    const std::uint32_t start = base_.tickCount();
    while (!stopRequested()) {
        const std::uint32_t elapsed = base_.tickCount() - start;
        if (elapsed >= ms)
            return;
        base_.sleep(std::min(ms - elapsed, StopCheckMs));
    }
}

void StoppableClock::sleepUntilTick(std::uint32_t tick)
{
    while (!stopRequested()) {
        const auto left = static_cast<std::int32_t>(tick - base_.tickCount());
        if (left <= 0)
            return;
        if (static_cast<std::uint32_t>(left) <= StopCheckMs) {
            base_.sleepUntilTick(tick);
            return;
        }
        base_.sleep(StopCheckMs);
    }
}

Clock& steadyClock()
{
    static SteadyClock clock;
    return clock;
}

void waitMilliseconds(std::uint32_t ms, Clock& clock)
{
    const std::uint32_t start = clock.tickCount();
    while (!clock.stopRequested()) {
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed > ms)
            return;
        // The contract is "more than ms": wake when the counter reaches start + ms + 1.
        clock.sleepUntilTick(start + ms + 1);
    }
}

} // namespace kvtt
