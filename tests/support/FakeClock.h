#pragma once
#include "common/Clock.h"

#include <vector>

namespace kvtt::test {

// A clock that moves only when someone sleeps on it or advances it.
class FakeClock final : public Clock {
public:
    std::uint32_t tickCount() override { return now; }
    void sleep(std::uint32_t ms) override
    {
        sleeps.push_back(ms);
        now += ms;
    }
    void advance(std::uint32_t ms) { now += ms; }
    bool stopRequested() const override { return stop; }

    std::uint32_t now = 1000;
    bool stop = false; // a stop the code under test is asked for
    std::vector<std::uint32_t> sleeps;
};

} // namespace kvtt::test
