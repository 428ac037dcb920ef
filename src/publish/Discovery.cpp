/*
 * Builds the retained Home Assistant MQTT discovery configs for each pack and for the bank. Each
 * value becomes an Entity made by sensor() or binary(). Its value template, often from scaled() or
 * element(), turns one field of the device's state JSON into its unit, or into none. configs()
 * then turns every Entity into one JSON payload on a topic under the discovery prefix. A pack's
 * list grows with its layout's cells and sensors, while the bank's templates read values its state
 * message already holds in units. Ids and topics come from discoveryNode(), so all of a device's
 * configs carry the same node.
 */
#include "publish/Discovery.h"

#include "common/Tri.h"
#include "publish/PublishTexts.h"

#include <nlohmann/json.hpp>

namespace kvtt {
namespace {

using Json = nlohmann::ordered_json;

// A value template's guard: the value, or none (an unknown state) when the field is null.
std::string scaled(const std::string& field, const std::string& factor, int decimals)
{
    // Example: scaled("totalVoltage", "0.01", 2) turns a raw 5234 into 52.34. The null test comes
    // first, so a missing field never reaches the multiplication.
    return "{{ none if value_json." + field + " is none else (value_json." + field + " * " + factor + ") | round(" +
           std::to_string(decimals) + ") }}";
}

// Element `index` of a list field (cells, temperatures): none when the list is null, shorter,
// or holds null there (not read this cycle).
std::string element(const std::string& field, std::size_t index, const std::string& expression, int decimals)
{
    // The index is written into the template as text. The guard tests a null list, then the
    // length, then a null entry, so v[i] is never read out of range. The caller's expression must
    // use the same index: index 2 with "v[2] * 0.001" maps 3300 to 3.3.
    const std::string i = std::to_string(index);
    return "{% set v = value_json." + field + " %}{{ ((" + expression + ") | round(" + std::to_string(decimals) +
           ")) if v is not none and v | length > " + i + " and v[" + i + "] is not none else none }}";
}

// One discovered entity. A null pointer or a precision below zero leaves that key out of the
// config, so each entity states only what applies to it.
struct Entity {
    std::string component; // sensor, binary_sensor
    std::string key;
    std::string name;
    std::string template_;
    const char* deviceClass = nullptr;
    const char* unit = nullptr;
    const char* stateClass = nullptr;
    int precision = -1;
    const char* icon = nullptr;
};

// Binds an entity to the sensor component; precision and icon are left out unless given.
Entity sensor(std::string key, std::string name, std::string tmpl, const char* deviceClass, const char* unit,
              const char* stateClass, int precision = -1, const char* icon = nullptr)
{
    return {"sensor", std::move(key), std::move(name), std::move(tmpl), deviceClass, unit, stateClass, precision, icon};
}

// Binary sensors carry no unit, state class or precision. The templates given to them here yield
// 'ON', 'OFF' or none.
Entity binary(std::string key, std::string name, std::string tmpl, const char* deviceClass = nullptr,
              const char* icon = nullptr)
{
    return {"binary_sensor", std::move(key), std::move(name), std::move(tmpl), deviceClass, nullptr, nullptr, -1, icon};
}

std::string idPart(const std::string& text)
{
    // Works byte by byte, so each byte of a multibyte UTF-8 character becomes its own '_'. For
    // example "my pack.1" becomes "my_pack_1", which means distinct names can map to the same id.
    std::string out;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        out += ok ? c : '_';
    }
    return out;
}

std::vector<RetainedMessage> configs(const PublishTopics& topics, const std::string& device,
                                     const std::vector<Entity>& entities, const Json& deviceInfo,
                                     const std::string& stateTopic, const std::string& availabilityTopic)
{
    const std::string node = discoveryNode(topics, device);
    std::vector<RetainedMessage> out;
    // Each entity yields one message on prefix/component/node/key/config with unique id node_key.
    // A key must therefore be unique within one device, or two entities share a topic and an id.
    for (const Entity& e : entities) {
        Json c;
        c["name"] = e.name;
        c["unique_id"] = node + "_" + e.key;
        c["state_topic"] = stateTopic;
        c["value_template"] = e.template_;
        if (e.deviceClass)
            c["device_class"] = e.deviceClass;
        if (e.unit)
            c["unit_of_measurement"] = e.unit;
        if (e.stateClass)
            c["state_class"] = e.stateClass;
        if (e.precision >= 0)
            c["suggested_display_precision"] = e.precision;
        if (e.icon)
            c["icon"] = e.icon;
        // With availability_mode "all", the entity is available only while both the device's topic
        // and the bridge's topic report online. Either one going offline makes every entity
        // unavailable.
        c["availability"] = Json::array({Json{{"topic", availabilityTopic}}, Json{{"topic", topics.bridgeAvailability()}}});
        c["availability_mode"] = "all";
        c["device"] = deviceInfo;
        c["origin"] = {{"name", "KVTTools"}, {"sw_version", KVTT_VERSION}};
        // The payload is the dumped ordered_json, so keys appear in the order they were set above.
        out.push_back({topics.discoveryPrefix + "/" + e.component + "/" + node + "/" + e.key + "/config", c.dump()});
    }
    return out;
}

} // namespace

