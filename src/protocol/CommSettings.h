#pragma once
#include <cstdint>

namespace kvtt {

// The serial settings every operation uses. Only the port index, the baud rate and (for the
// parameter and firmware workers) the stop-bit index reach the line.
struct CommSettings {
    std::int32_t portIndex = -1;    // COM number - 1; -1 = no port
    std::int32_t baudRate = 9600;
    std::int32_t parityIndex = 0;   // 0 NONE, 1 Odd, 2 Even
    std::int32_t dataBits = 8;
    std::int32_t stopBitIndex = 0;  // 0 "1", 1 "2"

    int comNumber() const { return portIndex + 1; }
};

} // namespace kvtt
