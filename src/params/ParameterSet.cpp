/*
 * Maps ParameterSet fields to and from the board's registers. A table of 56 NumericField entries
 * in register order gives each key its register and its slot. Word registers 0x10..0x37 have one
 * entry each, and byte-pair registers 0x38..0x3F have two, high then low. fieldIndexOf depends on
 * that order to find a register's entry without searching. registerWord and storeRegisterWord pack
 * and unpack the 16-bit wire value. The text helpers keep GBK texts within 31 bytes on character
 * boundaries and turn them into or out of length-prefixed blocks. storeCounterBlock unpacks the
 * protection counters.
 */
#include "params/ParameterSet.h"

#include "protocol/Registers.h"

#include <algorithm>
#include <cstring>

namespace kvtt {
namespace {

using PS = ParameterSet;

constexpr NumericField word(const char* key, std::uint8_t reg, std::uint32_t PS::*field)
{
    // Word builders fill only the 32-bit member pointer and byte builders only the 16-bit one, so
    // NumericField::get and put pick the right member.
    return {key, reg, FieldSlot::Word, field, nullptr};
}
constexpr NumericField high(const char* key, std::uint8_t reg, std::uint16_t PS::*field)
{
    return {key, reg, FieldSlot::HighByte, nullptr, field};
}
constexpr NumericField low(const char* key, std::uint8_t reg, std::uint16_t PS::*field)
{
    return {key, reg, FieldSlot::LowByte, nullptr, field};
}

const NumericField Fields[] = {
    word("DesignCapacity", 0x10, &PS::DesignCapacity),
    word("CycleCapacity", 0x11, &PS::CycleCapacity),
    word("FullChargeVol", 0x12, &PS::FullChargeVol),
    word("ChargeEndVol", 0x13, &PS::ChargeEndVol),
    word("DischargingRate", 0x14, &PS::DischargingRate),
    word("ManufactureDate", 0x15, &PS::ManufactureDate),
    word("SerialNumber", 0x16, &PS::SerialNumber),
    word("CycleCount", 0x17, &PS::CycleCount),
    word("ChgOverTemp", 0x18, &PS::ChgOverTemp),
    word("ChgOTRelease", 0x19, &PS::ChgOTRelease),
    word("ChgLowTemp", 0x1A, &PS::ChgLowTemp),
    word("ChgUTRelease", 0x1B, &PS::ChgUTRelease),
    word("DisOverTemp", 0x1C, &PS::DisOverTemp),
    word("DsgOTRelease", 0x1D, &PS::DsgOTRelease),
    word("DisLowTemp", 0x1E, &PS::DisLowTemp),
    word("DsgUTRelease", 0x1F, &PS::DsgUTRelease),
    word("PackOverVoltage", 0x20, &PS::PackOverVoltage),
    word("PackOVRelease", 0x21, &PS::PackOVRelease),
    word("PackUnderVoltage", 0x22, &PS::PackUnderVoltage),
    word("PackUVRelease", 0x23, &PS::PackUVRelease),
    word("CellOverVoltage", 0x24, &PS::CellOverVoltage),
    word("CellOVRelease", 0x25, &PS::CellOVRelease),
    word("CellUnderVoltage", 0x26, &PS::CellUnderVoltage),
    word("CellUVRelease", 0x27, &PS::CellUVRelease),
    word("OverChargeCurrent", 0x28, &PS::OverChargeCurrent),
    word("OverDisCurrent", 0x29, &PS::OverDisCurrent),
    word("BalanceStartVoltage", 0x2A, &PS::BalanceStartVoltage),
    word("BalanceWindow", 0x2B, &PS::BalanceWindow),
    word("SenseResistor", 0x2C, &PS::SenseResistor),
    word("BatteryConfig", 0x2D, &PS::BatteryConfig),
    word("NtcConfig", 0x2E, &PS::NtcConfig),
    word("PackNum", 0x2F, &PS::PackNum),
    word("fet_ctrl_time_set", 0x30, &PS::fet_ctrl_time_set),
    word("led_disp_time_set", 0x31, &PS::led_disp_time_set),
    word("VoltageCap80", 0x32, &PS::VoltageCap80),
    word("VoltageCap60", 0x33, &PS::VoltageCap60),
    word("VoltageCap40", 0x34, &PS::VoltageCap40),
    word("VoltageCap20", 0x35, &PS::VoltageCap20),
    word("HardCellOverVoltage", 0x36, &PS::HardCellOverVoltage),
    word("HardCellUnderVoltage", 0x37, &PS::HardCellUnderVoltage),
    high("HardChgOverCurrent", 0x38, &PS::HardChgOverCurrent),
    low("HardDsgOverCurrent", 0x38, &PS::HardDsgOverCurrent),
    high("HardTime", 0x39, &PS::HardTime),
    low("SCReleaseTime", 0x39, &PS::SCReleaseTime),
    high("ChgUTDelay", 0x3A, &PS::ChgUTDelay),
    low("ChgOTDelay", 0x3A, &PS::ChgOTDelay),
    high("DsgUTDelay", 0x3B, &PS::DsgUTDelay),
    low("DsgOTDelay", 0x3B, &PS::DsgOTDelay),
    high("PackUVDelay", 0x3C, &PS::PackUVDelay),
    low("PackOVDelay", 0x3C, &PS::PackOVDelay),
    high("CellUVDelay", 0x3D, &PS::CellUVDelay),
    low("CellOVDelay", 0x3D, &PS::CellOVDelay),
    high("ChgOCDelay", 0x3E, &PS::ChgOCDelay),
    low("ChgOCRDelay", 0x3E, &PS::ChgOCRDelay),
    high("DsgOCDelay", 0x3F, &PS::DsgOCDelay),
    low("DsgOCRDelay", 0x3F, &PS::DsgOCRDelay),
};
// 40 word registers plus 8 byte-pair registers times 2 makes 56; fieldIndexOf's arithmetic relies
// on this layout.
static_assert(std::size(Fields) == 56);

// Index of the word field, or of the high-byte field, of registers 0x10..0x3F.
std::size_t fieldIndexOf(std::uint8_t reg)
{
    // Valid only for 0x10..0x3F. E.g. 0x2C gives 28, 0x38 gives 40, and 0x3B gives 0x28 + 2 * 3 =
    // 46, the DsgUTDelay entry.
    return reg < 0x38 ? reg - 0x10u : 0x28u + 2u * (reg - 0x38u);
}

} // namespace

std::span<const NumericField> numericFields()
{
    return Fields;
}

const NumericField* findNumericField(std::string_view key)
{
    // Linear search by key text; an unknown key gives nullptr.
    for (const auto& f : Fields)
        if (key == f.key)
            return &f;
    return nullptr;
}

const char* textFieldKey(TextField field)
{
    switch (field) {
    case TextField::ManufacturerName: return "ManufacturerName";
    case TextField::DeviceName: return "DeviceName";
    // BarCode, and any value outside the three enumerators, ends at the BarCode default.
    case TextField::BarCode: break;
    }
    return "BarCode";
}

std::uint8_t textFieldRegister(TextField field)
{
    switch (field) {
    case TextField::ManufacturerName: return Reg::ManufacturerName;
    case TextField::DeviceName: return Reg::DeviceName;
    case TextField::BarCode: break;
    }
    return Reg::BarCode;
}

std::string_view cutGbkText(std::string_view bytes, std::size_t limit)
{
    std::size_t end = 0;
    while (end < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[end]);
        // A lead byte 0x81..0xFE starts a two-byte character unless it is the last byte. E.g. with
        // limit 31, a two-byte character at offset 30 would end at 32, so the cut stays at 30.
        const std::size_t width = (b >= 0x81 && b <= 0xFE && end + 1 < bytes.size()) ? 2 : 1;
        if (end + width > limit)
            break;
        end += width;
    }
    return bytes.substr(0, end);
}

