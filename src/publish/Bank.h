#pragma once
#include "monitor/PackRounds.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvtt {

// What one pack read in one round, as far as the bank needs it; only values of that cycle.
struct BankShare {
    bool basicInfo = false;
    bool cellVoltages = false;
    std::int16_t current = 0;           // 10 mA, signed
    std::uint32_t totalVoltage = 0;     // 10 mV
    std::uint32_t remainingCapacity = 0; // 10 mAh
    std::uint32_t nominalCapacity = 0;  // 10 mAh
    std::uint8_t stateOfCharge = 0;     // %
    // The lowest and highest cell voltage read this cycle (mV) and their cells (from 1); none
    // when no voltage came.
    std::optional<std::uint16_t> lowestCell, highestCell;
    int lowestCellNumber = 0, highestCellNumber = 0;
    // The highest temperature read this cycle (0.1 K) and its sensor (from 1).
    std::optional<std::uint16_t> highestTemperature;
    int highestTemperatureSensor = 0;
    std::chrono::system_clock::time_point readAt;
};

// The bank's share of a pack's cycle: nothing when the cycle read nothing.
std::optional<BankShare> bankShare(const PackCycle& cycle);

// One round of the bank: the shares of the packs that answered in it.
struct BankRound {
    std::uint64_t round = 0;
    std::size_t packs = 0;                             // packs in the bank
    std::vector<std::pair<std::string, BankShare>> answered; // pack name and its share
};

// The bank's state message: totals in engineering units (current A, power W, capacities mAh,
// state of charge % weighted by nominal capacity, cell voltages V, temperature degrees C),
// each value from the packs that read it in this round only, with how many packs it covers;
// null where no pack covers it.
nlohmann::json bankStateJson(const BankRound& round);

// Collects the packs' cycles round by round and says when a round is complete: when every
// pack has finished that round, or has moved past it, or cannot take part in it any more
// (another pack has started a later round, so its time is over). A pack's reading that comes
// after its round closed is never summed into a later one.
class BankRounds {
public:
    explicit BankRounds(std::vector<std::string> packNames);

    // A pack starts a cycle of `round`; returns the rounds this closes, oldest first.
    std::vector<BankRound> starting(std::size_t pack, std::uint64_t round);
    // A pack has finished a cycle; returns the rounds this closes, oldest first.
    std::vector<BankRound> done(const PackCycle& cycle);

private:
    struct Open {
        std::vector<bool> started;
        std::vector<bool> finished;
        std::vector<std::optional<BankShare>> shares;
    };
    std::vector<BankRound> closeDue();
    Open& openRound(std::uint64_t round);

    std::vector<std::string> names_;
    std::vector<std::optional<std::uint64_t>> latestStarted_;
    std::optional<std::uint64_t> newestStarted_;
    std::uint64_t firstOpen_ = 0; // rounds before it are closed
    std::map<std::uint64_t, Open> open_;
};

} // namespace kvtt
