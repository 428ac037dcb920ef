#pragma once
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"

#include <cstdint>
#include <string>

namespace kvtt::cli {

// The protection flags set, by their lamps' names ("CELL OVP, CHG OCP"), or "none".
std::string protectionText(std::uint16_t flags);

// One line of a cycle: the values its requests read; "-" for those of a request that failed,
// which the line then names.
std::string monitorLine(const PackStatus& s, const MonitorCycleResult& r);

} // namespace kvtt::cli