std::string parameterText(const ParameterSet& set, TextField field)
{
    std::string out;
    if (field == TextField::BarCode) {
        // The stored length is clamped to 31, so a larger length cannot read past the array.
        const auto n = std::min<std::size_t>(set.BarCode.length, MaxParameterTextBytes);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<char>(set.BarCode.bytes[i]));
        return out;
    }
    const WideParameterText& t = field == TextField::ManufacturerName ? set.ManufacturerName : set.DeviceName;
    const auto n = std::min<std::size_t>(t.length, MaxParameterTextBytes);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(t.bytes[i] & 0xFF));
    return out;
}

void setParameterText(ParameterSet& set, TextField field, std::string_view bytes)
{
    const std::string_view kept = cutGbkText(bytes, MaxParameterTextBytes);
    if (field == TextField::BarCode) {
        // Reset first so bytes past the new length are zero, which keeps comparisons of whole sets
        // consistent.
        set.BarCode = {};
        set.BarCode.length = static_cast<std::uint8_t>(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i)
            set.BarCode.bytes[i] = static_cast<std::uint8_t>(kept[i]);
        return;
    }
    WideParameterText& t = field == TextField::ManufacturerName ? set.ManufacturerName : set.DeviceName;
    t = {};
    t.length = static_cast<std::uint16_t>(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        t.bytes[i] = static_cast<std::uint8_t>(kept[i]);
}

std::uint16_t registerWord(const ParameterSet& set, std::uint8_t reg)
{
    const NumericField& f = Fields[fieldIndexOf(reg)];
    if (f.slot == FieldSlot::Word)
        return static_cast<std::uint16_t>(f.get(set) & 0xFFFF);
    // For a byte pair, the high field sits at the register's index and the low field right after
    // it, e.g. 0x12 and 0x34 give 0x1234.
    const NumericField& lowField = Fields[fieldIndexOf(reg) + 1];
    return static_cast<std::uint16_t>((f.get(set) & 0xFF) << 8 | (lowField.get(set) & 0xFF));
}

void storeRegisterWord(ParameterSet& set, std::uint8_t reg, std::uint16_t value)
{
    const NumericField& f = Fields[fieldIndexOf(reg)];
    if (f.slot == FieldSlot::Word) {
        f.put(set, value);
        return;
    }
    // The inverse of registerWord: the top byte goes to the high field and the bottom byte to the
    // low field.
    f.put(set, value >> 8);
    Fields[fieldIndexOf(reg) + 1].put(set, value & 0xFF);
}

std::vector<std::uint8_t> textBlock(const ParameterSet& set, TextField field)
{
    const std::string text = parameterText(set, field);
    std::vector<std::uint8_t> block;
    block.reserve(text.size() + 1);
    // The length prefix fits one byte because texts are held to at most 31 bytes.
    block.push_back(static_cast<std::uint8_t>(text.size()));
    block.insert(block.end(), text.begin(), text.end());
    return block;
}

void storeTextBlock(ParameterSet& set, TextField field, const RegisterBlock& block)
{
    // block[0] is the reply's data length, capped at MaxReplyData; zero data stores an empty text.
    const std::size_t dataLength = std::min<std::size_t>(block[0], MaxReplyData);
    if (dataLength == 0) {
        setParameterText(set, field, {});
        return;
    }
    // block[1] is the text length, capped at the data bytes after it. E.g. data length 5 with a
    // length byte of 20 keeps 4 bytes, which setParameterText then cuts to 31 at most.
    const std::size_t length = std::min<std::size_t>(block[1], dataLength - 1);
    setParameterText(set, field, {reinterpret_cast<const char*>(block.data() + 2), length});
}

void storeCounterBlock(ParameterSet& set, const RegisterBlock& block)
{
    const std::size_t dataLength = std::min<std::size_t>(block[0], MaxReplyData);
    // Each counter takes two data bytes from block[1], high first. E.g. a data length of 22 gives
    // all 11 counters and 7 gives 3; counters not covered keep their previous values.
    const std::size_t count = std::min(dataLength / 2, ProtectionCountCount);
    for (std::size_t i = 0; i < count; ++i)
        set.ProtectionCounts[i] = static_cast<std::uint32_t>(block[1 + 2 * i]) << 8 | block[2 + 2 * i];
}

} // namespace kvtt
