/*
 * Checks the mapping between page values, a ParameterSet and the 16-bit register words 0x10..0x3F,
 * plus text and counter blocks. Each conversion case edits a valid page and collects it into a
 * set, then reads one register word with registerWord. It stores that word alone into an empty set
 * with storeRegisterWord and rebuilds a page with pageValuesFromSet. The rebuilt page is what the
 * user would be shown again. Where the wire scale is coarser than the page, the round trip is
 * lossy, so the expected page value can differ from the value entered.
 */
#include "params/PageValues.h"
#include "params/PageFixture.h"
#include "params/ParameterSet.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kvtt;
using kvtt::test::validPage;

namespace {

// Every page passed here is meant to pass the checks. A refusal becomes a test failure carrying
// its message, and the set is returned anyway.
ParameterSet collect(const PageValues& page)
{
    ParameterSet set;
    const auto r = collectParameters(page, Language::English, set);
    EXPECT_TRUE(r.ok) << r.message;
    return set;
}

struct ConversionCase {
    const char* name;
    std::function<void(PageValues&)> edit;
    std::uint8_t reg;        // register whose 16-bit word is checked
    std::uint16_t word;      // what goes on the wire
    // The page it sees is rebuilt from a set holding only this one word, so it can only test
    // fields packed into reg.
    std::function<bool(const PageValues&)> shownAgain; // the page after reading the word back
};

} // namespace

