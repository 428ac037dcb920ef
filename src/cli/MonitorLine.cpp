// The one-line form of a monitoring cycle, shared by kvtt monitor and kvtt publish.
#include "cli/MonitorLine.h"

#include "monitor/StatusJson.h"

#include <algorithm>
#include <sstream>

namespace kvtt::cli {
namespace {

// Entry i names bit i of the protection flags.
const char* const ProtectionNames[ProtectionLampCount] = {
    "CELL OVP", "CELL UVP", "PACK OVP", "PACK UVP", "CHG OTP", "CHG UTP", "DSG OTP", "DSG UTP",
    "CHG OCP", "DSG OCP", "SHORT Circuit", "AFE ERROR", "SOFT LOCK", "CHGOVERTIME", "DSGOVERTIME"};

} // namespace

// Names every set bit below ProtectionLampCount, joined by commas. For example, flags 0x0005 give
// "CELL OVP, PACK OVP", and no set bits give "none".
std::string protectionText(std::uint16_t flags)
{
    std::string text;
    for (int i = 0; i < ProtectionLampCount; ++i)
        if (flags & (1u << i))
            text += (text.empty() ? "" : ", ") + std::string(ProtectionNames[i]);
    return text.empty() ? "none" : text;
}

std::string monitorLine(const PackStatus& s, const MonitorCycleResult& r)
{
    std::ostringstream line;
    if (r.basicInfo)
        line << formatTotalVoltage(s.totalVoltage) << " V  " << formatCurrent(s.current) << " A  SOC "
             << int(s.stateOfCharge) << " %";
    else
        line << "- V  - A  SOC - %";
    line << "  cells";
    // Starting lo at the highest value and hi at zero lets the first cell set both.
    std::uint16_t lo = 0xFFFF, hi = 0;
    // Only the voltages this cycle's reply held; cells beyond keep older values.
    const std::size_t cells = r.cellVoltages ? std::min<std::size_t>(cellsToShow(s, r), s.cellVoltagesRead) : 0;
    for (std::size_t i = 0; i < cells; ++i) {
        lo = std::min(lo, s.cellVoltages[i]);
        hi = std::max(hi, s.cellVoltages[i]);
    }
    if (cells)
        line << " " << formatCellVoltage(lo) << "-" << formatCellVoltage(hi) << " V";
    else
        line << " -";
    if (r.basicInfo) {
        line << "  T";
        for (std::size_t i = 0; i < shownTemperatureCount(s); ++i)
            line << (i ? "/" : " ") << (temperatureFresh(s, i) ? formatTemperature(s.temperatures[i]) : "-");
        line << " C  FET " << ((s.fetFlags & ChargeFetOn) ? "C" : "-") << ((s.fetFlags & DischargeFetOn) ? "D" : "-");
        // Only the low 15 bits trigger the PROTECT part.
        if (s.protectionFlags & 0x7FFF)
            line << "  PROTECT: " << protectionText(s.protectionFlags);
    }
    // The list of what was not read is always given in English.
    if (!r.complete())
        line << "  [not read: " << cycleFailuresText(r, Language::English) << "]";
    return line.str();
}

} // namespace kvtt::cli
