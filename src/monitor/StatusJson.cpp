/*
 * Builds the JSON form of one cycle from the record and the cycle's result. Each request's outcome
 * decides whether its fields appear or are written as null.
 */
#include "monitor/StatusJson.h"

#include "common/Gbk.h"
#include "protocol/LinkTexts.h"

namespace kvtt {

std::size_t cellsToShow(const PackStatus& s, const MonitorCycleResult& r)
{
    // Without this cycle's basic information the stored cellCount may be old or still zero, so the
    // number of voltages register 0x04 delivered is used instead.
    if (!r.basicInfo && r.cellVoltages)
        return r.cellVoltageCount;
    return shownCellCount(s);
}

nlohmann::json statusJson(const PackStatus& s, const MonitorCycleResult& r)
{
    using nlohmann::json;
    json j;
    j["answered"] = {{"basicInfo", r.basicInfo}, {"cellVoltages", r.cellVoltages}, {"hardwareVersion", r.hardwareVersion}};
    json failed = json::array();
    // Failures are listed only once the port opened; a cycle that never opened it gives an empty
    // list, even though every answered flag is false.
    if (r.opened) {
        for (StatusPart part : {StatusPart::BasicInfo, StatusPart::CellVoltages, StatusPart::HardwareVersion}) {
            if (r.read(part))
                continue;
            failed.push_back({{"request", statusPartKey(part)},
                              {"register", statusPartRegister(part)},
                              {"reason", LinkText::failureKey(r.failure(part))}});
        }
    }
    j["failed"] = failed;

    const auto cells = static_cast<std::ptrdiff_t>(cellsToShow(s, r));
    j["cellVoltages"] = r.cellVoltages ? json(std::vector<std::uint16_t>(s.cellVoltages.begin(), s.cellVoltages.begin() + cells))
                                       : json(nullptr);
    // Every basic-information field below goes through this lambda, so each one is null unless
    // that request answered in this cycle.
    auto basic = [&](auto value) { return r.basicInfo ? json(value) : json(nullptr); };
    const auto sensors = static_cast<std::ptrdiff_t>(shownTemperatureCount(s));
    j["temperatures"] = basic(std::vector<std::uint16_t>(s.temperatures.begin(), s.temperatures.begin() + sensors));
    j["cellCount"] = basic(s.cellCount);
    j["temperatureCount"] = basic(s.temperatureCount);
    j["totalVoltage"] = basic(s.totalVoltage);
    j["current"] = basic(s.current);
    j["remainingCapacity"] = basic(s.remainingCapacity);
    j["nominalCapacity"] = basic(s.nominalCapacity);
    j["stateOfCharge"] = basic(s.stateOfCharge);
    j["cycleCount"] = basic(s.cycleCount);
    j["softwareVersion"] = basic(s.softwareVersion);
    j["productionDate"] = basic(s.productionDate);
    j["protectionFlags"] = basic(s.protectionFlags);
    j["balanceFlags"] = basic(s.balanceFlags);
    j["fetFlags"] = basic(s.fetFlags);
    j["hardwareVersionLength"] = r.hardwareVersion ? json(s.hardwareVersionLength) : json(nullptr);
    // The stored bytes are GBK and are converted to UTF-8 for the JSON text.
    j["hardwareVersion"] = r.hardwareVersion ? json(Gbk::toUtf8(hardwareVersionText(s))) : json(nullptr);
    return j;
}

} // namespace kvtt