std::string discoveryNode(const PublishTopics& topics, const std::string& pack)
{
    // The prefix and the pack name go through idPart separately and are joined with '_'.
    return idPart(topics.prefix) + "_" + idPart(pack);
}

std::vector<RetainedMessage> packDiscovery(const PublishTopics& topics, const std::string& pack,
                                           const PackLayout& layout, Language language)
{
    namespace T = PublishText;
    auto name = [&](const Tri& tri) { return std::string(tri.text(language)); };
    // Reads current as two's complement: values from 32768 up are negative. For example, 65436 -
    // 65536 = -100, shown as -1.00 A.
    const std::string signedCurrent = "((i - 65536) if i >= 32768 else i)";
    // Power multiplies both scaled values inside the template. For example, totalVoltage 5200 and
    // current 65436 give 52.00 V × -1.00 A = -52.0 W; either one null gives none.
    std::vector<Entity> e{
        sensor("totalVoltage", name(T::Voltage), scaled("totalVoltage", "0.01", 2), "voltage", "V", "measurement", 2),
        sensor("current", name(T::Current),
               "{% set i = value_json.current %}{{ none if i is none else (" + signedCurrent + " * 0.01) | round(2) }}",
               "current", "A", "measurement", 2),
        sensor("power", name(T::Power),
               "{% set u = value_json.totalVoltage %}{% set i = value_json.current %}{{ none if u is none or i is none "
               "else (u * 0.01 * " + signedCurrent + " * 0.01) | round(1) }}",
               "power", "W", "measurement", 1),
        sensor("stateOfCharge", name(T::StateOfCharge), scaled("stateOfCharge", "1", 0), "battery", "%", "measurement", 0),
        sensor("remainingCapacity", name(T::RemainingCapacity), scaled("remainingCapacity", "10", 0), nullptr, "mAh",
               "measurement", 0, "mdi:battery-arrow-down-outline"),
        sensor("nominalCapacity", name(T::NominalCapacity), scaled("nominalCapacity", "10", 0), nullptr, "mAh",
               "measurement", 0, "mdi:battery-outline"),
        sensor("cycleCount", name(T::Cycles), scaled("cycleCount", "1", 0), nullptr, nullptr, "total_increasing", 0,
               "mdi:battery-sync-outline"),
    };
    // One sensor per cell, with keys counting from 1 (cell1, cell2, ...) while list indexes count
    // from 0. The number of configs therefore follows layout.cells.
    for (std::size_t i = 0; i < layout.cells; ++i)
        e.push_back(sensor("cell" + std::to_string(i + 1), fillText(T::CellVoltage, language, std::to_string(i + 1)),
                           element("cellVoltages", i, "v[" + std::to_string(i) + "] * 0.001", 3), "voltage", "V",
                           "measurement", 3));
    // Drops null entries and treats a null list as empty, so minimum, maximum and difference use
    // only cells read this cycle. With no cell read, all three give none.
    const std::string readCells = "{% set v = (value_json.cellVoltages or []) | reject('none') | list %}";
    e.push_back(sensor("lowestCell", name(T::LowestCell),
                       readCells + "{{ ((v | min) * 0.001) | round(3) if v else none }}", "voltage", "V", "measurement", 3));
    e.push_back(sensor("highestCell", name(T::HighestCell),
                       readCells + "{{ ((v | max) * 0.001) | round(3) if v else none }}", "voltage", "V", "measurement", 3));
    // The difference stays in mV, the raw cell unit, with no scaling: 3350 and 3310 give 40.
    e.push_back(sensor("cellDifference", name(T::CellDifference),
                       readCells + "{{ ((v | max) - (v | min)) if v else none }}", "voltage", "mV", "measurement", 0));
    // Temperatures arrive in 0.1 K, so subtracting 2731 and scaling by 0.1 gives °C: 2981 becomes
    // 25.0.
    for (std::size_t i = 0; i < layout.sensors; ++i)
        e.push_back(sensor("temperature" + std::to_string(i + 1),
                           fillText(T::Temperature, language, std::to_string(i + 1)),
                           element("temperatures", i, "(v[" + std::to_string(i) + "] - 2731) * 0.1", 1), "temperature",
                           "°C", "measurement", 1));
    // The charge FET is bit 0 of fetFlags and the discharge FET is bit 1. For example, fetFlags 2
    // gives charge OFF and discharge ON.
    e.push_back(binary("chargeFet", name(T::ChargeFet),
                       "{% set f = value_json.fetFlags %}{{ none if f is none else ('ON' if f % 2 == 1 else 'OFF') }}",
                       nullptr, "mdi:battery-charging"));
    e.push_back(binary("dischargeFet", name(T::DischargeFet),
                       "{% set f = value_json.fetFlags %}{{ none if f is none else ('ON' if (f // 2) % 2 == 1 else 'OFF') }}",
                       nullptr, "mdi:battery-minus"));
    // Balancing shows ON when any bit of balanceFlags is set.
    e.push_back(binary("balancing", name(T::Balancing),
                       "{% set b = value_json.balanceFlags %}{{ none if b is none else ('ON' if b > 0 else 'OFF') }}",
                       nullptr, "mdi:scale-balance"));
    // Bits 0 to 14 are protections; bit 15 is not one.
    e.push_back(binary("protection", name(T::Protection),
                       "{% set p = value_json.protectionFlags %}{{ none if p is none else ('ON' if p % 32768 > 0 else 'OFF') }}",
                       "problem"));

    // One device per pack, identified by its node. sw_version is added only once the version text
    // has been read, so the payloads differ before and after it arrives.
    Json device{{"identifiers", Json::array({discoveryNode(topics, pack)})},
                {"name", pack},
                {"model", name(T::PackModel)}};
    if (!layout.version.empty())
        device["sw_version"] = layout.version;
    return configs(topics, pack, e, device, topics.state(pack), topics.availability(pack));
}

