/*
 * Checks StopSignal::sleepUntil in both wake modes. It returns false after sleeping to its
 * deadline, or at once for a past one. It returns true as soon as request() is called from another
 * thread. A request stays in force until reset().
 */
#include "common/StopSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace kvtt;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

// Each test runs once per wake mode.
const StopSignal::Wake Wakes[] = {StopSignal::Wake::Punctual, StopSignal::Wake::Loose};

} // namespace

TEST(StopSignal, ASleepLastsUntilItsDeadlineUnlessStopped)
{
    StopSignal stop;
    for (const auto wake : Wakes) {
        const auto t0 = Steady::now();
        EXPECT_FALSE(stop.sleepUntil(t0 + 30ms, wake));
        EXPECT_GE(Steady::now() - t0, 30ms) << "woke before its deadline";
        // A past deadline returns false without waiting.
        EXPECT_FALSE(stop.sleepUntil(t0, wake)) << "a deadline in the past";
    }
}

TEST(StopSignal, AStopFromAnotherThreadEndsTheSleepAtOnce)
{
    for (const auto wake : Wakes) {
        // A fresh signal for each mode, because a request from the previous round would stay until
        // reset.
        StopSignal stop;
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            stop.request();
        });
        const auto t0 = Steady::now();
        EXPECT_TRUE(stop.sleepUntil(t0 + 60s, wake));
        // The 30 s bound is far below the 60 s deadline yet leaves room for a slow machine after
        // the 50 ms stopper delay.
        EXPECT_LT(Steady::now() - t0, 30s) << "the minute-long sleep ran on";
        stopper.join();
        EXPECT_TRUE(stop.requested());
    }
}

TEST(StopSignal, ARequestStaysUntilReset)
{
    StopSignal stop;
    stop.request();
    for (const auto wake : Wakes)
        EXPECT_TRUE(stop.sleepUntil(Steady::now() + 60s, wake)); // no wait at all
    stop.reset();
    EXPECT_FALSE(stop.requested());
    const auto t0 = Steady::now();
    // Without a wake mode, the call uses sleepUntil's default.
    EXPECT_FALSE(stop.sleepUntil(t0 + 20ms)) << "the old request still ended the sleep";
    EXPECT_GE(Steady::now() - t0, 20ms);
}
