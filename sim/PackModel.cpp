/*
 * Simulates a battery pack whose readings are recomputed from elapsed time. update takes the
 * current from a two-minute sine, counts charge, then rebuilds cell voltages, balance bits,
 * protection bits and temperatures. Other registers write the public fields, and the next update
 * uses them. Calibration stores offsets that every later update adds. basicInfo and cellVoltages
 * only format the last state, so the register handlers call updateToNow first.
 */
#include "PackModel.h"

#include "protocol/Registers.h"

#include <algorithm>
#include <cmath>

namespace kvtt::sim {
namespace {

// Big-endian; bits above the low 16 of v are dropped.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

} // namespace

PackModel::PackModel(PackOptions options) : options_(std::move(options))
{
    // Clamped to the array sizes of 32 cells and 8 sensors, on which all later indexing relies.
    options_.cells = std::clamp(options_.cells, 1, 32);
    options_.sensors = std::clamp(options_.sensors, 0, 8);
    // Starts at 60 % of nominal: 10000 gives 6000, in 10 mAh units.
    charge_ = nominalCapacity * 0.6;
    remainingCapacity = static_cast<std::uint16_t>(charge_);
    // Fills the readings for time zero; with `still` set these are the only ones ever computed.
    update(0);
}

void PackModel::update(double t)
{
    // A time earlier than the last update integrates nothing.
    const double dt = std::max(0.0, t - lastUpdate_);
    lastUpdate_ = t;
    // A two-minute cycle: charging at up to 20 A, then discharging at up to 30 A.
    const double phase = std::sin(t * 2 * M_PI / 120.0);
    // At t = 30 s the phase is 1, giving 20 A of charge; at t = 90 s it is -1, giving 30 A of
    // discharge.
    double amps = phase >= 0 ? 20.0 * phase : 30.0 * phase;
    // The protection bits from the previous update block one direction: bit 0 (a cell too high)
    // stops charge, bit 1 (a cell too low) stops discharge.
    const bool chargeOn = !chargeFetForcedOff && !shipMode && !(protection_ & 0x0001);
    const bool dischargeOn = !dischargeFetForcedOff && !shipMode && !(protection_ & 0x0002);
    if ((amps > 0 && !chargeOn) || (amps < 0 && !dischargeOn))
        amps = 0;
    // In 10 mA: 20 A becomes 2000, plus the calibration offset, clamped to int16.
    current_ = static_cast<std::int16_t>(std::clamp(std::lround(amps * 100) + currentOffset_, -32768L, 32767L));
    // Coulomb counting, with the edited capacity as the starting point.
    if (std::abs(charge_ - remainingCapacity) >= 1.0)
        charge_ = remainingCapacity;
    // Converts to 10 mAh: 20 A for 36 s adds 20. The check above takes an edited remainingCapacity
    // only when it is a whole unit away, because truncation alone leaves a gap under 1.
    charge_ = std::clamp(charge_ + amps * 100.0 * dt / 3600.0, 0.0, static_cast<double>(nominalCapacity));
    remainingCapacity = static_cast<std::uint16_t>(charge_);
    // A zero nominal capacity gives 0 instead of a division by zero.
    soc_ = static_cast<std::uint8_t>(nominalCapacity ? std::lround(100.0 * charge_ / nominalCapacity) : 0);

    // At soc 60 and 20 A of charge: 3000 + 720 + 80 = 3800 mV before the per-cell spread.
    const double base = 3000 + 12.0 * soc_ + amps * 4.0; // mV
    // Both are rebuilt each update, so a trip clears itself once the cells are back inside the
    // limits.
    balance_ = 0;
    protection_ = 0;
    for (int i = 0; i < options_.cells; ++i) {
        const double spread = 6.0 * std::sin(i * 1.7 + t * 0.05);
        const auto mv = static_cast<std::uint16_t>(
            std::clamp(std::clamp(base + spread, 2500.0, 4300.0) + cellOffsets_[static_cast<std::size_t>(i)], 0.0, 65535.0));
        cells_[static_cast<std::size_t>(i)] = mv;
        // Mode 0 balances a cell only while charging, above 3950 mV and with a spread over 2 mV.
        // Mode 1 takes 0-based cells 0, 2, 4…, mode 2 the others, and mode 3 matches none.
        if (balanceMode == 0 ? amps > 0 && mv > 3950 && spread > 2.0 : balanceMode == 1 + i % 2)
            balance_ |= 1u << i;
        if (mv >= 4250)
            protection_ |= 0x0001;
        if (mv <= 2700)
            protection_ |= 0x0002;
    }
    for (int i = 0; i < options_.sensors; ++i)
        temperatures_[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(std::clamp(2731 + 250 + 15 * i + std::lround(std::abs(amps) * 3 + 10 * std::sin(t / 40.0 + i)) +
                                                      temperatureOffsets_[static_cast<std::size_t>(i)], 0L, 65535L));
}

void PackModel::updateToNow()
{
    // With `still` set the model never advances, so reads and calibration use the state from
    // construction.
    if (!options_.still)
        update(std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

bool PackModel::calibrateCell(int index, std::uint16_t mV)
{
    if (index < 0 || index >= options_.cells)
        return false;
    updateToNow();
    const auto i = static_cast<std::size_t>(index);
    // The offset takes the gap between the wanted and the present reading: 3790 now and 3800
    // wanted adds 10, which every later update adds too.
    cellOffsets_[i] += mV - cells_[i];
    cells_[i] = mV;
    return true;
}

bool PackModel::calibrateTemperature(int row, std::uint16_t deciKelvin)
{
    if (row < 0 || row >= options_.sensors)
        return false;
    updateToNow();
    const auto i = static_cast<std::size_t>(row);
    temperatureOffsets_[i] += deciKelvin - temperatures_[i];
    temperatures_[i] = deciKelvin;
    return true;
}

void PackModel::calibrateCurrent(std::int16_t tenMilliamps)
{
    updateToNow();
    // Same scheme as the cells: the offset absorbs the difference, so the current equals the
    // reference now.
    currentOffset_ += tenMilliamps - current_;
    current_ = tenMilliamps;
}

Bytes PackModel::basicInfo() const
{
    Bytes b;
    std::uint32_t total = 0;
    for (int i = 0; i < options_.cells; ++i)
        total += cells_[static_cast<std::size_t>(i)];
    // Total voltage in 10 mV: 13 cells at 3800 mV sum to 49400, sent as 4940.
    put16(b, total / 10);
    put16(b, static_cast<std::uint16_t>(current_));
    put16(b, remainingCapacity);
    put16(b, nominalCapacity);
    put16(b, cycleCount);
    put16(b, productionDate);
    // The 32 balance bits go out as the low word, then the high word.
    put16(b, balance_ & 0xFFFF);
    put16(b, balance_ >> 16);
    put16(b, protection_);
    b.push_back(softwareVersion);
    b.push_back(soc_);
    // Switch state comes from the same conditions update uses: bit 0 charge, bit 1 discharge.
    std::uint8_t fet = 0;
    if (!chargeFetForcedOff && !shipMode && !(protection_ & 0x0001))
        fet |= 0x01;
    if (!dischargeFetForcedOff && !shipMode && !(protection_ & 0x0002))
        fet |= 0x02;
    b.push_back(fet);
    b.push_back(static_cast<std::uint8_t>(options_.cells));
    b.push_back(static_cast<std::uint8_t>(options_.sensors));
    for (int i = 0; i < options_.sensors; ++i)
        put16(b, temperatures_[static_cast<std::size_t>(i)]);
    return b;
}

Bytes PackModel::cellVoltages() const
{
    Bytes b;
    for (int i = 0; i < options_.cells; ++i)
        put16(b, cells_[static_cast<std::size_t>(i)]);
    return b;
}

Bytes PackModel::hardwareVersion() const
{
    return Bytes(options_.hardwareVersion.begin(), options_.hardwareVersion.end());
}

void PackModel::install(Board& board)
{
    auto now = [this] { updateToNow(); };
    board.onRead(Reg::BasicInfo, [this, now] { now(); return std::optional<Bytes>(basicInfo()); });
    board.onRead(Reg::CellVoltages, [this, now] { now(); return std::optional<Bytes>(cellVoltages()); });
    // Does not advance the model, since the version never changes.
    board.onRead(Reg::HardwareVersion, [this] { return std::optional<Bytes>(hardwareVersion()); });
    // Entry needs the access word; exit takes any word.
    board.onWriteWord(Reg::EnterSetup, [&board](std::uint16_t word) {
        if (word != Reg::SetupAccessWord)
            return false;
        board.setSetupMode(true);
        return true;
    });
    board.onWriteWord(Reg::ExitSetup, [&board](std::uint16_t) {
        board.setSetupMode(false);
        return true;
    });
}

} // namespace kvtt::sim
