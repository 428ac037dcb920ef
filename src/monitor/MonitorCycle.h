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
    bool basicInfo = false;       // 0x03 answered with its whole fixed layout
    bool cellVoltages = false;    // 0x04 answered
    bool hardwareVersion = false; // 0x05 answered
    std::size_t cellVoltageCount = 0; // voltages 0x04 delivered this cycle (at most 32)
    // A cycle has data only when 0x03 or 0x04 answered; the hardware version alone is no
    // reading of the pack.
    bool answered() const { return basicInfo || cellVoltages; }
};

// One monitoring cycle: open COM (comNumber) at `baudRate` with `stopBitCode`, 100 ms, read
// 0x03, 30 ms, read 0x04, 30 ms, read 0x05, report, close. A failed read does not stop the
// cycle. The caller owns the link claim (LinkBusy) and clears it afterwards.
MonitorCycleResult runMonitorCycle(Port& port, int comNumber, std::uint32_t baudRate, int stopBitCode,
                                   PackStatus& status, std::atomic<std::int32_t>& state,
                                   const MonitorReports& reports, Clock& clock = steadyClock());
// The window's cycle: one stop bit, whatever the settings say.
inline MonitorCycleResult runMonitorCycle(Port& port, int comNumber, std::uint32_t baudRate, PackStatus& status,
                                          std::atomic<std::int32_t>& state, const MonitorReports& reports,
                                          Clock& clock = steadyClock())
{
    return runMonitorCycle(port, comNumber, baudRate, OneStopBit, status, state, reports, clock);
}

} // namespace kvtt
