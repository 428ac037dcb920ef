#pragma once
#include "protocol/BmsProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvtt {

// Board texts hold at most this many bytes (GBK).
inline constexpr std::size_t MaxParameterTextBytes = 31;
inline constexpr std::size_t ProtectionCountCount = 11;

// A text kept one byte per 16-bit element (manufacturer and device name).
struct WideParameterText {
    std::uint16_t length = 0;
    std::array<std::uint16_t, MaxParameterTextBytes> bytes{};
    bool operator==(const WideParameterText&) const = default;
};

struct ByteParameterText {
    std::uint8_t length = 0;
    std::array<std::uint8_t, MaxParameterTextBytes> bytes{};
    bool operator==(const ByteParameterText&) const = default;
};

// The raw image of the board's parameter registers, texts and protection counters, in the
// board's units. Field names are the parameter file's keys. A new set is all zero, as every
// read, import and save starts.
struct ParameterSet {
    // Registers 0x10 to 0x2B.
    std::uint32_t DesignCapacity{};
    std::uint32_t CycleCapacity{};
    std::uint32_t FullChargeVol{};
    std::uint32_t ChargeEndVol{};
    std::uint32_t DischargingRate{};
    std::uint32_t ManufactureDate{};
    std::uint32_t SerialNumber{};
    std::uint32_t CycleCount{};
    std::uint32_t ChgOverTemp{};
    std::uint32_t ChgOTRelease{};
    std::uint32_t ChgLowTemp{};
    std::uint32_t ChgUTRelease{};
    std::uint32_t DisOverTemp{};
    std::uint32_t DsgOTRelease{};
    std::uint32_t DisLowTemp{};
    std::uint32_t DsgUTRelease{};
    std::uint32_t PackOverVoltage{};
    std::uint32_t PackOVRelease{};
    std::uint32_t PackUnderVoltage{};
    std::uint32_t PackUVRelease{};
    std::uint32_t CellOverVoltage{};
    std::uint32_t CellOVRelease{};
    std::uint32_t CellUnderVoltage{};
    std::uint32_t CellUVRelease{};
    std::uint32_t OverChargeCurrent{};
    std::uint32_t OverDisCurrent{};
    std::uint32_t BalanceStartVoltage{};
    std::uint32_t BalanceWindow{};
    // Registers 0x36 and 0x37.
    std::uint32_t HardCellOverVoltage{};
    std::uint32_t HardCellUnderVoltage{};
    // Byte-pair registers 0x38 to 0x3F, high byte first.
    std::uint16_t HardChgOverCurrent{};
    std::uint16_t HardDsgOverCurrent{};
    std::uint16_t HardTime{};
    std::uint16_t SCReleaseTime{};
    std::uint16_t ChgUTDelay{};
    std::uint16_t ChgOTDelay{};
    std::uint16_t DsgUTDelay{};
    std::uint16_t DsgOTDelay{};
    std::uint16_t PackUVDelay{};
    std::uint16_t PackOVDelay{};
    std::uint16_t CellUVDelay{};
    std::uint16_t CellOVDelay{};
    std::uint16_t ChgOCDelay{};
    std::uint16_t ChgOCRDelay{};
    std::uint16_t DsgOCDelay{};
    std::uint16_t DsgOCRDelay{};
    // Registers 0x2C to 0x35.
    std::uint32_t SenseResistor{};
    std::uint32_t BatteryConfig{};
    std::uint32_t NtcConfig{};
    std::uint32_t PackNum{};
    std::uint32_t fet_ctrl_time_set{};
    std::uint32_t led_disp_time_set{};
    std::uint32_t VoltageCap80{};
    std::uint32_t VoltageCap60{};
    std::uint32_t VoltageCap40{};
    std::uint32_t VoltageCap20{};
    // Registers 0xA0 to 0xA2.
    WideParameterText ManufacturerName{};
    WideParameterText DeviceName{};
    ByteParameterText BarCode{};
    // Register 0xAA, read only.
    std::array<std::uint32_t, ProtectionCountCount> ProtectionCounts{};

    bool operator==(const ParameterSet&) const = default;
};

// Where a numeric field sits on the board.
enum class FieldSlot : std::uint8_t { Word, HighByte, LowByte };

// One numeric field: its key, its register and where in the register it sits.
struct NumericField {
    const char* key;
    std::uint8_t reg;
    FieldSlot slot;
    std::uint32_t ParameterSet::*wide; // set for word fields
    std::uint16_t ParameterSet::*narrow; // set for byte fields

    std::uint32_t get(const ParameterSet& set) const { return wide ? set.*wide : set.*narrow; }
    // 16-bit fields keep the low 16 bits.
    void put(ParameterSet& set, std::uint32_t value) const
    {
        if (wide)
            set.*wide = value;
        else
            set.*narrow = static_cast<std::uint16_t>(value);
    }
};

// The 56 numeric fields in register order (0x10 .. 0x37, then 0x38 high, 0x38 low, ..
// 0x3F low): the order of the parameter file's number lines.
std::span<const NumericField> numericFields();
const NumericField* findNumericField(std::string_view key);

enum class TextField : std::uint8_t { ManufacturerName, DeviceName, BarCode };
inline constexpr std::array<TextField, 3> AllTextFields{TextField::ManufacturerName, TextField::DeviceName,
                                                        TextField::BarCode};
const char* textFieldKey(TextField field);
std::uint8_t textFieldRegister(TextField field);

// The text's bytes (GBK) as held.
std::string parameterText(const ParameterSet& set, TextField field);
// Stores `bytes`, cut to at most 31 bytes without splitting a two-byte character.
void setParameterText(ParameterSet& set, TextField field, std::string_view bytes);
// The longest prefix of `bytes` of at most `limit` bytes that ends on a GBK character boundary.
std::string_view cutGbkText(std::string_view bytes, std::size_t limit);

// Wire <-> set. Word registers 0x10..0x3F.
std::uint16_t registerWord(const ParameterSet& set, std::uint8_t reg);
void storeRegisterWord(ParameterSet& set, std::uint8_t reg, std::uint16_t value);
// Text registers: the block [L, L bytes].
std::vector<std::uint8_t> textBlock(const ParameterSet& set, TextField field);
// From a reply's data (block[0] = data length): length byte then text. A length byte larger
// than what the reply carries is cut to what arrived.
void storeTextBlock(ParameterSet& set, TextField field, const RegisterBlock& block);
// Counter register 0xAA: 16-bit counters, high byte first; the first 11 are kept.
void storeCounterBlock(ParameterSet& set, const RegisterBlock& block);

} // namespace kvtt
