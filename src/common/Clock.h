#pragma once
#include <atomic>
#include <cstdint>

namespace kvtt {

// Millisecond tick counter with sleep. Production code uses steadyClock(); tests inject a
// fake clock so that time-outs take no real time.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary origin; wraps like a 32-bit tick counter.
    virtual std::uint32_t tickCount() = 0;
    virtual void sleep(std::uint32_t ms) = 0;
    // Sleeps until the tick counter reaches `tick` (at once when it has).
    virtual void sleepUntilTick(std::uint32_t tick)
    {
        const auto left = static_cast<std::int32_t>(tick - tickCount());
        if (left > 0)
            sleep(static_cast<std::uint32_t>(left));
    }
    // True once whoever owns the work has asked it to stop (the window is closing): waits
    // end at once and reply collection gives up, so that a worker ends within moments.
    virtual bool stopRequested() const { return false; }
};

class SteadyClock final : public Clock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    // Wakes at the tick's own boundary rather than a whole tick after "now".
    void sleepUntilTick(std::uint32_t tick) override;
};

// The steady clock of one program's workers, with the program's stop request: once `stop` is
// set, sleeps return at once (a sleep in progress within 20 ms).
class StoppableClock final : public Clock {
public:
    explicit StoppableClock(const std::atomic<bool>& stop) : stop_(stop) {}
    std::uint32_t tickCount() override { return base_.tickCount(); }
    void sleep(std::uint32_t ms) override;
    void sleepUntilTick(std::uint32_t tick) override;
    bool stopRequested() const override { return stop_.load(std::memory_order_acquire); }

private:
    SteadyClock base_;
    const std::atomic<bool>& stop_;
};

// The process's steady clock (stateless, shared).
Clock& steadyClock();

// Returns only once more than `ms` milliseconds have passed on `clock`'s tick counter since
// entry. Sleeps instead of spinning, so a waiting tool does not burn a core. Returns early
// once the clock's stop has been requested.
void waitMilliseconds(std::uint32_t ms, Clock& clock = steadyClock());

} // namespace kvtt
