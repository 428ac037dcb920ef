/*
 * Checks the decoders that turn raw register replies into a PackStatus record, and the formatters
 * that show its fields as text. The two helpers build a RegisterBlock whose byte 0 holds the count
 * of payload bytes that follow. Each test then checks what a decoder writes into the record. It
 * also checks what the decoder leaves unchanged when the reply is short, and how data longer than
 * the record is capped.
 */
#include "monitor/PackStatus.h"

#include <gtest/gtest.h>

using namespace kvtt;

namespace {

// Puts the given bytes from index 1 on and their count in byte 0, so block({}) is a reply that
// announces zero bytes.
RegisterBlock block(std::initializer_list<std::uint8_t> data)
{
    RegisterBlock b{};
    b[0] = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), b.begin() + 1);
    return b;
}

// Builds a basic-information reply with a 23-byte fixed part at indexes 1..23. The last two bytes
// of that part are the cell and sensor counts, and each temperature follows from index 24, high
// byte first.
RegisterBlock basicInfo(std::uint8_t cells, std::uint8_t sensors, std::initializer_list<std::uint16_t> temps)
{
    RegisterBlock b{};
    const std::uint8_t head[] = {0x13, 0x88, 0xFF, 0x38, 0x03, 0xE8, 0x07, 0xD0, 0x00, 0x2A, 0x2C, 0x8E,
                                 0x00, 0x05, 0x80, 0x00, 0x00, 0x81, 0x21, 0x32, 0x03, cells, sensors};
    std::copy(std::begin(head), std::end(head), b.begin() + 1);
    std::size_t i = 24;
    for (std::uint16_t t : temps) {
        b[i++] = static_cast<std::uint8_t>(t >> 8);
        b[i++] = static_cast<std::uint8_t>(t);
    }
    // i is one past the last byte written, so the length byte counts payload only: 23 with no
    // temperatures, 27 with two.
    b[0] = static_cast<std::uint8_t>(i - 1);
    return b;
}

} // namespace

TEST(PackStatusDecoding, BasicInformation)
{
    PackStatus s;
    decodeBasicInfo(basicInfo(4, 2, {2981, 2631}), s);
    EXPECT_EQ(s.totalVoltage, 5000u);
    // The raw word 65336 is read as a signed 16-bit value, -200, which the formatter shows as
    // -2.00.
    EXPECT_EQ(s.current, 65336u);
    EXPECT_EQ(formatCurrent(s.current), "-2.00");
    EXPECT_EQ(s.remainingCapacity, 1000u);
    EXPECT_EQ(s.nominalCapacity, 2000u);
    EXPECT_EQ(s.cycleCount, 42u);
    EXPECT_EQ(formatProductionDate(s.productionDate), "2022-04-14");
    EXPECT_EQ(s.balanceFlags, 0x80000005u);
    EXPECT_EQ(s.protectionFlags, 0x0081);
    EXPECT_EQ(formatSoftwareVersion(s.softwareVersion), "21");
    EXPECT_EQ(s.stateOfCharge, 0x32);
    EXPECT_EQ(s.fetFlags, 3);
    EXPECT_EQ(s.cellCount, 4);
    // These expectations put 0 °C at 2731, so 2981 shows as 25.0 and 2631 as -10.0.
    EXPECT_EQ(formatTemperature(s.temperatures[0]), "25.0");
    EXPECT_EQ(formatTemperature(s.temperatures[1]), "-10.0");
}

TEST(PackStatusDecoding, NoSensorsKeepsTheOldTemperatures)
{
    PackStatus s;
    s.temperatures[0] = 3000;
    decodeBasicInfo(basicInfo(4, 0, {}), s);
    EXPECT_EQ(s.temperatureCount, 0);
    EXPECT_EQ(s.temperatures[0], 3000);
}