TEST(ParameterConversion, PageValuesToWireAndBack)
{
    // Temperatures are words in tenths of a kelvin from 2731: 65 °C is 2731 + 650 = 3381.
    // Discharge current is the 16-bit complement in 10 mA steps, so 10000 mA is 65536 - 1000 =
    // 64536, and a word of 0 reads back as 655360. The date word is (year - 2000) * 512 + month *
    // 32 + day: 18 * 512 + 160 + 14 = 9390. Capacity, pack voltage and charge current lose their
    // units digit. The rate keeps one decimal, so 2.35 gives 23.
    const ConversionCase cases[] = {
        {"65 C", [](PageValues& p) { p.ChgOverTemp = 65; }, 0x18, 3381, [](auto& p) { return p.ChgOverTemp == 65u; }},
        {"-10 C", [](PageValues& p) { p.DisLowTemp = -10; }, 0x1E, 2631, [](auto& p) { return p.DisLowTemp == -10; }},
        {"0 C", [](PageValues& p) { p.DsgUTRelease = 0; }, 0x1F, 2731, [](auto& p) { return p.DsgUTRelease == 0; }},
        {"10000 mA discharge", [](PageValues& p) { p.OverDisCurrent = 10000; }, 0x29, 64536,
         [](auto& p) { return p.OverDisCurrent == 10000u; }},
        {"0 mA discharge", [](PageValues& p) { p.OverDisCurrent = 0; }, 0x29, 0,
         [](auto& p) { return p.OverDisCurrent == 655360u; }},
        {"14 May 2018", [](PageValues& p) { p.year = 2018, p.month = 5, p.day = 14; }, 0x15, 9390,
         [](auto& p) { return p.year == 2018u && p.month == 5u && p.day == 14u; }},
        {"units digit dropped", [](PageValues& p) { p.DesignCapacity = 10005; }, 0x10, 1000,
         [](auto& p) { return p.DesignCapacity == 10000u; }},
        {"pack voltage in tens", [](PageValues& p) { p.PackOverVoltage = 58000; }, 0x20, 5800,
         [](auto& p) { return p.PackOverVoltage == 58000u; }},
        {"charge current in tens", [](PageValues& p) { p.OverChargeCurrent = 5000; }, 0x28, 500,
         [](auto& p) { return p.OverChargeCurrent == 5000u; }},
        {"rate 2.3", [](PageValues& p) { p.DischargingRate = "2.3"; }, 0x14, 23,
         [](auto& p) { return p.DischargingRate == "2.3"; }},
        {"rate 2.35", [](PageValues& p) { p.DischargingRate = "2.35"; }, 0x14, 23,
         [](auto& p) { return p.DischargingRate == "2.3"; }},
        {"rate 2", [](PageValues& p) { p.DischargingRate = "2"; }, 0x14, 20,
         [](auto& p) { return p.DischargingRate == "2.0"; }},
        {"rate .5", [](PageValues& p) { p.DischargingRate = ".5"; }, 0x14, 5,
         [](auto& p) { return p.DischargingRate == "0.5"; }},
        {"resistor 2.5", [](PageValues& p) { p.SenseResistor = "2.5"; }, 0x2C, 25,
         [](auto& p) { return p.SenseResistor == "2.5"; }},
        {"0x38 default lists", [](PageValues&) {}, 0x38, 29 * 256 + 104,
         [](auto& p) {
             // The default 0x38 word must read back as these list indexes. Setting doubling only
             // adds 128 to the high byte, 29 becoming 157.
             return p.shortCircuitIndex == 5 && p.shortCircuitDelayIndex == 3 && !p.doubling &&
                    p.overCurrent2Index == 8 && p.overCurrent2DelayIndex == 6;
         }},
        {"0x38 doubled", [](PageValues& p) { p.doubling = true; }, 0x38, 157 * 256 + 104,
         [](auto& p) { return p.doubling && p.shortCircuitIndex == 5; }},
        {"0x39 default lists", [](PageValues&) {}, 0x39, 176 * 256 + 5,
         [](auto& p) { return p.overVoltageDelayIndex == 3 && p.underVoltageDelayIndex == 2 && p.scReleaseIndex == 5; }},
        {"0x39 other lists", [](PageValues& p) { p.overVoltageDelayIndex = 1, p.underVoltageDelayIndex = 3, p.scReleaseIndex = 199; },
         0x39, (16 + 192) * 256 + 199,
         [](auto& p) { return p.overVoltageDelayIndex == 1 && p.underVoltageDelayIndex == 3 && p.scReleaseIndex == 199; }},
        {"delays high then low", [](PageValues& p) { p.CellUVDelay = 7, p.CellOVDelay = 9; }, 0x3D, 7 * 256 + 9,
         [](auto& p) { return p.CellUVDelay == 7u && p.CellOVDelay == 9u; }},
        {"release times", [](PageValues& p) { p.DsgOCDelay = 3, p.DsgOCRDelay = 200; }, 0x3F, 3 * 256 + 200,
         [](auto& p) { return p.DsgOCDelay == 3u && p.DsgOCRDelay == 200u; }},
        {"15 cells", [](PageValues&) {}, 0x2F, 15, [](auto& p) { return p.packNumberIndex == 12; }},
        {"only LOAD_DET", [](PageValues&) {}, 0x2D, 2, [](auto& p) { return p.functions[LOAD_DET] && !p.functions[SWITCH_EN]; }},
        {"CHG_EN and NO_LIMIT", [](PageValues& p) { p.functions = {}, p.functions[CHG_EN] = p.functions[NO_LIMIT] = true; },
         0x2D, 0x180, [](auto& p) { return p.functions[CHG_EN] && p.functions[NO_LIMIT] && !p.functions[LOAD_DET]; }},
        {"NTC1 and NTC8", [](PageValues& p) { p.ntc[0] = p.ntc[7] = true; }, 0x2E, 0x81,
         [](auto& p) { return p.ntc[0] && p.ntc[7] && !p.ntc[1]; }},
        {"hardware OVP", [](PageValues& p) { p.HardCellOverVoltage = 4321; }, 0x36, 4321,
         [](auto& p) { return p.HardCellOverVoltage == 4321u; }},
    };
    // Each row starts from a fresh valid page, so edits never carry over between rows.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageValues page = validPage();
        c.edit(page);
        const ParameterSet set = collect(page);
        EXPECT_EQ(registerWord(set, c.reg), c.word);
        ParameterSet back;
        // back starts empty, so the check shows that this single word carries every field
        // shownAgain looks at.
        storeRegisterWord(back, c.reg, c.word);
        EXPECT_TRUE(c.shownAgain(pageValuesFromSet(back)));
    }
}

