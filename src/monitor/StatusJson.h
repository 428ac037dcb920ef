#pragma once
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"

#include <nlohmann/json.hpp>

namespace kvtt {

// One cycle's reading for scripts and other programs, in the board's raw units under the
// record's own names. A value whose request did not answer in this cycle is null, never an
// older value; "answered" tells for each request whether it answered, and "failed" lists
// the requests that did not, with their register and why ("noReply", "wrongReply",
// "badChecksum", "refused", ...).
nlohmann::json statusJson(const PackStatus& status, const MonitorCycleResult& result);

// The cells worth showing after a cycle: the reported count once basic information has come
// in this cycle; without it, the voltages register 0x04 delivered.
std::size_t cellsToShow(const PackStatus& status, const MonitorCycleResult& result);

} // namespace kvtt
