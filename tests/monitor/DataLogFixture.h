#pragma once
// What the data log's tests write: a four-cell pack with two sensors, at a given time.
#include "monitor/PackStatus.h"

#include <ctime>

namespace kvtt::test {

inline std::tm at(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

inline PackStatus fourCellPack()
{
    PackStatus s;
    s.cellCount = 4;
    s.cellVoltages = {3301, 3320, 3290, 3305};
    s.temperatureCount = 2;
    s.temperatures = {2981, 2711}; // 25.0 and -2.0 degrees C
    s.totalVoltage = 1321;         // 13.21 V
    s.current = 0xFF9C;            // -1.00 A
    s.remainingCapacity = 4500;
    s.nominalCapacity = 10000;
    s.stateOfCharge = 45;
    s.cycleCount = 17;
    s.protectionFlags = 0;
    s.balanceFlags = 0x1A;
    s.fetFlags = ChargeFetOn;
    markAllRead(s);
    return s;
}

} // namespace kvtt::test
