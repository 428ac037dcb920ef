#pragma once
#include "protocol/BmsProtocol.h"

#include <array>
#include <cstdint>
#include <string>

namespace kvtt {

// Protection flag bits (register 0x03, data bytes 16-17).
enum ProtectionFlag : std::uint16_t {
    CellOvervoltage = 1u << 0,
    CellUndervoltage = 1u << 1,
    PackOvervoltage = 1u << 2,
    PackUndervoltage = 1u << 3,
    ChargeOverTemperature = 1u << 4,
    ChargeUnderTemperature = 1u << 5,
    DischargeOverTemperature = 1u << 6,
    DischargeUnderTemperature = 1u << 7,
    ChargeOvercurrent = 1u << 8,
    DischargeOvercurrent = 1u << 9,
    ShortCircuit = 1u << 10,
    AfeError = 1u << 11,
    SoftLock = 1u << 12,
    ChargeOvertime = 1u << 13,
    DischargeOvertime = 1u << 14,
};
inline constexpr int ProtectionLampCount = 15;

// FET flag bits.
inline constexpr std::uint8_t ChargeFetOn = 0x01;
inline constexpr std::uint8_t DischargeFetOn = 0x02;

inline constexpr std::size_t MaxCells = 32;
inline constexpr std::size_t MaxTemperatures = 8;
inline constexpr std::size_t MaxHardwareVersion = 34;
inline constexpr std::uint16_t ZeroCelsiusRaw = 2731;

// The three requests of a monitoring cycle; each fills fields of its own.
enum class StatusPart : std::uint8_t { BasicInfo, CellVoltages, HardwareVersion };
inline constexpr std::size_t StatusPartCount = 3;

// How one part's fields stand after the last cycle.
struct PartReading {
    bool fresh = false;      // the last cycle read them
    bool everRead = false;   // some cycle read them (else they still hold the zeroed start)
    std::uint32_t tick = 0;  // the clock's tick count when they were last read
};

// The live picture of the pack, in the board's raw units. Starts zeroed; a register whose
// read failed leaves its fields as the last successful read stored them, marked stale in
// `parts` so that nobody shows them as live.
struct PackStatus {
    std::array<std::uint16_t, MaxCells> cellVoltages{};        // mV
    std::array<std::uint16_t, MaxTemperatures> temperatures{}; // 0.1 K
    std::uint8_t cellCount = 0;
    std::uint8_t temperatureCount = 0;
    std::uint32_t totalVoltage = 0;      // 10 mV
    std::uint32_t current = 0;           // 10 mA, 16-bit two's complement in the low bits
    std::uint32_t remainingCapacity = 0; // 10 mAh
    std::uint32_t nominalCapacity = 0;   // 10 mAh
    std::uint8_t stateOfCharge = 0;      // %
    std::uint32_t cycleCount = 0;
    std::uint16_t softwareVersion = 0;
    std::uint16_t productionDate = 0;    // bits 15-9 year-2000, 8-5 month, 4-0 day
    std::uint16_t protectionFlags = 0;
    std::uint32_t balanceFlags = 0;      // bit i: cell i+1 balancing
    std::uint8_t fetFlags = 0;
    std::uint8_t hardwareVersionLength = 0;
    std::array<char, MaxHardwareVersion> hardwareVersion{};

    // What the last reads delivered: a reply may hold fewer voltages or temperatures than
    // the counts announce, and those beyond keep older values.
    std::uint8_t cellVoltagesRead = 0;
    std::uint8_t temperaturesRead = 0;
    std::array<PartReading, StatusPartCount> parts{};
    const PartReading& part(StatusPart p) const { return parts[static_cast<std::size_t>(p)]; }
    PartReading& part(StatusPart p) { return parts[static_cast<std::size_t>(p)]; }
    bool fresh(StatusPart p) const { return part(p).fresh; }
};

// Marks a part's fields as read now (fresh, and read at least once); the decoders do it.
void markRead(PackStatus& status, StatusPart part);
// Marks every part as read in full (all reported cells and sensors delivered): for a record
// filled by hand rather than by the decoders.
void markAllRead(PackStatus& status);
// The cells (temperatures) whose values the last cycle read: fresh and delivered by the reply.
inline bool cellFresh(const PackStatus& s, std::size_t index)
{
    return s.fresh(StatusPart::CellVoltages) && index < s.cellVoltagesRead;
}
inline bool temperatureFresh(const PackStatus& s, std::size_t index)
{
    return s.fresh(StatusPart::BasicInfo) && index < s.temperaturesRead;
}

// Decoders for the three status registers. Each takes the block readRegister delivered and
// marks its part as read.
// Values that do not fit the record (a ninth sensor, a 33rd cell, a 35th character) are
// dropped; counts are stored as the board sent them, except hardwareVersionLength, which
// is kept to what the record holds.
//
// Basic information has a fixed layout of BasicInfoFixedLength data bytes: a shorter reply
// is refused (false) and changes nothing. Temperatures the reply does not hold keep their
// values.
inline constexpr std::size_t BasicInfoFixedLength = 23;
bool decodeBasicInfo(const RegisterBlock& block, PackStatus& status);
void decodeCellVoltages(const RegisterBlock& block, PackStatus& status);
void decodeHardwareVersion(const RegisterBlock& block, PackStatus& status);

// Number of cells / sensors that can be shown: the reported count kept to the record's size.
std::size_t shownCellCount(const PackStatus& status);
std::size_t shownTemperatureCount(const PackStatus& status);

// Display forms.
std::int16_t signedCurrent(const PackStatus& status); // 10 mA
std::string formatCellVoltage(std::uint16_t mV);      // "%0.3f" V
std::string formatTotalVoltage(std::uint32_t raw);    // "%0.2f" V
std::string formatCurrent(std::uint32_t raw);         // "%0.2f" A, signed
std::string formatCapacity(std::uint32_t raw);        // whole mAh
std::string formatTemperature(std::uint16_t raw);     // "%0.1f" degrees C
std::string formatSoftwareVersion(std::uint16_t v);   // "%02X"
std::string formatProductionDate(std::uint16_t packed); // "%d-%02d-%02d"
std::string hardwareVersionText(const PackStatus& status); // GBK bytes

} // namespace kvtt
