// The JSON of a cycle holds only what the cycle read.
#include "monitor/StatusJson.h"

#include <gtest/gtest.h>

using namespace kvtt;

TEST(StatusJson, CellsAndSensorsTheReplyDidNotHoldAreNull)
{
    // The board counts 3 cells and 2 sensors; this cycle's replies held 2 voltages and 1 sensor.
    PackStatus s;
    s.cellCount = 3;
    s.temperatureCount = 2;
    s.cellVoltages = {3300, 3310, 1234};
    s.temperatures = {2981, 4444};
    markAllRead(s);
    s.cellVoltagesRead = 2;
    s.temperaturesRead = 1;
    MonitorCycleResult r;
    r.opened = r.basicInfo = r.cellVoltages = r.hardwareVersion = true;
    r.cellVoltageCount = 2;
    const auto j = statusJson(s, r);
    EXPECT_EQ(j["cellVoltages"], nlohmann::json::parse("[3300, 3310, null]"));
    EXPECT_EQ(j["temperatures"], nlohmann::json::parse("[2981, null]"));
}
