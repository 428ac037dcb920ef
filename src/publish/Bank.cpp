/*
 * Turns one pack's reading into a BankShare of totals and extremes, and merges the shares of one
 * round into a bank-wide JSON state. BankRounds tracks, for each round, which packs have started
 * and finished it. starting and done both record progress and then call closeDue, which closes the
 * rounds that are due and returns them for bankStateJson.
 */
#include "publish/Bank.h"

#include "monitor/StatusJson.h"
#include "publish/PublishNames.h"

#include <algorithm>
#include <cmath>

namespace kvtt {

std::optional<BankShare> bankShare(const PackCycle& cycle)
{
    const MonitorCycleResult& r = cycle.result;
    const PackStatus& s = cycle.status;
    // A pack that did not answer gives no share; the round then counts it only among its packs.
    if (!r.answered())
        return std::nullopt;
    BankShare share;
    share.readAt = cycle.readAt;
    if (r.basicInfo) {
        share.basicInfo = true;
        share.current = signedCurrent(s);
        share.totalVoltage = s.totalVoltage;
        share.remainingCapacity = s.remainingCapacity;
        share.nominalCapacity = s.nominalCapacity;
        share.stateOfCharge = s.stateOfCharge;
        // Only sensors that are both shown and actually read are scanned; numbering starts at 1,
        // and the first of several equal readings wins.
        const std::size_t sensors = std::min<std::size_t>(shownTemperatureCount(s), s.temperaturesRead);
        for (std::size_t i = 0; i < sensors; ++i) {
            if (!share.highestTemperature || s.temperatures[i] > *share.highestTemperature) {
                share.highestTemperature = s.temperatures[i];
                share.highestTemperatureSensor = static_cast<int>(i + 1);
            }
        }
    }
    if (r.cellVoltages) {
        share.cellVoltages = true;
        // Lowest and highest are found in one pass and are set together on the first cell, so a
        // share with a lowest cell always has a highest one.
        const std::size_t cells = std::min<std::size_t>(cellsToShow(s, r), s.cellVoltagesRead);
        for (std::size_t i = 0; i < cells; ++i) {
            const std::uint16_t v = s.cellVoltages[i];
            if (!share.lowestCell || v < *share.lowestCell) {
                share.lowestCell = v;
                share.lowestCellNumber = static_cast<int>(i + 1);
            }
            if (!share.highestCell || v > *share.highestCell) {
                share.highestCell = v;
                share.highestCellNumber = static_cast<int>(i + 1);
            }
        }
    }
    return share;
}

namespace {

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

nlohmann::json bankStateJson(const BankRound& round)
{
    using nlohmann::json;
    json j;
    std::chrono::system_clock::time_point newest{};
    int basicPacks = 0, cellPacks = 0, temperaturePacks = 0;
    double current = 0, power = 0, remaining = 0, nominal = 0, weightedSoc = 0;
    json lowest = nullptr, highest = nullptr, hottest = nullptr;
    std::optional<std::uint16_t> lowestMv, highestMv, hottestRaw;
    json answered = json::array();
    for (const auto& [name, share] : round.answered) {
        answered.push_back(name);
        newest = std::max(newest, share.readAt);
        if (share.basicInfo) {
            ++basicPacks;
            // Raw current and voltage are in hundredths: a current of 1250 and a voltage of 5200
            // give 12.5 × 52 = 650 for power.
            const double amps = share.current * 0.01;
            current += amps;
            power += share.totalVoltage * 0.01 * amps;
            remaining += share.remainingCapacity * 10.0;
            nominal += share.nominalCapacity * 10.0;
            // Charge is weighted by nominal capacity: a pack at 80 with nominal 100 and one at 50
            // with nominal 300 give (80·1000 + 50·3000) / 4000 = 57.5.
            weightedSoc += share.stateOfCharge * share.nominalCapacity * 10.0;
            if (share.highestTemperature) {
                ++temperaturePacks;
                if (!hottestRaw || *share.highestTemperature > *hottestRaw) {
                    hottestRaw = share.highestTemperature;
                    // The raw temperature is counted in tenths above ZeroCelsiusRaw: a raw value
                    // 253 above it gives 25.3.
                    hottest = {{"temperature", rounded((*share.highestTemperature - int(ZeroCelsiusRaw)) * 0.1, 1)},
                               {"pack", name},
                               {"sensor", share.highestTemperatureSensor}};
                }
            }
        }
        if (share.cellVoltages && share.lowestCell) {
            ++cellPacks;
            if (!lowestMv || *share.lowestCell < *lowestMv) {
                lowestMv = share.lowestCell;
                lowest = {{"voltage", rounded(*share.lowestCell * 0.001, 3)}, {"pack", name}, {"cell", share.lowestCellNumber}};
            }
            if (!highestMv || *share.highestCell > *highestMv) {
                highestMv = share.highestCell;
                highest = {{"voltage", rounded(*share.highestCell * 0.001, 3)}, {"pack", name}, {"cell", share.highestCellNumber}};
            }
        }
    }
    // Totals that come from basic info are null, not zero, when no pack in the round reported
    // basic info.
    auto basic = [&](double value, int decimals) { return basicPacks ? json(rounded(value, decimals)) : json(nullptr); };
    j["time"] = isoTimeUtc(newest);
    j["packs"] = round.packs;
    j["answered"] = round.answered.size();
    j["answeredPacks"] = answered;
    j["basicInfoPacks"] = basicPacks;
    j["cellVoltagePacks"] = cellPacks;
    j["temperaturePacks"] = temperaturePacks;
    j["current"] = basic(current, 2);
    j["power"] = basic(power, 1);
    j["remainingCapacity"] = basic(remaining, 0);
    j["nominalCapacity"] = basic(nominal, 0);
    // Also null when the nominal total is zero, which would divide by zero.
    j["stateOfCharge"] = basicPacks && nominal > 0 ? json(rounded(weightedSoc / nominal, 1)) : json(nullptr);
    j["lowestCell"] = lowest;
    j["highestCell"] = highest;
    j["highestTemperature"] = hottest;
    // The first pack with cells sets both lowestMv and highestMv, so highestMv is present whenever
    // lowestMv is.
    j["cellDifference"] = lowestMv ? json(*highestMv - *lowestMv) : json(nullptr); // mV
    return j;
}

// latestStarted_ holds one empty entry per pack until that pack starts a round.
BankRounds::BankRounds(std::vector<std::string> packNames)
    : names_(std::move(packNames)), latestStarted_(names_.size())
{
}

BankRounds::Open& BankRounds::openRound(std::uint64_t round)
{
    // A round seen for the first time gets one unstarted, unfinished and shareless slot per pack.
    auto [it, added] = open_.try_emplace(round);
    if (added) {
        it->second.started.assign(names_.size(), false);
        it->second.finished.assign(names_.size(), false);
        it->second.shares.assign(names_.size(), std::nullopt);
    }
    return it->second;
}

std::vector<BankRound> BankRounds::starting(std::size_t pack, std::uint64_t round)
{
    // Rounds already closed are ignored, so a late start cannot reopen one; `pack` must be an
    // index into the pack names.
    if (round < firstOpen_)
        return {};
    latestStarted_[pack] = round;
    newestStarted_ = std::max(newestStarted_.value_or(round), round);
    openRound(round).started[pack] = true;
    return closeDue();
}

std::vector<BankRound> BankRounds::done(const PackCycle& cycle)
{
    // A late result for a closed round is dropped, but closeDue still runs.
    if (cycle.round >= firstOpen_) {
        Open& open = openRound(cycle.round);
        open.finished[cycle.pack] = true;
        open.shares[cycle.pack] = bankShare(cycle);
    }
    return closeDue();
}

std::vector<BankRound> BankRounds::closeDue()
{
    std::vector<BankRound> closed;
    while (!open_.empty()) {
        auto it = open_.begin();
        const std::uint64_t round = it->first;
        const Open& open = it->second;
        // The time of the round is over once any pack has started a later one.
        const bool over = newestStarted_ && *newestStarted_ > round;
        // Example with packs A and B: both start round 5, A finishes, and B is still reading, so
        // round 5 stays open. When A starts round 6, newestStarted_ becomes 6, B counts as over,
        // and round 5 closes with A's share alone; B's later result for 5 is dropped.
        bool complete = true;
        for (std::size_t p = 0; p < names_.size() && complete; ++p) {
            if (open.finished[p])
                continue;
            const bool movedOn = latestStarted_[p] && *latestStarted_[p] > round;
            if (movedOn || over)
                continue;
            complete = false; // still reading this round, or about to start it
        }
        // The loop stops at the first round still waiting and leaves the rest open.
        if (!complete)
            break;
        BankRound bank;
        bank.round = round;
        bank.packs = names_.size();
        for (std::size_t p = 0; p < names_.size(); ++p)
            if (open.finished[p] && open.shares[p])
                bank.answered.emplace_back(names_[p], *open.shares[p]);
        bool anyStarted = false;
        for (bool s : open.started)
            anyStarted = anyStarted || s;
        // A round made only by results, which no pack started, is not returned but is still closed
        // and erased.
        if (anyStarted)
            closed.push_back(std::move(bank));
        firstOpen_ = round + 1;
        open_.erase(it);
    }
    return closed;
}

} // namespace kvtt
