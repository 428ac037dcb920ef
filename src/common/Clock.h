#pragma once
#include "common/StopSignal.h"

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
    // Returns once more than `ms` milliseconds have passed since the call, measured as finely
    // as the clock can: a clock that has only its tick counter waits until the counter has
    // moved by ms + 1; the steady clocks measure in nanoseconds, so a pause costs barely more
    // than `ms`. Returns early once a stop has been requested.
    virtual void waitMoreThan(std::uint32_t ms);
    // True once whoever owns the work has asked it to stop (the window is closing): waits
    // end at once and reply collection gives up, so that a worker ends within moments.
    virtual bool stopRequested() const { return false; }
};

class SteadyClock final : public Clock {
public:
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t ms) override;
    void waitMoreThan(std::uint32_t ms) override;
};

// The steady clock of one program's workers, with the program's stop request: every sleep
// and wait is one wait on the stop signal, which a stop ends at once.
class StoppableClock final : public Clock {
public:
    explicit StoppableClock(const StopSignal& stop) : stop_(stop) {}
    std::uint32_t tickCount() override { return base_.tickCount(); }
    void sleep(std::uint32_t ms) override;
    void waitMoreThan(std::uint32_t ms) override;
    bool stopRequested() const override { return stop_.requested(); }

private:
    SteadyClock base_;
    const StopSignal& stop_;
};

// The process's steady clock (stateless, shared).
Clock& steadyClock();

// Returns only once more than `ms` milliseconds have passed on `clock` since entry (see
// Clock::waitMoreThan). Sleeps instead of spinning, so a waiting tool does not burn a core.
// Returns early once the clock's stop has been requested.
void waitMilliseconds(std::uint32_t ms, Clock& clock = steadyClock());

} // namespace kvtt
