// Home Assistant discovery configs.
#include "publish/Discovery.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

using namespace kvtt;
using nlohmann::json;

// Configs for packs A and B and for the bank are merged into one list and checked together, so a
// unique_id or config topic repeated between any two devices fails the test, not only one repeated
// inside a single device.
TEST(Discovery, OneConfigPerValueWithUniqueIdsOnBothAvailabilities)
{
    const PublishTopics topics{"kvttools", "homeassistant", "rpi"};
    // Going by the counts checked below, A is built with 4 cells, 2 temperature sensors and a
    // version string, and B with 16 cells, no sensors and an empty version, giving 20 and 30
    // configs.
    auto a = packDiscovery(topics, "A", {4, 2, "KVT-BMS-4S"}, Language::English);
    const auto b = packDiscovery(topics, "B", {16, 0, ""}, Language::English);
    const auto bank = bankDiscovery(topics, Language::English);
    // 7 pack values, a sensor per cell and per temperature, lowest/highest/difference, 4 binary.
    EXPECT_EQ(a.size(), 7u + 4 + 3 + 2 + 4);
    EXPECT_EQ(b.size(), 7u + 16 + 3 + 0 + 4);

    std::set<std::string> ids, configTopics;
    auto all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), bank.begin(), bank.end());
    for (const RetainedMessage& m : all) {
        // With exceptions turned off, a malformed payload parses to a discarded value instead of
        // throwing, so the is_object check reports it together with its topic.
        const json c = json::parse(m.payload, nullptr, false);
        ASSERT_TRUE(c.is_object()) << m.topic;
        EXPECT_TRUE(ids.insert(c["unique_id"].get<std::string>()).second) << c["unique_id"];
        EXPECT_TRUE(configTopics.insert(m.topic).second) << m.topic;
        const std::string device = c["device"]["name"];
        // Any device name other than the two pack names is taken as the bank, whose topics use
        // "bank" as their level.
        const std::string own = device == "A" || device == "B" ? device : "bank";
        EXPECT_EQ(c["state_topic"], "kvttools/" + own + "/state");
        // Each value lists both its own device's availability topic and the bridge's; with mode
        // "all", Home Assistant shows it as available only while both say online.
        EXPECT_EQ(c["availability"], (json::array({{{"topic", "kvttools/" + own + "/availability"}},
                                                   {{"topic", "kvttools/bridge/rpi/availability"}}})));
        EXPECT_EQ(c["availability_mode"], "all");
        EXPECT_NE(c["value_template"].get<std::string>().find("value_json."), std::string::npos);
        EXPECT_TRUE(m.topic.starts_with("homeassistant/sensor/") || m.topic.starts_with("homeassistant/binary_sensor/"));
        EXPECT_TRUE(m.topic.ends_with("/config"));
    }

    // On no match, find records a non-fatal failure and returns a null json, so the checks that
    // follow fail instead of the test stopping.
    auto find = [&](const std::vector<RetainedMessage>& list, const std::string& key) {
        for (const auto& m : list)
            if (m.topic.ends_with("/" + key + "/config"))
                return json::parse(m.payload);
        ADD_FAILURE() << key;
        return json();
    };
    const json cycles = find(a, "cycleCount");
    EXPECT_EQ(cycles["state_class"], "total_increasing");
    EXPECT_EQ(cycles["device"]["sw_version"], "KVT-BMS-4S");
    // B was built with an empty version string, so its device block carries no sw_version key.
    EXPECT_EQ(find(b, "cycleCount")["device"].count("sw_version"), 0u); // not read yet
    const json voltage = find(a, "totalVoltage");
    EXPECT_EQ(voltage["device_class"], "voltage");
    EXPECT_EQ(voltage["unit_of_measurement"], "V");
    EXPECT_EQ(voltage["state_class"], "measurement");
    EXPECT_EQ(find(a, "temperature2")["unit_of_measurement"], "°C");
    EXPECT_EQ(find(a, "stateOfCharge")["device_class"], "battery");
    EXPECT_EQ(find(a, "power")["unit_of_measurement"], "W");
    EXPECT_EQ(find(a, "protection")["device_class"], "problem");
    EXPECT_TRUE(find(a, "chargeFet")["value_template"].get<std::string>().find("fetFlags") != std::string::npos);
    EXPECT_EQ(find(bank, "current")["device"]["name"], "Battery bank");
}

TEST(Discovery, NamesInTheChosenLanguage)
{
    const PublishTopics topics{"kvttools", "homeassistant", "rpi"};
    const auto zh = packDiscovery(topics, "A", {2, 1, ""}, Language::SimplifiedChinese);
    const auto tw = packDiscovery(topics, "A", {2, 1, ""}, Language::TraditionalChinese);
    ASSERT_EQ(zh.size(), tw.size());
    // Only the first config of each list is compared, so both languages must emit their configs in
    // the same order.
    EXPECT_EQ(json::parse(zh[0].payload)["name"], "电压");
    EXPECT_EQ(json::parse(tw[0].payload)["name"], "電壓");
    // The ids stay whatever the language.
    EXPECT_EQ(json::parse(zh[0].payload)["unique_id"], json::parse(tw[0].payload)["unique_id"]);
}