TEST(ParameterConversion, DefaultPageGivesTheBoardDefaultsInRegisterOrder)
{
    // Register words 0x10..0x3F of a new page (with 14 May 2018).
    const std::uint16_t expected[48] = {
        1000, 800,  4150, 3000, 1,    9390, 0,    0,    3381, 3281, 2721, 2781, 3431, 3331, 2631, 2731,
        5800, 5500, 4300, 4500, 4250, 4150, 2500, 2800, 500,  64536, 3600, 50,  25,   2,    0,    15,
        30,   10,   3900, 3800, 3600, 3300, 4300, 2500, 7528, 45061, 1285, 1284, 1285, 1285, 1295, 1312};
    // The default page must collect to these exact words in register order.
    const ParameterSet set = collect(validPage());
    for (int r = 0x10; r <= 0x3F; ++r)
        EXPECT_EQ(registerWord(set, static_cast<std::uint8_t>(r)), expected[r - 0x10]) << "register " << std::hex << r;
    // The default page must also come back unchanged from its own set, so every default value sits
    // exactly on a wire step.
    EXPECT_EQ(pageValuesFromSet(set), validPage());
}

TEST(ParameterConversion, EveryFieldSurvivesTheRoundTripThroughTheWire)
{
    // Distinct values everywhere, so that two swapped fields cannot go unnoticed.
    PageValues page = validPage();
    std::uint32_t v = 11;
    // These sixteen delay, time and counter fields get 11..26 in order, so swapping any two of
    // them changes the result.
    for (auto* f : {&page.ChgUTDelay, &page.ChgOTDelay, &page.DsgUTDelay, &page.DsgOTDelay, &page.PackUVDelay,
                    &page.PackOVDelay, &page.CellUVDelay, &page.CellOVDelay, &page.ChgOCDelay, &page.ChgOCRDelay,
                    &page.DsgOCDelay, &page.DsgOCRDelay, &page.fet_ctrl_time_set, &page.led_disp_time_set,
                    &page.SerialNumber, &page.CycleCount})
        *f = v++;
    page.VoltageCap80 = 3950, page.VoltageCap60 = 3750, page.VoltageCap40 = 3550, page.VoltageCap20 = 3250;
    page.ChgOverTemp = 61, page.ChgOTRelease = 51, page.DisOverTemp = 71, page.DsgOTRelease = 62;
    page.ChgLowTemp = -3, page.ChgUTRelease = 2, page.DisLowTemp = -21, page.DsgUTRelease = -12;
    page.CellUnderVoltage = 2600, page.CellUVRelease = 2900, page.FullChargeVol = 4180, page.ChargeEndVol = 2950;
    page.BalanceStartVoltage = 3450, page.BalanceWindow = 30, page.HardCellUnderVoltage = 2400;
    page.packNumberIndex = 0, page.overCurrent2Index = 15, page.overCurrent2DelayIndex = 7;
    page.shortCircuitIndex = 7, page.shortCircuitDelayIndex = 0, page.overVoltageDelayIndex = 0;
    page.underVoltageDelayIndex = 3, page.scReleaseIndex = 0, page.doubling = true;
    page.functions = {true, false, true, true, false, true, false, true, false};
    page.ntc = {false, true, false, true, true, false, false, true};
    page.ManufacturerName = "\xC9\xEE\xDB\xDA"; // 深圳 in GBK
    page.BarCode = "BC-0001";

    const ParameterSet set = collect(page);
    ParameterSet back;
    for (int r = 0x10; r <= 0x3F; ++r)
        storeRegisterWord(back, static_cast<std::uint8_t>(r), registerWord(set, static_cast<std::uint8_t>(r)));
    // Each block from textBlock is framed like a reply, with byte 0 holding its size, then stored
    // back.
    for (TextField t : AllTextFields) {
        const auto block = textBlock(set, t);
        RegisterBlock reply{};
        reply[0] = static_cast<std::uint8_t>(block.size());
        std::copy(block.begin(), block.end(), reply.begin() + 1);
        storeTextBlock(back, t, reply);
    }
    // Both the set and the page must survive, which requires every chosen value to lie exactly on
    // a wire step.
    EXPECT_EQ(back, set);
    EXPECT_EQ(pageValuesFromSet(back), page);
}

