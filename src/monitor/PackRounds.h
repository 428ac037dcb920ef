#pragma once
#include "common/StopSignal.h"
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"
#include "protocol/Port.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvtt {

// One pack of a bank read side by side: its own port, used by its own worker only.
struct PackPort {
    std::string name;
    Port* port = nullptr;
    int comNumber = 0;
    std::uint32_t baudRate = 9600;
    int stopBitCode = OneStopBit;
};

// One monitoring cycle of one pack, as its worker hands it on.
struct PackCycle {
    std::size_t pack = 0;     // index in the list of packs
    std::uint64_t round = 0;  // the round it was read in: 0 at the start, one more each interval
    int cycle = 0;            // this pack's own cycle number, from 1
    std::chrono::system_clock::time_point readAt; // when its reads were done
    MonitorCycleResult result;
    PackStatus status;        // the pack's record after the cycle; only what `result` read is of this cycle
};

// Reads several packs at once, one worker thread and one port each. The cycles are aligned
// on rounds: round k starts `interval` x k after the start for every pack, so that the packs
// of a bank are read at the same moments. A pack whose cycle runs past the next round's start
// (a silent board waits out its time-outs) skips the rounds it missed and starts with the
// next one; it never delays another pack.
class PackRounds {
public:
    struct Reports {
        // Both run on the pack's worker thread.
        std::function<void(std::size_t pack, std::uint64_t round)> starting;
        std::function<void(const PackCycle&)> done;
    };

    PackRounds(std::vector<PackPort> packs, std::chrono::milliseconds interval, int count = 0);
    PackRounds(const PackRounds&) = delete;
    PackRounds& operator=(const PackRounds&) = delete;

    // Runs every pack's worker until each has done `count` cycles (0: until stop()) and
    // returns once all have ended. A cycle cut short by stop() is not reported.
    void run(const Reports& reports);
    // Ends the workers within moments, also while they wait on a silent board. Any thread.
    void stop();
    bool stopped() const { return stop_.requested(); }
    // What the packs' ports and clocks wait on (SerialPort::setStopSignal).
    const StopSignal& stopSignal() const { return stop_; }

    const std::vector<PackPort>& packs() const { return packs_; }
    std::chrono::milliseconds interval() const { return interval_; }

private:
    void work(std::size_t pack, const Reports& reports);
    // Waits until `when` or a stop; false on a stop.
    bool waitUntil(std::chrono::steady_clock::time_point when);

    std::vector<PackPort> packs_;
    std::chrono::milliseconds interval_;
    int count_;
    std::chrono::steady_clock::time_point start_;
    StopSignal stop_;
};

// The round that starts first at or after `elapsed` since the start.
std::uint64_t nextRound(std::chrono::steady_clock::duration elapsed, std::chrono::milliseconds interval);

} // namespace kvtt
