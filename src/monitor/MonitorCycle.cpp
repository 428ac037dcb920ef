/*
 * One monitoring cycle: it opens the port and reads three register blocks into the PackStatus in a
 * fixed order: basic info, then cell voltages, then the hardware version. For each part it records
 * the failure and the tick of a successful read, and it updates the shared state through the
 * report callbacks before closing the port. The helpers above it map each part to its register,
 * key and localised failure text.
 */
#include "monitor/MonitorCycle.h"

#include "monitor/MonitorTexts.h"
#include "protocol/BmsProtocol.h"
#include "protocol/LinkTexts.h"
#include "protocol/Registers.h"

#include <algorithm>

namespace kvtt {

// HardwareVersion, and any value outside the listed cases, maps to Reg::HardwareVersion;
// statusPartKey below works the same way.
std::uint8_t statusPartRegister(StatusPart part)
{
    switch (part) {
    case StatusPart::BasicInfo: return Reg::BasicInfo;
    case StatusPart::CellVoltages: return Reg::CellVoltages;
    case StatusPart::HardwareVersion: break;
    }
    return Reg::HardwareVersion;
}

const char* statusPartKey(StatusPart part)
{
    switch (part) {
    case StatusPart::BasicInfo: return "basicInfo";
    case StatusPart::CellVoltages: return "cellVoltages";
    case StatusPart::HardwareVersion: break;
    }
    return "hardwareVersion";
}

// Traditional Chinese takes a full-width colon before the failure text; with LinkFailure::None
// only the part's name is given.
std::string partFailureText(StatusPart part, LinkFailure failure, Language language)
{
    std::string text = MonitorText::PartNames[static_cast<std::size_t>(part)].text(language);
    if (failure != LinkFailure::None)
        text += (language == Language::TraditionalChinese ? "：" : ": ") + std::string(LinkText::failureText(failure).text(language));
    return text;
}

// Lists only the parts that were not read, joined by "; " in English and "；" otherwise. The text
// is empty when all three were read.
std::string cycleFailuresText(const MonitorCycleResult& result, Language language)
{
    std::string text;
    for (StatusPart part : {StatusPart::BasicInfo, StatusPart::CellVoltages, StatusPart::HardwareVersion}) {
        if (result.read(part))
            continue;
        if (!text.empty())
            text += language == Language::English ? "; " : "；";
        text += partFailureText(part, result.failure(part), language);
    }
    return text;
}

MonitorCycleResult runMonitorCycle(Port& port, int comNumber, std::uint32_t baudRate, int stopBitCode,
                                   PackStatus& status, std::atomic<std::int32_t>& state,
                                   const MonitorReports& reports, Clock& clock)
{
    MonitorCycleResult result;
    // Nothing of this cycle is read yet: whatever the record holds is from earlier cycles.
    for (PartReading& part : status.parts)
        part.fresh = false;
    // When the port cannot be opened, `opened` stays false, no part is read and all parts stay not
    // fresh.
    if (!port.open(comNumber, baudRate, stopBitCode)) {
        state = MonitorOpenFailed;
        if (reports.stateChanged)
            reports.stateChanged();
        return result;
    }
    result.opened = true;
    state = MonitorReading;
    if (reports.stateChanged)
        reports.stateChanged();
    clock.sleep(100);

    // A read that succeeds but fails decoding is turned into WrongReply. The failure is stored in
    // either case.
    auto readPart = [&](StatusPart part, auto decode) {
        RegisterBlock block{};
        LinkResult r = readRegister(port, statusPartRegister(part), block, clock);
        if (r && !decode(block))
            r = LinkFailure::WrongReply;
        result.failures[static_cast<std::size_t>(part)] = r.failure();
        if (r)
            status.part(part).tick = clock.tickCount(); // the decoder marked it read
        return static_cast<bool>(r);
    };
    // A reply too short for the layout decodes nothing and counts as no answer.
    result.basicInfo = readPart(StatusPart::BasicInfo, [&](const RegisterBlock& b) { return decodeBasicInfo(b, status); });
    // MonitorReadOk is set only by a successful basic-info or cell-voltage read; the hardware
    // version alone never sets it.
    if (result.basicInfo)
        state = MonitorReadOk;
    waitMilliseconds(30, clock);
    result.cellVoltages = readPart(StatusPart::CellVoltages, [&](const RegisterBlock& b) {
        decodeCellVoltages(b, status);
        // The first byte of the block, halved and capped at MaxCells, gives the count. For
        // example, 32 gives 16 cells.
        result.cellVoltageCount = std::min<std::size_t>(b[0] / 2, MaxCells);
        return true;
    });
    if (result.cellVoltages)
        state = MonitorReadOk;
    waitMilliseconds(30, clock);
    result.hardwareVersion = readPart(StatusPart::HardwareVersion, [&](const RegisterBlock& b) {
        decodeHardwareVersion(b, status);
        return true;
    });
    // stateChanged fires once after all three reads, and cycleDone gets the result before the port
    // is closed.
    if (reports.stateChanged)
        reports.stateChanged();
    if (reports.cycleDone)
        reports.cycleDone(result);
    port.close();
    return result;
}

} // namespace kvtt