TEST(ParameterConversion, RawValuesThePageCannotShowAsTheyAre)
{
    // Raw values here come straight into the set, bypassing collectParameters, to show how
    // pageValuesFromSet handles words no page would produce.
    ParameterSet set;
    set.ChgLowTemp = 2701;   // -3 C
    set.DisLowTemp = 2725;   // -0.6 C, truncated toward zero
    set.ChgOverTemp = 2600;  // below 0 C on an unsigned field
    set.OverDisCurrent = 65536;
    set.PackNum = 2;         // no such list entry
    set.SCReleaseTime = 230; // beyond the 0..199 list
    set.DischargingRate = 7;
    const PageValues p = pageValuesFromSet(set);
    EXPECT_EQ(p.ChgLowTemp, -3);
    // 2725 is 0.6 below 2731, and the result is truncated toward zero to 0, not rounded to -1.
    EXPECT_EQ(p.DisLowTemp, 0);
    // 2600 is below 2731, and the unsigned page field gets 0 instead of a wrapped value.
    EXPECT_EQ(p.ChgOverTemp, 0u);
    EXPECT_EQ(p.OverDisCurrent, 0u);
    // The cell list puts 15 cells at index 12, so a raw 2 falls before its first entry and gives
    // -1.
    EXPECT_EQ(p.packNumberIndex, -1);
    // Unlike PackNum, the SC release time is taken as its index even beyond the 0..199 list.
    EXPECT_EQ(p.scReleaseIndex, 230);
    EXPECT_EQ(p.DischargingRate, "0.7");
}

TEST(ParameterWire, TextAndCounterBlocks)
{
    ParameterSet set;
    RegisterBlock block{};
    // In a text reply, byte 0 is the reply length, byte 1 is the text length L, and the text
    // starts at byte 2.
    block[0] = 1; // L = 0
    storeTextBlock(set, TextField::DeviceName, block);
    EXPECT_EQ(parameterText(set, TextField::DeviceName), "");

    // A length byte larger than what arrived keeps only what arrived.
    block = {5, 9, 'A', 'B', 'C', 'D'};
    storeTextBlock(set, TextField::BarCode, block);
    // L says 9, but only 4 text bytes follow it inside the reply length of 5.
    EXPECT_EQ(parameterText(set, TextField::BarCode), "ABCD");

    // More than 31 bytes: cut, and never inside a two-byte character.
    block = {};
    block[0] = 41;
    block[1] = 40;
    for (int i = 0; i < 40; ++i)
        block[static_cast<std::size_t>(2 + i)] = i < 29 ? 'x' : 0xB0;
    // There are 29 ASCII bytes and then 0xB0 pairs. The 31-byte cut lands just after one whole
    // pair, 29 + 2.
    storeTextBlock(set, TextField::ManufacturerName, block);
    EXPECT_EQ(parameterText(set, TextField::ManufacturerName), std::string(29, 'x') + "\xB0\xB0");
    // block[31] is text byte 29, so there are now 30 single bytes. The next pair would end at byte
    // 32, so the whole pair is dropped.
    block[31] = 'y'; // 30 ASCII bytes, then a two-byte character that would not fit
    storeTextBlock(set, TextField::ManufacturerName, block);
    EXPECT_EQ(parameterText(set, TextField::ManufacturerName).size(), 30u);

    RegisterBlock counters{};
    counters[0] = 22;
    for (int i = 0; i < 11; ++i)
        counters[static_cast<std::size_t>(1 + 2 * i)] = 1, counters[static_cast<std::size_t>(2 + 2 * i)] = static_cast<std::uint8_t>(i);
    ParameterSet counted;
    storeCounterBlock(counted, counters);
    EXPECT_EQ(counted.ProtectionCounts[0], 256u);
    EXPECT_EQ(counted.ProtectionCounts[10], 266u);
    // A length of 6 covers three counters, and the fourth keeps its 0.
    counters[0] = 6; // three counters only
    ParameterSet few;
    storeCounterBlock(few, counters);
    EXPECT_EQ(few.ProtectionCounts[2], 258u);
    EXPECT_EQ(few.ProtectionCounts[3], 0u);
}
