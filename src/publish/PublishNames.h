#pragma once
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace kvtt {

// Where a publisher's messages go: `prefix`/NAME/state, `prefix`/NAME/availability,
// `prefix`/bank/..., `prefix`/bridge/HOST/availability, and the discovery configs under
// `discoveryPrefix`.
struct PublishTopics {
    std::string prefix = "kvttools";
    std::string discoveryPrefix = "homeassistant";
    std::string host; // the machine's name, as topics may hold it

    std::string state(const std::string& pack) const { return prefix + "/" + pack + "/state"; }
    std::string availability(const std::string& pack) const { return prefix + "/" + pack + "/availability"; }
    std::string bridgeAvailability() const { return prefix + "/bridge/" + host + "/availability"; }
};

// The name of the bank's own topics and device ("kvttools/bank/state").
inline constexpr const char* BankName = "bank";

// Why a pack name cannot be used, or empty when it can: 1 to 32 letters (A-Z, a-z), digits, '_'
// or '-' (the name goes into topics, discovery ids and file names), and neither "bank" nor
// "bridge", whose topics are the publisher's own.
std::string packNameProblem(const std::string& name);
// Why a topic prefix cannot be used, or empty: not empty, no '+', '#', no empty level, no
// leading or trailing '/'.
std::string topicPrefixProblem(const std::string& prefix);
// The machine's name made fit for one topic level: '/', '+', '#' and controls become '_'.
std::string topicLevel(const std::string& text);

// "2026-03-07T10:15:30.123Z": a moment in ISO 8601, UTC, to the millisecond.
std::string isoTimeUtc(std::chrono::system_clock::time_point when);

// A pack's state message: what `kvtt status --json` prints for the cycle (raw units, null for
// every value whose request failed, "answered" and "failed"), with "time", the moment of the
// reading.
nlohmann::json packStateJson(const PackStatus& status, const MonitorCycleResult& result,
                             std::chrono::system_clock::time_point readAt);

} // namespace kvtt