std::vector<RetainedMessage> bankDiscovery(const PublishTopics& topics, Language language)
{
    namespace T = PublishText;
    // The bank's state already holds values in units, so most templates below pass a field through
    // unchanged.
    auto name = [&](const Tri& tri) { return std::string(tri.text(language)); };
    // Reads one member of an object field, such as lowestCell.pack. A null object, where no pack
    // covered the value, gives none.
    auto field = [](const std::string& f, const std::string& member) {
        return "{% set x = value_json." + f + " %}{{ x." + member + " if x is not none else none }}";
    };
    std::vector<Entity> e{
        sensor("current", name(T::Current), "{{ value_json.current }}", "current", "A", "measurement", 2),
        sensor("power", name(T::Power), "{{ value_json.power }}", "power", "W", "measurement", 1),
        sensor("stateOfCharge", name(T::StateOfCharge), "{{ value_json.stateOfCharge }}", "battery", "%",
               "measurement", 1),
        sensor("remainingCapacity", name(T::RemainingCapacity), "{{ value_json.remainingCapacity }}", nullptr, "mAh",
               "measurement", 0, "mdi:battery-arrow-down-outline"),
        sensor("nominalCapacity", name(T::NominalCapacity), "{{ value_json.nominalCapacity }}", nullptr, "mAh",
               "measurement", 0, "mdi:battery-outline"),
        sensor("lowestCell", name(T::LowestCell), field("lowestCell", "voltage"), "voltage", "V", "measurement", 3),
        sensor("lowestCellPack", name(T::LowestCellPack), field("lowestCell", "pack"), nullptr, nullptr, nullptr, -1,
               "mdi:battery-low"),
        sensor("highestCell", name(T::HighestCell), field("highestCell", "voltage"), "voltage", "V", "measurement", 3),
        sensor("highestCellPack", name(T::HighestCellPack), field("highestCell", "pack"), nullptr, nullptr, nullptr, -1,
               "mdi:battery-high"),
        sensor("cellDifference", name(T::CellDifference), "{{ value_json.cellDifference }}", "voltage", "mV",
               "measurement", 0),
        sensor("highestTemperature", name(T::HighestTemperature), field("highestTemperature", "temperature"),
               "temperature", "°C", "measurement", 1),
        sensor("highestTemperaturePack", name(T::HighestTemperaturePack), field("highestTemperature", "pack"), nullptr,
               nullptr, nullptr, -1, "mdi:thermometer-alert"),
        sensor("answered", name(T::PacksAnswered), "{{ value_json.answered }}", nullptr, nullptr, "measurement", 0,
               "mdi:battery-check-outline"),
    };
    // The bank is its own device, with its name and model taken from the texts in `language`
    // rather than from a pack.
    const Json device{{"identifiers", Json::array({discoveryNode(topics, BankName)})},
                      {"name", name(T::BankDevice)},
                      {"model", name(T::BankModel)}};
    return configs(topics, BankName, e, device, topics.state(BankName), topics.availability(BankName));
}

} // namespace kvtt
