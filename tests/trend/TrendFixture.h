#pragma once
// Packs and data logs for the trend tests, written by the data log itself.
#include "monitor/DataLog.h"
#include "monitor/PackStatus.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace kvtt::test {

// 2026-03-07 12:00:00 local time plus `seconds`.
inline std::tm logTime(int seconds)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 12;
    t.tm_sec = seconds;
    t.tm_isdst = -1;
    std::mktime(&t); // carries seconds into minutes and hours
    return t;
}

inline double logSeconds(int seconds)
{
    std::tm t = logTime(seconds);
    return static_cast<double>(std::mktime(&t));
}

// A pack whose values move with m = step % 100: cell k reads 3300 + 10 k + m mV (cell 2
// sags by 3 m), the current is -m * 0.01 A, sensor j reads 25.0 + j + m * 0.1 degrees C.
inline PackStatus movingPack(int cells, int sensors, int step)
{
    step %= 100;
    PackStatus s;
    s.cellCount = static_cast<std::uint8_t>(cells);
    s.temperatureCount = static_cast<std::uint8_t>(sensors);
    unsigned sum = 0;
    for (int k = 0; k < cells; ++k) {
        s.cellVoltages[k] = static_cast<std::uint16_t>(3300 + 10 * k + step - (k == 1 ? 3 * step : 0));
        sum += s.cellVoltages[k];
    }
    for (int j = 0; j < sensors; ++j)
        s.temperatures[j] = static_cast<std::uint16_t>(2981 + 10 * j + step);
    s.totalVoltage = sum / 10;
    s.current = static_cast<std::uint32_t>((0x10000 - step) & 0xFFFF);
    s.stateOfCharge = static_cast<std::uint8_t>(80 - step / 2);
    s.remainingCapacity = 4000;
    s.nominalCapacity = 5000;
    s.cycleCount = 12;
    s.fetFlags = ChargeFetOn | DischargeFetOn;
    s.balanceFlags = 0x1A;
    markAllRead(s);
    return s;
}

// Writes `rows` readings, one a second from logTime(0), through the data log.
inline void writeLog(const std::string& path, int rows, int cells, int sensors)
{
    DataLog log;
    ASSERT_TRUE(log.open(path));
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(log.appendRow(movingPack(cells, sensors, i), logTime(i)));
}

} // namespace kvtt::test
