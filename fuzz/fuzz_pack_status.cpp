// Pack-status decoding of the three status registers, and what the readers make of the result.
//
// Input: the data of register blocks 0x03, 0x04 and 0x05, each as [length][bytes...] (the
// length kept to the 64 bytes a block can hold; missing bytes read as 0).
//
// Properties: basic information shorter than its fixed layout changes nothing; otherwise every
// field holds the reply's value, and only the temperatures the reply holds change; the cell
// voltages change for exactly the pairs the reply holds (never more than the record's 32);
// the hardware version is the reply's text kept to 34 characters; the pack never shows more
// cells or sensors than its record holds; the data log's header and row have the same fields.
#include "FuzzSupport.h"

#include "monitor/DataLog.h"
#include "monitor/PackStatus.h"
#include "trend/TrendData.h"

#include <algorithm>
#include <cstring>

using namespace kvtt;

namespace {

RegisterBlock takeBlock(const std::uint8_t*& data, std::size_t& size)
{
    RegisterBlock block{};
    if (size == 0)
        return block;
    const std::size_t n = std::min<std::size_t>(data[0], MaxReplyData);
    ++data;
    --size;
    block[0] = static_cast<std::uint8_t>(n);
    const std::size_t have = std::min(n, size);
    std::copy_n(data, have, block.begin() + 1);
    data += have;
    size -= have;
    return block;
}

std::uint32_t word(const RegisterBlock& b, std::size_t k) // data bytes k, k + 1
{
    return static_cast<std::uint32_t>(b[1 + k]) << 8 | b[2 + k];
}

std::size_t fields(const std::string& line)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
}

bool same(const PackStatus& a, const PackStatus& b)
{
    return a.cellVoltages == b.cellVoltages && a.temperatures == b.temperatures && a.cellCount == b.cellCount &&
           a.temperatureCount == b.temperatureCount && a.totalVoltage == b.totalVoltage && a.current == b.current &&
           a.remainingCapacity == b.remainingCapacity && a.nominalCapacity == b.nominalCapacity &&
           a.stateOfCharge == b.stateOfCharge && a.cycleCount == b.cycleCount &&
           a.softwareVersion == b.softwareVersion && a.productionDate == b.productionDate &&
           a.protectionFlags == b.protectionFlags && a.balanceFlags == b.balanceFlags && a.fetFlags == b.fetFlags &&
           a.hardwareVersionLength == b.hardwareVersionLength && a.hardwareVersion == b.hardwareVersion;
}