TEST(PackStatusDecoding, ReplyShorterThanTheLayoutDecodesNothing)
{
    // Nothing but zero bytes on a line passes the checksum: such a reply must not become a pack.
    PackStatus s;
    s.totalVoltage = 5000;
    s.cellCount = 4;
    // Lengths 0, 1 and 22 are all shorter than the 23-byte fixed part, so the decoder must return
    // false and keep the earlier values.
    for (int length : {0, 1, 22}) {
        RegisterBlock zeros{};
        zeros[0] = static_cast<std::uint8_t>(length);
        EXPECT_FALSE(decodeBasicInfo(zeros, s)) << length;
        EXPECT_EQ(s.totalVoltage, 5000u);
        EXPECT_EQ(s.cellCount, 4);
    }
    // The fixed part alone is enough; sensors the reply does not hold keep their values.
    RegisterBlock announcesThree = basicInfo(4, 3, {2981});
    // Three sensors are announced but only one word arrived, so index 1 must keep 3001.
    s.temperatures[1] = 3001;
    EXPECT_TRUE(decodeBasicInfo(announcesThree, s));
    EXPECT_EQ(s.temperatures[0], 2981);
    EXPECT_EQ(s.temperatures[1], 3001);
}

TEST(PackStatusDecoding, MoreSensorsThanTheRecordHoldsAreDropped)
{
    PackStatus s;
    decodeBasicInfo(basicInfo(4, 10, {2741, 2742, 2743, 2744, 2745, 2746, 2747, 2748, 2749, 2750}), s);
    EXPECT_EQ(s.temperatureCount, 10);
    // temperatureCount keeps the announced 10 while the record holds eight, so only 2741..2748 are
    // stored and the shown count is capped at 8.
    EXPECT_EQ(shownTemperatureCount(s), 8u);
    EXPECT_EQ(s.temperatures[7], 2748);
}

TEST(PackStatusDecoding, CellVoltages)
{
    PackStatus s;
    s.cellVoltages[4] = 3333;
    decodeCellVoltages(block({0x0C, 0xE4, 0x0C, 0xE5, 0x0C, 0xE6, 0x0C, 0xE7}), s);
    EXPECT_EQ(s.cellVoltages[0], 3300);
    EXPECT_EQ(s.cellVoltages[3], 3303);
    EXPECT_EQ(s.cellVoltages[4], 3333); // beyond the reply: kept

    const RegisterBlock tooShort[] = {block({}), block({0x0C})};
    for (const auto& b : tooShort) {
        PackStatus before = s;
        decodeCellVoltages(b, s);
        EXPECT_EQ(s.cellVoltages, before.cellVoltages);
    }

    PackStatus odd;
    // Only the first pair makes a voltage, 0x0FA0 = 4000; the lone trailing byte is dropped and
    // cell 1 keeps its 0.
    decodeCellVoltages(block({0x0F, 0xA0, 0x0F}), odd);
    EXPECT_EQ(odd.cellVoltages[0], 4000);
    EXPECT_EQ(odd.cellVoltages[1], 0);
}

TEST(PackStatusDecoding, HardwareVersionIsKeptToTheRecord)
{
    PackStatus s;
    decodeHardwareVersion(block({'A', 'B', 'C'}), s);
    EXPECT_EQ(hardwareVersionText(s), "ABC");
    decodeHardwareVersion(block({}), s);
    EXPECT_EQ(s.hardwareVersionLength, 0);
    EXPECT_EQ(hardwareVersionText(s), "");

    RegisterBlock longText{};
    longText[0] = 40;
    for (int i = 1; i <= 40; ++i)
        longText[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + i % 26);
    decodeHardwareVersion(longText, s);
    // 40 text bytes exceed the 34 the record holds, so the length is capped instead of the decode
    // being refused.
    EXPECT_EQ(s.hardwareVersionLength, 34);
    EXPECT_EQ(hardwareVersionText(s).size(), 34u);
}

TEST(PackStatusDisplay, Forms)
{
    EXPECT_EQ(formatCellVoltage(3712), "3.712");
    EXPECT_EQ(formatTotalVoltage(4839), "48.39");
    EXPECT_EQ(formatCurrent(0x00C8), "2.00");
    EXPECT_EQ(formatCapacity(6000), "60000");
    EXPECT_EQ(formatSoftwareVersion(0x0A), "0A");
}
