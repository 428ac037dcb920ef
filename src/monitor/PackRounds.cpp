/*
 * Reads several packs at once, one thread per pack, each repeating the monitoring cycle on a
 * shared schedule of rounds that start at start_ plus round times the interval. Each worker owns
 * its record, cycle state and clock, and all of them share the stop signal.
 */
#include "monitor/PackRounds.h"

#include "common/Clock.h"

#include <thread>

namespace kvtt {

// Index of the first round whose start is not yet past: a ceiling division, e.g. 2500 ms elapsed
// at a 1000 ms interval gives 3, and exactly 2000 ms gives 2. No elapsed time, or no interval,
// gives round 0.
std::uint64_t nextRound(std::chrono::steady_clock::duration elapsed, std::chrono::milliseconds interval)
{
    if (elapsed <= std::chrono::steady_clock::duration::zero() || interval.count() <= 0)
        return 0;
    const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval);
    return static_cast<std::uint64_t>((elapsed + step - std::chrono::steady_clock::duration(1)) / step);
}

PackRounds::PackRounds(std::vector<PackPort> packs, std::chrono::milliseconds interval, int count)
    : packs_(std::move(packs)), interval_(interval), count_(count)
{
}

void PackRounds::stop()
{
    stop_.request();
}

bool PackRounds::waitUntil(std::chrono::steady_clock::time_point when)
{
    return !stop_.sleepUntil(when, StopSignal::Wake::Loose);
}

void PackRounds::run(const Reports& reports)
{
    start_ = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    workers.reserve(packs_.size());
    for (std::size_t i = 0; i < packs_.size(); ++i)
        workers.emplace_back([this, i, &reports] { work(i, reports); });
    for (auto& w : workers)
        w.join();
}

void PackRounds::work(std::size_t index, const Reports& reports)
{
    const PackPort& pack = packs_[index];
    // The pack's own record and clock: nothing of one pack is shared with another's worker.
    StoppableClock clock(stop_);
    PackCycle cycle;
    cycle.pack = index;
    std::atomic<std::int32_t> state{MonitorIdle};
    MonitorReports cycleReports;
    // Overwrites the stamp taken before the cycle with the time its reads finished.
    cycleReports.cycleDone = [&](const MonitorCycleResult&) { cycle.readAt = std::chrono::system_clock::now(); };
    std::uint64_t round = 0;
    // A count of 0 means rounds go on until a stop.
    for (int done = 0; !stopped() && (count_ == 0 || done < count_);) {
        if (!waitUntil(start_ + round * interval_))
            break;
        if (reports.starting)
            reports.starting(index, round);
        cycle.readAt = std::chrono::system_clock::now();
        cycle.result = runMonitorCycle(*pack.port, pack.comNumber, pack.baudRate, pack.stopBitCode, cycle.status,
                                       state, cycleReports, clock);
        if (stopped())
            break; // cut short: neither shown nor published
        ++done;
        cycle.round = round;
        cycle.cycle = done;
        if (reports.done)
            reports.done(cycle);
        // Moves on at least one round and skips any round whose start has passed, e.g. a 2.5 s
        // cycle on a 1 s interval goes from round 0 to round 3.
        round = std::max(round + 1, nextRound(std::chrono::steady_clock::now() - start_, interval_));
    }
}

} // namespace kvtt
