#pragma once
#include "Board.h"

#include <cstdint>
#include <functional>

namespace kvtt::sim {

class PackModel;

// The board's calibration registers, all answering only in setup mode: the current points
// 0xAD (idle, value 0), 0xAE (charge) and 0xAF (discharge) in 10 mA, the cell references
// 0xB0..0xCF in mV and the sensor references 0xD0..0xD7 in 0.1 K. Each written reference
// makes the pack read that value from now on. A cell the pack does not have, or a sensor
// that is not fitted or not reported, refuses the write. The fitted sensors are the bits of
// the "NTC configuration" parameter word, which the parameter registers serve as 0x2E.
class CalibrationRegisters {
public:
    CalibrationRegisters(PackModel& pack, std::function<std::uint16_t()> sensorMask);
    void install(Board& board);

private:
    PackModel& pack_;
    std::function<std::uint16_t()> sensorMask_;
};

} // namespace kvtt::sim