// A status that is not all zero, so that "unchanged" can be told from "cleared".
PackStatus markedStatus()
{
    PackStatus s;
    for (std::size_t i = 0; i < MaxCells; ++i)
        s.cellVoltages[i] = static_cast<std::uint16_t>(3000 + i);
    for (std::size_t i = 0; i < MaxTemperatures; ++i)
        s.temperatures[i] = static_cast<std::uint16_t>(2900 + i);
    s.cellCount = 7;
    s.temperatureCount = 3;
    s.totalVoltage = 1234;
    s.current = 0xFF38;
    s.hardwareVersionLength = 3;
    std::memcpy(s.hardwareVersion.data(), "old", 3);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RegisterBlock basic = takeBlock(data, size);
    const RegisterBlock cells = takeBlock(data, size);
    const RegisterBlock version = takeBlock(data, size);

    PackStatus status = markedStatus();
    const PackStatus before = status;
    const std::size_t n3 = basic[0];
    const bool basicOk = decodeBasicInfo(basic, status);
    FUZZ_CHECK(basicOk == (n3 >= BasicInfoFixedLength));
    if (!basicOk) {
        FUZZ_CHECK(same(status, before));
    } else {
        FUZZ_CHECK(status.totalVoltage == word(basic, 0));
        FUZZ_CHECK(status.current == word(basic, 2));
        FUZZ_CHECK(status.remainingCapacity == word(basic, 4));
        FUZZ_CHECK(status.nominalCapacity == word(basic, 6));
        FUZZ_CHECK(status.cycleCount == word(basic, 8));
        FUZZ_CHECK(status.productionDate == word(basic, 10));
        FUZZ_CHECK(status.balanceFlags == (word(basic, 12) | word(basic, 14) << 16));
        FUZZ_CHECK(status.protectionFlags == word(basic, 16));
        FUZZ_CHECK(status.softwareVersion == basic[1 + 18]);
        FUZZ_CHECK(status.stateOfCharge == basic[1 + 19]);
        FUZZ_CHECK(status.fetFlags == basic[1 + 20]);
        FUZZ_CHECK(status.cellCount == basic[1 + 21]);
        FUZZ_CHECK(status.temperatureCount == basic[1 + 22]);
        const std::size_t m = basic[1 + 22];
        for (std::size_t k = 0; k < MaxTemperatures; ++k) {
            const bool inReply = k < m && 23 + 2 * k + 1 < n3;
            FUZZ_CHECK(status.temperatures[k] == (inReply ? word(basic, 23 + 2 * k) : before.temperatures[k]));
        }
        FUZZ_CHECK(status.cellVoltages == before.cellVoltages);
    }

    const PackStatus beforeCells = status;
    decodeCellVoltages(cells, status);
    const std::size_t pairs = cells[0] / 2;
    for (std::size_t k = 0; k < MaxCells; ++k)
        FUZZ_CHECK(status.cellVoltages[k] == (k < pairs ? word(cells, 2 * k) : beforeCells.cellVoltages[k]));
    FUZZ_CHECK(status.cellCount == beforeCells.cellCount && status.totalVoltage == beforeCells.totalVoltage);

    decodeHardwareVersion(version, status);
    const std::size_t shownLength = std::min<std::size_t>(version[0], MaxHardwareVersion);
    FUZZ_CHECK(status.hardwareVersionLength == shownLength);
    FUZZ_CHECK(std::equal(status.hardwareVersion.begin(), status.hardwareVersion.begin() + shownLength,
                          version.begin() + 1, [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    FUZZ_CHECK(hardwareVersionText(status).size() == shownLength);

    // What the readers show.
    FUZZ_CHECK(shownCellCount(status) == std::min<std::size_t>(status.cellCount, MaxCells));
    FUZZ_CHECK(shownTemperatureCount(status) == std::min<std::size_t>(status.temperatureCount, MaxTemperatures));
    const std::tm now{.tm_sec = 5, .tm_min = 4, .tm_hour = 3, .tm_mday = 2, .tm_mon = 0, .tm_year = 126};
    const std::string header = DataLog::headerLine(status);
    const std::string row = DataLog::dataLine(status, now);
    FUZZ_CHECK(fields(header) == fields(row));
    FUZZ_CHECK(fields(row) == 15 + shownCellCount(status) + shownTemperatureCount(status));
    const TrendRow trend = trendRowFrom(status);
    for (int c = 0; c < TrendChannel::Count; ++c) {
        const bool cellChannel = TrendChannel::isCell(c);
        const bool tempChannel = TrendChannel::isTemperature(c);
        // A cell or sensor has a value only when it is shown and the last reads delivered it.
        if (cellChannel) {
            const auto k = static_cast<std::size_t>(c - TrendChannel::FirstCell);
            FUZZ_CHECK(std::isnan(trend[c]) == (k >= shownCellCount(status) || !cellFresh(status, k)));
        }
        if (tempChannel) {
            const auto k = static_cast<std::size_t>(c - TrendChannel::FirstTemperature);
            FUZZ_CHECK(std::isnan(trend[c]) == (k >= shownTemperatureCount(status) || !temperatureFresh(status, k)));
        }
    }
    (void)formatCurrent(status.current);
    (void)formatProductionDate(status.productionDate);
    (void)formatSoftwareVersion(status.softwareVersion);
    return 0;
}
