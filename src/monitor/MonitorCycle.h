#pragma once
#include "common/Clock.h"
#include "common/Language.h"
#include "monitor/PackStatus.h"
#include "protocol/Port.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kvtt {

// Values of the monitor state the cycle reports.
enum MonitorStateValue : std::int32_t {
    MonitorIdle = 0,
    MonitorOpenFailed = 1,
    MonitorReading = 10,
    MonitorReadOk = 40,
};

struct MonitorCycleResult {
    bool opened = false;
    bool basicInfo = false;       // 0x03 answered with its whole fixed layout
    bool cellVoltages = false;    // 0x04 answered
    bool hardwareVersion = false; // 0x05 answered
    std::size_t cellVoltageCount = 0; // voltages 0x04 delivered this cycle (at most 32)
    // Why each request failed (None for those that answered, and for all when the port did
    // not open). A reply to 0x03 too short for its layout is a wrong reply.
    std::array<LinkFailure, StatusPartCount> failures{};

    LinkFailure failure(StatusPart p) const { return failures[static_cast<std::size_t>(p)]; }
    bool read(StatusPart p) const
    {
        return p == StatusPart::BasicInfo ? basicInfo : p == StatusPart::CellVoltages ? cellVoltages : hardwareVersion;
    }
    // A cycle has data only when 0x03 or 0x04 answered; the hardware version alone is no
    // reading of the pack.
    bool answered() const { return basicInfo || cellVoltages; }
    // Every request of the cycle answered.
    bool complete() const { return basicInfo && cellVoltages && hardwareVersion; }
};

struct MonitorReports {
    std::function<void()> stateChanged; // the state was written; show it
    // The reads are done; PackStatus holds what answered, its parts say what is fresh.
    std::function<void(const MonitorCycleResult&)> cycleDone;
};

// The register each part is read from, and the part's name for people and for scripts.
std::uint8_t statusPartRegister(StatusPart part);
const char* statusPartKey(StatusPart part); // "basicInfo", "cellVoltages", "hardwareVersion"
// The requests of the cycle that failed and why, for people: "cell voltages (0x04): no reply;
// hardware version (0x05): the board refused the request" (UTF-8). Empty when all answered.
std::string cycleFailuresText(const MonitorCycleResult& result, Language language);
// One part's name and why it failed: "cell voltages (0x04): no reply".
std::string partFailureText(StatusPart part, LinkFailure failure, Language language);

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
