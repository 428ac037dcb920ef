/*
 * Drives collectParameters with pages that break one check at a time, and with a page that breaks
 * several. Each case checks which numbered rule is reported, that the message is empty only on
 * success, and that a refused page leaves the output set untouched. Every case starts from
 * validPage, so a difference in the result comes only from the edit in its lambda. When several
 * rules fail, the lowest rule number wins, and its message comes in the requested one of three
 * languages.
 */
#include "params/PageValues.h"
#include "params/PageFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kvtt;
using kvtt::test::validPage;

namespace {

// One table row: a label for SCOPED_TRACE, an edit applied to a valid page, and the rule expected
// to fail.
struct RuleCase {
    const char* name;
    std::function<void(PageValues&)> edit;
    int rule; // 0: passes
};

} // namespace

// The rows also pin the order of the checks. "cell OV 4501 before rule 4" fails both rule 3 and
// rule 4, and 3 is expected. The rule 4 rows show the release must sit at least 100 mV below the
// threshold: 4200 with 4100 passes, 4200 with 4101 fails.
TEST(CollectParameters, EachRuleAtItsBounds)
{
    // Neighbouring values pin each bound. Capacity 655359 passes and 655360 fails, matching the
    // units digit being dropped and the rest having to fit 16 bits. The resistor fails at 6553.6,
    // whose tenths exceed 65535. Year 2128 fails because (2128 - 2000) * 512 no longer fits the
    // date word. -274 °C fails because 2731 - 2740 is below zero. 31 February passes, since days
    // are only held to 1..31.
    const RuleCase cases[] = {
        {"empty device name", [](PageValues& p) { p.DeviceName.clear(); }, 1},
        {"day 0", [](PageValues& p) { p.day = 0; }, 2},
        {"day 32", [](PageValues& p) { p.day = 32; }, 2},
        {"month 0", [](PageValues& p) { p.month = 0; }, 2},
        {"month 13", [](PageValues& p) { p.month = 13; }, 2},
        {"year 1999", [](PageValues& p) { p.year = 1999; }, 2},
        {"31 February", [](PageValues& p) { p.month = 2, p.day = 31; }, 0},
        {"cell OV 2999", [](PageValues& p) { p.CellOverVoltage = 2999; }, 3},
        {"cell OV 4501 before rule 4", [](PageValues& p) { p.CellOverVoltage = 4501, p.CellOVRelease = 4450; }, 3},
        {"4500 with 4400", [](PageValues& p) { p.CellOverVoltage = 4500, p.CellOVRelease = 4400; }, 0},
        {"4200 with 4100", [](PageValues& p) { p.CellOverVoltage = 4200, p.CellOVRelease = 4100; }, 0},
        {"4200 with 4101", [](PageValues& p) { p.CellOverVoltage = 4200, p.CellOVRelease = 4101; }, 4},
        {"release 2999", [](PageValues& p) { p.CellOVRelease = 2999; }, 5},
        {"cell UV 1499", [](PageValues& p) { p.CellUnderVoltage = 1499; }, 6},
        {"cell UV 3701", [](PageValues& p) { p.CellUnderVoltage = 3701; }, 6},
        {"cell UV release 3701", [](PageValues& p) { p.CellUVRelease = 3701; }, 7},
        {"cell UV above its release passes", [](PageValues& p) { p.CellUnderVoltage = 3000, p.CellUVRelease = 2000; }, 0},
        {"pack UV 120000", [](PageValues& p) { p.PackUnderVoltage = 120000; }, 0},
        {"pack UV 4999", [](PageValues& p) { p.PackUnderVoltage = 4999; }, 8},
        {"pack UV release 150001", [](PageValues& p) { p.PackUVRelease = 150001; }, 9},
        {"pack OV 9999", [](PageValues& p) { p.PackOverVoltage = 9999; }, 10},
        {"pack OV 150000", [](PageValues& p) { p.PackOverVoltage = 150000; }, 0},
        {"pack OV 150001", [](PageValues& p) { p.PackOverVoltage = 150001; }, 10},
        {"pack OV release 4999", [](PageValues& p) { p.PackOVRelease = 4999; }, 11},
        {"hardware OV 4601", [](PageValues& p) { p.HardCellOverVoltage = 4601; }, 12},
        {"hardware OV 3199", [](PageValues& p) { p.HardCellOverVoltage = 3199; }, 12},
        {"hardware UV 1599", [](PageValues& p) { p.HardCellUnderVoltage = 1599; }, 13},
        {"hardware UV 1600", [](PageValues& p) { p.HardCellUnderVoltage = 1600; }, 0},
        {"hardware UV 3100", [](PageValues& p) { p.HardCellUnderVoltage = 3100; }, 0},
        {"temperatures and currents pass as they are", [](PageValues& p) { p.ChgOverTemp = 0, p.OverChargeCurrent = 0; }, 0},
        // Further checks.
        {"31-byte manufacturer", [](PageValues& p) { p.ManufacturerName = std::string(31, 'M'); }, 0},
        {"32-byte manufacturer", [](PageValues& p) { p.ManufacturerName = std::string(32, 'M'); }, 14},
        {"32-byte bar code", [](PageValues& p) { p.BarCode = std::string(32, '1'); }, 14},
        {"rate without a number", [](PageValues& p) { p.DischargingRate = "abc"; }, 15},
        {"resistor with only a point", [](PageValues& p) { p.SenseResistor = "."; }, 15},
        {"resistor beyond 16 bits", [](PageValues& p) { p.SenseResistor = "6553.6"; }, 15},
        {"resistor 6553.5", [](PageValues& p) { p.SenseResistor = "6553.5"; }, 0},
        {"2 cells", [](PageValues& p) { p.packNumberIndex = -1; }, 16},
        {"31 cells", [](PageValues& p) { p.packNumberIndex = 28; }, 16},
        {"SC release 200 s", [](PageValues& p) { p.scReleaseIndex = 200; }, 16},
        {"short-circuit index 8", [](PageValues& p) { p.shortCircuitIndex = 8; }, 16},
        {"capacity beyond 16 bits", [](PageValues& p) { p.DesignCapacity = 655360; }, 17},
        {"capacity 655359", [](PageValues& p) { p.DesignCapacity = 655359; }, 0},
        {"delay 256 s", [](PageValues& p) { p.CellOVDelay = 256; }, 17},
        {"year 2128", [](PageValues& p) { p.year = 2128; }, 17},
        {"-274 C", [](PageValues& p) { p.DisLowTemp = -274; }, 17},
        {"-273 C", [](PageValues& p) { p.DisLowTemp = -273; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each row keeps one row's edit from leaking into the next.
        PageValues page = validPage();
        c.edit(page);
        ParameterSet set;
        // A known serial number in the set makes any write by a refused page visible.
        set.SerialNumber = 4242;
        const auto r = collectParameters(page, Language::English, set);
        // ok, failedRule and an empty message must agree with each other on every row.
        EXPECT_EQ(r.ok, c.rule == 0) << r.message;
        EXPECT_EQ(r.failedRule, c.rule);
        EXPECT_EQ(r.message.empty(), c.rule == 0);
        if (c.rule != 0) {
            EXPECT_EQ(set.SerialNumber, 4242u) << "a refused page must leave the set untouched";
        }
    }
}

TEST(CollectParameters, FirstFailingRuleWinsInTheRequestedLanguage)
{
    // This page breaks rules 1, 2, 3, 13 and 15. Each later step repairs the earliest failure so
    // that the next one shows.
    PageValues page = validPage();
    page.DeviceName.clear();
    page.day = 0;
    page.CellOverVoltage = 9999;
    page.HardCellUnderVoltage = 0;
    page.DischargingRate = "x";
    ParameterSet set;
    EXPECT_EQ(collectParameters(page, Language::English, set).message,
              "The Deceive name of the device cannot be empty. \n, please confirm!");
    EXPECT_EQ(collectParameters(page, Language::SimplifiedChinese, set).message, "设备名称的内容不能为空\n请确认！");
    EXPECT_EQ(collectParameters(page, Language::TraditionalChinese, set).message, "設備名稱的內容不能為空\n請確認！");

    page.DeviceName = "X";
    page.day = 1;
    page.CellOverVoltage = 4250;
    // Rules 1 to 3 are now repaired and rule 8 fails, with a pack under-voltage far below 5000 mV.
    page.PackUnderVoltage = 1;
    // The texts keep their quirks: the bound checked is 150000 mV, the English text says 100000.
    EXPECT_EQ(collectParameters(page, Language::English, set).message,
              "The set of undervoltage protection values exceed the normal range 5000mV~100000mV! \n please confirm!");
    page.PackUnderVoltage = 43000;
    page.PackOverVoltage = 1;
    EXPECT_EQ(collectParameters(page, Language::SimplifiedChinese, set).message,
              "整组过压保护超出正常范围10000mV~150000mV！\n请确认！");
    page.PackOverVoltage = 58000;
    // Rule 13 (hardware UV 0) precedes rule 15, so the bad rate "x" stays hidden here.
    const auto further = collectParameters(page, Language::TraditionalChinese, set); // the hardware UV first
    EXPECT_EQ(further.failedRule, 13);
    page.HardCellUnderVoltage = 2500;
    // Only rule 15 is still broken, so its message is the one returned.
    EXPECT_EQ(collectParameters(page, Language::English, set).message,
              "DischargeRate must be a number with at most one decimal, such as 2.5. \n please confirm!");
}

// A passing page overwrites every field it maps to, so HardTime goes from 0xFFFF to the page's
// 176. ProtectionCounts keeps its 9, since no page field writes it.
TEST(CollectParameters, FillsEverythingButTheCounters)
{
    ParameterSet set;
    set.ProtectionCounts[4] = 9;
    set.HardTime = 0xFFFF;
    ASSERT_TRUE(collectParameters(validPage(), Language::English, set).ok);
    EXPECT_EQ(set.ProtectionCounts[4], 9u);
    EXPECT_EQ(set.HardTime, 176u);
    EXPECT_EQ(parameterText(set, TextField::ManufacturerName), "ABCDEF");
    // Text lengths are byte counts of the page strings: ABCDEF is 6, KVT-13S is 7, the empty bar
    // code is 0.
    EXPECT_EQ(set.ManufacturerName.length, 6u);
    EXPECT_EQ(set.DeviceName.length, 7u);
    EXPECT_EQ(set.BarCode.length, 0u);
}
