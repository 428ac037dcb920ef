// The bank: totals from the packs that read in the round, never an older value.
#include "publish/Bank.h"

#include <gtest/gtest.h>

using namespace kvtt;

namespace {

// A pack's cycle: basic information (voltage 10 mV, current 10 mA signed, capacities 10 mAh,
// SOC, temperatures 0.1 K) and cells (mV), each read or not.
PackCycle cycle(std::size_t pack, std::uint64_t round, bool basic, bool cells, std::uint32_t volts10mV = 5000,
                std::int16_t current10mA = 0, std::uint32_t remaining = 0, std::uint32_t nominal = 0,
                std::uint8_t soc = 0, std::vector<std::uint16_t> mV = {}, std::vector<std::uint16_t> temps = {})
{
    PackCycle c;
    c.pack = pack;
    c.round = round;
    c.result.opened = true;
    c.result.basicInfo = basic;
    c.result.cellVoltages = cells;
    c.result.hardwareVersion = true;
    c.result.cellVoltageCount = mV.size();
    PackStatus& s = c.status;
    s.totalVoltage = volts10mV;
    s.current = static_cast<std::uint16_t>(current10mA);
    s.remainingCapacity = remaining;
    s.nominalCapacity = nominal;
    s.stateOfCharge = soc;
    s.cellCount = static_cast<std::uint8_t>(mV.size());
    std::copy(mV.begin(), mV.end(), s.cellVoltages.begin());
    s.temperatureCount = static_cast<std::uint8_t>(temps.size());
    std::copy(temps.begin(), temps.end(), s.temperatures.begin());
    markAllRead(s);
    s.part(StatusPart::BasicInfo).fresh = basic;
    s.part(StatusPart::CellVoltages).fresh = cells;
    return c;
}

BankRound roundOf(const std::vector<std::pair<std::string, PackCycle>>& packs)
{
    BankRound r;
    r.packs = packs.size();
    for (const auto& [name, c] : packs)
        if (auto share = bankShare(c))
            r.answered.emplace_back(name, *share);
    return r;
}

} // namespace

