#include "monitor/StatusJson.h"

#include "common/Gbk.h"
#include "protocol/LinkTexts.h"

namespace kvtt {

std::size_t cellsToShow(const PackStatus& s, const MonitorCycleResult& r)
{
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

    // A reply may hold fewer voltages or temperatures than the board counts: those it did not
    // hold are null, never the older values the record keeps for them.
    json cells = json::array();
    for (std::size_t i = 0; i < cellsToShow(s, r); ++i)
        cells.push_back(cellFresh(s, i) ? json(s.cellVoltages[i]) : json(nullptr));
    j["cellVoltages"] = r.cellVoltages ? cells : json(nullptr);
    auto basic = [&](auto value) { return r.basicInfo ? json(value) : json(nullptr); };
    json temperatures = json::array();
    for (std::size_t i = 0; i < shownTemperatureCount(s); ++i)
        temperatures.push_back(temperatureFresh(s, i) ? json(s.temperatures[i]) : json(nullptr));
    j["temperatures"] = basic(temperatures);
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
    j["hardwareVersion"] = r.hardwareVersion ? json(Gbk::toUtf8(hardwareVersionText(s))) : json(nullptr);
    return j;
}

} // namespace kvtt
