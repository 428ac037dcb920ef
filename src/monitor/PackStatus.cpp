/*
 * Turns the register blocks of a monitoring cycle into the fields of a PackStatus record, and
 * turns those fields into display text. Each decoder reads the data bytes after the length byte at
 * block[0], caps the length it trusts, writes what fits and then marks its part fresh through
 * markRead. The formatting helpers keep no state.
 */
#include "monitor/PackStatus.h"

#include <algorithm>
#include <cstdio>

namespace kvtt {
namespace {

// Big-endian word at data byte dataIndex; data starts at block[1] because block[0] is the length,
// so bytes 0x12 0x34 give 0x1234.
std::uint16_t be16(const RegisterBlock& block, std::size_t dataIndex)
{
    return static_cast<std::uint16_t>(block[1 + dataIndex] << 8 | block[2 + dataIndex]);
}

std::string format(const char* fmt, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, fmt, value);
    return text;
}

} // namespace

void markRead(PackStatus& s, StatusPart part)
{
    s.part(part).fresh = true;
    s.part(part).everRead = true;
}

void markAllRead(PackStatus& s)
{
    for (StatusPart part : {StatusPart::BasicInfo, StatusPart::CellVoltages, StatusPart::HardwareVersion})
        markRead(s, part);
    // A record filled by hand counts every reported cell and sensor, kept to the array sizes, as
    // delivered.
    s.cellVoltagesRead = static_cast<std::uint8_t>(shownCellCount(s));
    s.temperaturesRead = static_cast<std::uint8_t>(shownTemperatureCount(s));
}

bool decodeBasicInfo(const RegisterBlock& block, PackStatus& s)
{
    // The length is capped so the indexes below stay inside the block; the test comes before any
    // write, so a short reply leaves the record unchanged.
    const std::size_t n = std::min<std::size_t>(block[0], MaxReplyData);
    if (n < BasicInfoFixedLength)
        return false;
    s.totalVoltage = be16(block, 0);
    s.current = be16(block, 2);
    s.remainingCapacity = be16(block, 4);
    s.nominalCapacity = be16(block, 6);
    s.cycleCount = be16(block, 8);
    s.productionDate = be16(block, 10);
    // Data 12-13 is the low word of the balance bits and data 14-15 the high word, shifted up by
    // 16.
    s.balanceFlags = static_cast<std::uint32_t>(be16(block, 12)) | static_cast<std::uint32_t>(be16(block, 14)) << 16;
    s.protectionFlags = be16(block, 16);
    s.softwareVersion = block[1 + 18];
    s.stateOfCharge = block[1 + 19];
    s.fetFlags = block[1 + 20];
    s.cellCount = block[1 + 21];
    s.temperatureCount = block[1 + 22];
    // Sensors beyond the record's eight, or beyond the bytes the reply holds, are dropped.
    const std::size_t fit = std::min<std::size_t>({s.temperatureCount, MaxTemperatures, (n - BasicInfoFixedLength) / 2});
    for (std::size_t i = 0; i < fit; ++i)
        s.temperatures[i] = be16(block, BasicInfoFixedLength + 2 * i);
    // Example: n = 27 and three reported sensors give (27 - 23) / 2 = 2, so temperaturesRead is 2
    // and the third sensor keeps its old value.
    s.temperaturesRead = static_cast<std::uint8_t>(fit);
    markRead(s, StatusPart::BasicInfo);
    return true;
}

void decodeCellVoltages(const RegisterBlock& block, PackStatus& s)
{
    const std::size_t n = std::min<std::size_t>(block[0], MaxReplyData);
    // One voltage per two bytes, with an odd last byte ignored: n = 33 gives 16 cells.
    const std::size_t cells = std::min(n / 2, MaxCells);
    for (std::size_t k = 0; k < cells; ++k)
        s.cellVoltages[k] = be16(block, 2 * k);
    s.cellVoltagesRead = static_cast<std::uint8_t>(cells);
    markRead(s, StatusPart::CellVoltages);
}

void decodeHardwareVersion(const RegisterBlock& block, PackStatus& s)
{
    // Only the copied bytes count; the rest of the array keeps whatever it held before.
    const std::size_t n = std::min<std::size_t>(block[0], MaxHardwareVersion);
    s.hardwareVersionLength = static_cast<std::uint8_t>(n);
    std::copy_n(block.begin() + 1, n, s.hardwareVersion.begin());
    markRead(s, StatusPart::HardwareVersion);
}

std::size_t shownCellCount(const PackStatus& s) { return std::min<std::size_t>(s.cellCount, MaxCells); }
std::size_t shownTemperatureCount(const PackStatus& s) { return std::min<std::size_t>(s.temperatureCount, MaxTemperatures); }

// Reinterprets the low 16 bits as two's complement: 0xFFF6 gives -10, that is -100 mA.
std::int16_t signedCurrent(const PackStatus& s) { return static_cast<std::int16_t>(s.current & 0xFFFF); }

std::string formatCellVoltage(std::uint16_t mV) { return format("%0.3f", mV * 0.001); }
std::string formatTotalVoltage(std::uint32_t raw) { return format("%0.2f", raw * 0.01); }
std::string formatCurrent(std::uint32_t raw) { return format("%0.2f", static_cast<std::int16_t>(raw & 0xFFFF) * 0.01); }
// Widened before the multiplication so that it cannot wrap: raw 5000 gives "50000".
std::string formatCapacity(std::uint32_t raw) { return std::to_string(static_cast<std::uint64_t>(raw) * 10); }
// Raw 2981 gives (2981 - 2731) * 0.1, which is "25.0"; raw values under 2731 come out negative.
std::string formatTemperature(std::uint16_t raw) { return format("%0.1f", (static_cast<int>(raw) - ZeroCelsiusRaw) * 0.1); }

std::string formatSoftwareVersion(std::uint16_t v)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v);
    return text;
}

std::string formatProductionDate(std::uint16_t packed)
{
    char text[24];
    // packed / 512 equals packed >> 9, which holds the seven year bits; the month and day are
    // masked out without a range check.
    std::snprintf(text, sizeof text, "%d-%02d-%02d", packed / 512 + 2000, (packed >> 5) & 0xF, packed & 0x1F);
    return text;
}

std::string hardwareVersionText(const PackStatus& s)
{
    return std::string(s.hardwareVersion.data(), std::min<std::size_t>(s.hardwareVersionLength, MaxHardwareVersion));
}

} // namespace kvtt
