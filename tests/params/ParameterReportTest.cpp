/*
 * Checks compareParameters, which lists how a written parameter set and the board's set differ as
 * labelled pairs of texts, with labels in the chosen language. Values appear in engineering units,
 * raw values appear where both sides would show the same rounded value, and flags appear as on or
 * off.
 */
#include "params/ParameterReport.h"

#include "params/PageFixture.h"

#include <gtest/gtest.h>

using namespace kvtt;

namespace {

ParameterSet validSet()
{
    ParameterSet set;
    EXPECT_TRUE(collectParameters(test::validPage(), Language::English, set).ok);
    return set;
}

} // namespace

TEST(ParameterReport, DifferencesAreListedInEngineeringUnitsAndRawWhereTheViewHidesThem)
{
    const ParameterSet written = validSet();
    ParameterSet board = written;
    board.ProtectionCounts[0] = 9; // counters are not parameters
    EXPECT_TRUE(compareParameters(written, board, Language::English).empty());

    board.CellOverVoltage = 4300;
    board.ChgOverTemp += 4;          // 65.4 C: the page shows 65 either way
    board.HardChgOverCurrent |= 0x80; // the doubling flag
    // Held values count down from 65536 in steps of 10 mA: 64536 reads 10000 mA, so 100 steps
    // fewer adds 1000 mA.
    board.OverDisCurrent = 64536 - 100; // 11000 mA
    // 0 mA is held as 65536 and comes back from the board as 0: the same on the wire.
    ParameterSet zeroMa = written, zeroBack = written;
    zeroMa.OverDisCurrent = 65536;
    zeroBack.OverDisCurrent = 0;
    EXPECT_TRUE(compareParameters(zeroMa, zeroBack, Language::English).empty());

    const auto d = compareParameters(written, board, Language::English);
    // Four changes give four entries in the fixed order checked below, whatever order they were
    // made in.
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].label, "CellOvp");
    EXPECT_EQ(d[0].first, "4250 mV");
    EXPECT_EQ(d[0].second, "4300 mV");
    EXPECT_EQ(d[1].label, "DSGOCP");
    EXPECT_EQ(d[1].first, "10000 mA");
    EXPECT_EQ(d[1].second, "11000 mA");
    // In the English list this flag's label is still the Chinese text.
    EXPECT_EQ(d[2].label, "过流及短路保护值翻倍");
    EXPECT_EQ(d[2].second, "on");
    // A change of 4 raw steps is listed as raw numbers with "(raw)" added, because both sides
    // would read 65 C.
    EXPECT_EQ(d[3].label, "ChgOverTemp (raw)");
    EXPECT_EQ(d[3].first, "3381");
    EXPECT_EQ(d[3].second, "3385");

    const auto zh = compareParameters(written, board, Language::SimplifiedChinese);
    EXPECT_EQ(zh[0].label, "单体过压");
    EXPECT_EQ(zh[2].second, "开");
}