TEST(Bank, SumsWhatThePacksReadAndSaysWhereTheExtremesAre)
{
    // A: 50.00 V, +2.00 A, 5000/10000 mAh, 50 %; B: 52.00 V, -1.00 A, 18000/20000 mAh, 90 %.
    const auto j = bankStateJson(roundOf({
        {"A", cycle(0, 0, true, true, 5000, 200, 500, 1000, 50, {3300, 3290, 3310}, {2981, 3001})},
        {"B", cycle(1, 0, true, true, 5200, -100, 1800, 2000, 90, {3350, 3280}, {2991})},
    }));
    EXPECT_EQ(j["packs"], 2);
    EXPECT_EQ(j["answered"], 2);
    EXPECT_DOUBLE_EQ(j["current"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(j["power"].get<double>(), 100.0 - 52.0);
    EXPECT_DOUBLE_EQ(j["remainingCapacity"].get<double>(), 23000);
    EXPECT_DOUBLE_EQ(j["nominalCapacity"].get<double>(), 30000);
    // Weighted by nominal capacity: (50 x 10000 + 90 x 20000) / 30000.
    EXPECT_DOUBLE_EQ(j["stateOfCharge"].get<double>(), 76.7);
    EXPECT_EQ(j["lowestCell"], (nlohmann::json{{"voltage", 3.28}, {"pack", "B"}, {"cell", 2}}));
    EXPECT_EQ(j["highestCell"], (nlohmann::json{{"voltage", 3.35}, {"pack", "B"}, {"cell", 1}}));
    EXPECT_EQ(j["cellDifference"], 70);
    EXPECT_EQ(j["highestTemperature"], (nlohmann::json{{"temperature", 27.0}, {"pack", "A"}, {"sensor", 2}}));
}

TEST(Bank, EachValueCoversOnlyThePacksThatReadIt)
{
    struct Case {
        const char* what;
        bool basicB, cellsB;
        int answered, basicPacks, cellPacks;
        double current;
        const char* lowestPack;
    };
    const Case cases[] = {
        {"B read nothing", false, false, 1, 1, 1, 2.0, "A"},
        {"B read only its cells", false, true, 2, 1, 2, 2.0, "B"},
        {"B read only basic information", true, false, 2, 2, 1, 1.0, "A"},
    };
    for (const Case& c : cases) {
        const auto j = bankStateJson(roundOf({
            {"A", cycle(0, 0, true, true, 5000, 200, 500, 1000, 50, {3300, 3310})},
            {"B", cycle(1, 0, c.basicB, c.cellsB, 5200, -100, 1800, 2000, 90, {3200, 3250})},
        }));
        SCOPED_TRACE(c.what);
        EXPECT_EQ(j["answered"], c.answered);
        EXPECT_EQ(j["basicInfoPacks"], c.basicPacks);
        EXPECT_EQ(j["cellVoltagePacks"], c.cellPacks);
        EXPECT_DOUBLE_EQ(j["current"].get<double>(), c.current);
        EXPECT_EQ(j["lowestCell"]["pack"], c.lowestPack);
    }
    // Nothing read: no value at all.
    const auto none = bankStateJson(roundOf({{"A", cycle(0, 0, false, false)}, {"B", cycle(1, 0, false, false)}}));
    for (const char* key : {"current", "power", "stateOfCharge", "lowestCell", "highestTemperature", "cellDifference"})
        EXPECT_TRUE(none[key].is_null()) << key;
}

TEST(Bank, CellsAndSensorsTheReplyDidNotHoldAreNotCounted)
{
    // The board counts 3 cells and 2 sensors; this cycle's replies held 2 and 1. The third
    // cell and the second sensor hold older values, lower and hotter than any read now.
    PackCycle c = cycle(0, 0, true, true, 5000, 0, 0, 1000, 50, {3300, 3310, 2000}, {2981, 3500});
    c.status.cellVoltagesRead = 2;
    c.status.temperaturesRead = 1;
    const auto j = bankStateJson(roundOf({{"A", c}, {"B", cycle(1, 0, false, false)}}));
    EXPECT_EQ(j["lowestCell"]["voltage"], 3.3);
    EXPECT_EQ(j["highestTemperature"]["temperature"], 25.0);
}

TEST(BankRounds, ARoundClosesWhenEveryPackHasReadIt)
{
    BankRounds bank({"A", "B"});
    EXPECT_TRUE(bank.starting(0, 0).empty());
    EXPECT_TRUE(bank.starting(1, 0).empty());
    EXPECT_TRUE(bank.done(cycle(0, 0, true, true, 5000, 100, 0, 1000, 50, {3300})).empty());
    const auto closed = bank.done(cycle(1, 0, true, true, 5000, 300, 0, 1000, 50, {3300}));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].round, 0u);
    EXPECT_EQ(closed[0].answered.size(), 2u);
}

TEST(BankRounds, ASlowPackIsLeftOutAndItsLateReadingNeverSummedIn)
{
    BankRounds bank({"A", "B"});
    bank.starting(0, 0);
    bank.starting(1, 0); // B's board is silent: its cycle runs for seconds
    EXPECT_TRUE(bank.done(cycle(0, 0, true, true, 5000, 100, 0, 1000, 50, {3300})).empty());
    // The next round starts: round 0 is over, with A alone.
    auto closed = bank.starting(0, 1);
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(closed[0].answered.size(), 1u);
    EXPECT_EQ(closed[0].answered[0].first, "A");
    // B's reading of round 0 comes late: it belongs to no round any more.
    EXPECT_TRUE(bank.done(cycle(1, 0, true, true, 5000, 9900, 0, 1000, 50, {3300})).empty());
    // Round 1 is A's alone, B having been busy when it started; it is over when round 2 starts.
    EXPECT_TRUE(bank.done(cycle(0, 1, true, true, 5000, 100, 0, 1000, 50, {3300})).empty());
    closed = bank.starting(0, 2);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].round, 1u);
    EXPECT_TRUE(bank.done(cycle(0, 2, true, true, 5000, 100, 0, 1000, 50, {3300})).empty()); // B may start round 2 yet
    // B skipped round 2 (its slow cycle ran past it) and starts round 3: round 2 is complete.
    auto later = bank.starting(1, 3);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].round, 2u);
    closed.insert(closed.end(), later.begin(), later.end());
    for (const BankRound& r : closed) {
        ASSERT_EQ(r.answered.size(), 1u);
        EXPECT_EQ(r.answered[0].first, "A");
        EXPECT_EQ(r.answered[0].second.current, 100);
    }
}
