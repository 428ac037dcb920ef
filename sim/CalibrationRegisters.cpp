/*
 * Registers one setup-only write handler per calibration register, each turning the written word
 * into a call on the pack model's calibration methods and returning whether it was accepted. The
 * current handlers turn the word into a signed reference in 10 mA. The cell handlers pass their
 * index straight through. The sensor handlers map their bit to a reported row through the mask
 * function, which is asked afresh on every write, so a changed NTC configuration takes effect at
 * once.
 */
#include "CalibrationRegisters.h"

#include "PackModel.h"

#include "protocol/Registers.h"

namespace kvtt::sim {

CalibrationRegisters::CalibrationRegisters(PackModel& pack, std::function<std::uint16_t()> sensorMask)
    : pack_(pack), sensorMask_(std::move(sensorMask))
{
}

void CalibrationRegisters::install(Board& board)
{
    const RegisterOptions setupOnly{.setupOnly = true};
    board.onWriteWord(Reg::IdleCurrentCalibration, [this](std::uint16_t value) {
        // Only zero is accepted: the idle point makes the current read zero now.
        if (value != 0)
            return false;
        pack_.calibrateCurrent(0);
        return true;
    }, setupOnly);
    // The references are magnitudes: charge flows in, discharge out.
    board.onWriteWord(Reg::ChargeCurrentCalibration, [this](std::uint16_t value) {
        // Values above 0x7FFF are refused so the cast to int16 stays positive; 0x8000 would
        // otherwise become -32768.
        if (value == 0 || value > 0x7FFF)
            return false;
        pack_.calibrateCurrent(static_cast<std::int16_t>(value));
        return true;
    }, setupOnly);
    board.onWriteWord(Reg::DischargeCurrentCalibration, [this](std::uint16_t value) {
        // 0x8000 is still accepted because its negation, -32768, fits int16.
        if (value > 0x8000)
            return false;
        pack_.calibrateCurrent(static_cast<std::int16_t>(-static_cast<int>(value)));
        return true;
    }, setupOnly);
    for (int cell = 0; cell < 32; ++cell)
        board.onWriteWord(static_cast<std::uint8_t>(Reg::FirstCellCalibration + cell), [this, cell](std::uint16_t mV) {
            return pack_.calibrateCell(cell, mV);
        }, setupOnly);
    for (int bit = 0; bit < 8; ++bit)
        board.onWriteWord(static_cast<std::uint8_t>(Reg::FirstTemperatureCalibration + bit), [this, bit](std::uint16_t raw) {
            // A fitted sensor is reported in the order of the fitted bits.
            const std::uint16_t mask = sensorMask_();
            if (!(mask >> bit & 1u))
                return false;
            // The row counts the fitted bits below this one: mask 0b1011 and bit 3 give row 2.
            int row = 0;
            for (int b = 0; b < bit; ++b)
                row += mask >> b & 1u;
            return pack_.calibrateTemperature(row, raw);
        }, setupOnly);
}

} // namespace kvtt::sim
