/*
 * Fixed contents that save_loop writes in turn and that the kill test rebuilds on its own side to
 * compare with what a kill leaves. Both sides call these same functions, so a changed value
 * changes the expected file and the written file together, and the two versions of each kind must
 * stay different.
 */
#pragma once
// The contents save_loop writes in turn, shared with the test that checks what it left.
#include "monitor/PackStatus.h"
#include "params/ParameterSet.h"
#include "protocol/CommSettings.h"

#include <cstdint>

namespace kvtt::saveloop {

// Any nonzero `which` gives the second set, which differs from the first in design capacity,
// over-voltage and serial number, so the two written files differ.
inline ParameterSet parameterSet(unsigned which)
{
    ParameterSet set{};
    set.DesignCapacity = which ? 20000 : 10000;
    set.CellOverVoltage = which ? 4250 : 4200;
    set.SerialNumber = which ? 2 : 1;
    return set;
}

inline CommSettings commSettings(unsigned which)
{
    CommSettings settings;
    settings.portIndex = which ? 6 : 2;
    settings.baudRate = which ? 19200 : 9600;
    return settings;
}

inline PackStatus packStatus()
{
    PackStatus status;
    status.cellCount = 4;
    status.temperatureCount = 2;
    for (int i = 0; i < 4; ++i)
        status.cellVoltages[i] = static_cast<std::uint16_t>(3300 + i);
    status.temperatures[0] = 2981;
    status.temperatures[1] = 2991;
    status.totalVoltage = 1320;
    status.stateOfCharge = 55;
    markAllRead(status);
    return status;
}

// The kill test writes stateWord(0) and stateWord(1) to this register to get its two expected
// state files; save_loop writes the same two words here alternately.
inline constexpr std::uint8_t StateRegister = 0x10;
inline unsigned stateWord(unsigned which)
{
    return which ? 222 : 111;
}

} // namespace kvtt::saveloop
