#include "monitor/MonitorCycle.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

#include <algorithm>

namespace kvtt {

MonitorCycleResult runMonitorCycle(Port& port, int comNumber, std::uint32_t baudRate, int stopBitCode,
                                   PackStatus& status, std::atomic<std::int32_t>& state,
                                   const MonitorReports& reports, Clock& clock)
{
    auto report = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    MonitorCycleResult result;
    if (!port.open(comNumber, baudRate, stopBitCode)) {
        state = MonitorOpenFailed;
        report(reports.stateChanged);
        return result;
    }
    result.opened = true;
    state = MonitorReading;
    report(reports.stateChanged);
    clock.sleep(100);

    RegisterBlock block{};
    // A reply too short for the layout decodes nothing and counts as no answer.
    if (readRegister(port, Reg::BasicInfo, block, clock) && decodeBasicInfo(block, status)) {
        state = MonitorReadOk;
        result.basicInfo = true;
    }
    waitMilliseconds(30, clock);
    block = {};
    if (readRegister(port, Reg::CellVoltages, block, clock)) {
        state = MonitorReadOk;
        decodeCellVoltages(block, status);
        result.cellVoltages = true;
        result.cellVoltageCount = std::min<std::size_t>(block[0] / 2, MaxCells);
    }
    waitMilliseconds(30, clock);
    block = {};
    if (readRegister(port, Reg::HardwareVersion, block, clock)) {
        decodeHardwareVersion(block, status);
        result.hardwareVersion = true;
    }
    report(reports.stateChanged);
    report(reports.cycleDone);
    port.close();
    return result;
}

} // namespace kvtt
