#pragma once
#include "common/Clock.h"
#include "monitor/PackStatus.h"
#include "protocol/Port.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace kvtt {

// Values of the monitor state the cycle reports.
enum MonitorStateValue : std::int32_t {
    MonitorIdle = 0,
    MonitorOpenFailed = 1,
    MonitorReading = 10,
    MonitorReadOk = 40,
};

struct MonitorReports {
    std::function<void()> stateChanged; // the state was written; show it
    std::function<void()> cycleDone;    // the reads are done; PackStatus holds what answered
};

struct MonitorCycleResult {
    bool opened = false;
    bool basicInfo = false;
    bool cellVoltages = false;
    bool hardwareVersion = false;
    bool anyAnswer() const { return basicInfo || cellVoltages || hardwareVersion; }
};

// One monitoring cycle: open COM (comNumber) at `baudRate` with one stop bit, 100 ms, read
// 0x03, 30 ms, read 0x04, 30 ms, read 0x05, report, close. A failed read does not stop the
// cycle. The caller owns the link claim (LinkBusy) and clears it afterwards.
MonitorCycleResult runMonitorCycle(Port& port, int comNumber, std::uint32_t baudRate, PackStatus& status,
                                   std::atomic<std::int32_t>& state, const MonitorReports& reports,
                                   Clock& clock = steadyClock());

} // namespace kvtt
