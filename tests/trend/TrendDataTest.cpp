/*
 * Checks how a PackStatus becomes a row in engineering units, and what TrendData, decimate,
 * summarize and trendCsv make of rows: channels that appear late or drop out, peaks kept while
 * thinning to a few points per column, per-series figures with the largest cell spread, and CSV
 * for a time window. It also covers the group names that parseGroups accepts and roundTimeAxis's
 * choice of round ticks. Times come from the fixture's logSeconds, so they are local times from
 * 12:00:00.
 */
#include "trend/TrendData.h"
#include "trend/TrendViews.h"

#include "trend/TrendFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kvtt;
using namespace kvtt::TrendChannel;
using kvtt::test::logSeconds;
using kvtt::test::movingPack;

TEST(TrendData, ARowFromThePackInEngineeringUnits)
{
    PackStatus s;
    s.cellCount = 3;
    s.cellVoltages = {3301, 3412, 3290};
    s.temperatureCount = 1;
    // In the fixture's units of 0.1 K above 273.1: (2631 - 2731) / 10 = -10.0 degrees C.
    s.temperatures = {2631};
    // 10 mV units: 1000 gives 10.0 V.
    s.totalVoltage = 1000;
    // Read as a 16-bit two's-complement count of 10 mA: 0xFF38 is -200, so -2.00 A.
    s.current = 0xFF38; // -2.00 A
    s.stateOfCharge = 55;
    markAllRead(s);
    const TrendRow row = trendRowFrom(s);
    EXPECT_FLOAT_EQ(row[PackVoltage], 10.0f);
    EXPECT_FLOAT_EQ(row[Current], -2.0f);
    EXPECT_FLOAT_EQ(row[HighestCell], 3.412f);
    EXPECT_FLOAT_EQ(row[LowestCell], 3.290f);
    EXPECT_FLOAT_EQ(row[AverageCell], 3.334f); // (3301 + 3412 + 3290) / 3 = 3334 mV
    // The spread is in millivolts, not volts: 3412 - 3290 = 122.
    EXPECT_FLOAT_EQ(row[CellSpread], 122.0f);
    EXPECT_FLOAT_EQ(row[StateOfCharge], 55.0f);
    EXPECT_FLOAT_EQ(row[temperature(0)], -10.0f);
    EXPECT_FLOAT_EQ(row[cell(1)], 3.412f);
    // Cell 3 is past cellCount, so it has no value even though the array holds a slot for it.
    EXPECT_TRUE(std::isnan(row[cell(3)]));
    EXPECT_TRUE(std::isnan(row[temperature(1)]));

    // A pack that reports no cells has no cell figures (and no division by zero).
    s.cellCount = 0;
    const TrendRow none = trendRowFrom(s);
    for (int c : {HighestCell, LowestCell, AverageCell, CellSpread, cell(0)})
        EXPECT_TRUE(std::isnan(none[c])) << channelKey(c);
}

TEST(TrendData, AChannelThatAppearsLateHasNoValueBeforeAndDroppingOldReadingsForgetsIt)
{
    TrendData data;
    // The first reading has no sensors and the second has two, so the second sensor's series
    // exists but is NaN at index 0.
    data.append(1, trendRowFrom(movingPack(4, 0, 0)));
    data.append(2, trendRowFrom(movingPack(4, 2, 1)));
    EXPECT_TRUE(data.has(temperature(1)));
    EXPECT_TRUE(std::isnan(data.value(temperature(1), 0)));
    EXPECT_FALSE(std::isnan(data.value(temperature(1), 1)));
    data.append(3, trendRowFrom(movingPack(4, 0, 2)));

    // Only the third reading remains; it has no sensors, so the temperature series go, while its
    // four cells keep cell(3).
    data.dropOldest(2);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data.time(0), 3);
    EXPECT_FALSE(data.has(temperature(0)));
    EXPECT_TRUE(data.has(cell(3)));
}

TEST(TrendData, DecimationKeepsPeaksWithAFewPointsPerColumn)
{
    TrendData data;
    TrendRow row = emptyTrendRow();
    for (int i = 0; i < 100000; ++i) {
        row[Current] = static_cast<float>(std::sin(i / 500.0));
        if (i == 61234)
            row[Current] = 40.0f; // a one-second spike
        if (i == 70001)
            row[Current] = -35.0f;
        // Every thousandth reading has no pack voltage, for the thin-range check below.
        row[PackVoltage] = i % 1000 == 0 ? NoValue : 50.0f;
        data.append(i, row);
    }
    // 100000 readings into 700 columns must give between 2 and 4 points per column, in rising time
    // order, from the first reading to the last.
    const auto points = decimate(data, Current, 0, data.size(), 700);
    EXPECT_LE(points.size(), 4u * 700);
    EXPECT_GE(points.size(), 2u * 700);
    float high = -100, low = 100;
    for (std::size_t k = 0; k < points.size(); ++k) {
        high = std::max(high, points[k].value);
        low = std::min(low, points[k].value);
        if (k > 0) {
            EXPECT_LT(points[k - 1].time, points[k].time);
        }
    }
    // The single readings of 40 and -35 survive the thinning; the sine alone stays within -1 and
    // 1.
    EXPECT_EQ(high, 40.0f);
    EXPECT_EQ(low, -35.0f);
    EXPECT_EQ(points.front().time, 0);
    EXPECT_EQ(points.back().time, 99999);

    // Few readings: every one, those without a value left out.
    const auto all = decimate(data, PackVoltage, 990, 1010, 700);
    EXPECT_EQ(all.size(), 19u);
    // A series with no value anywhere yields no points.
    EXPECT_TRUE(decimate(data, temperature(0), 0, data.size(), 700).empty());
}

TEST(TrendData, SummaryGivesEachSeriesAndTheLargestSpreadWithItsCells)
{
    TrendData data;
    // Appended out of order; lastTime is the step-30 time, not the step-20 reading that came last.
    for (int step : {0, 10, 30, 20})
        data.append(logSeconds(step), trendRowFrom(movingPack(4, 2, step)));
    const TrendSummary s = summarize(data);
    EXPECT_EQ(s.readings, 4u);
    EXPECT_EQ(s.firstTime, logSeconds(0));
    EXPECT_EQ(s.lastTime, logSeconds(30));

    auto find = [&](int channel) {
        for (const auto& c : s.channels)
            if (c.channel == channel)
                return c;
        ADD_FAILURE() << "no summary for " << channelKey(channel);
        return ChannelSummary{};
    };
    const ChannelSummary current = find(Current);
    EXPECT_EQ(current.count, 4u);
    // Current is -m * 0.01 A: 0, -0.10, -0.30 and -0.20 give a mean of -0.60 / 4 = -0.15.
    EXPECT_FLOAT_EQ(current.minimum, -0.30f);
    EXPECT_FLOAT_EQ(current.maximum, 0.0f);
    EXPECT_NEAR(current.mean, -0.15, 1e-6);
    EXPECT_EQ(current.minimumTime, logSeconds(30));
    // Cell 2 sags 3 mV per step while the others rise 1 mV: the spread is largest at step 30,
    // between cell 4 (3330 + 30) and cell 2 (3310 - 60).
    EXPECT_TRUE(s.hasSpread);
    EXPECT_FLOAT_EQ(s.largestSpread, 110.0f);
    EXPECT_EQ(s.largestSpreadTime, logSeconds(30));
    // Cell numbers here count from 1, unlike the cell(k) channels.
    EXPECT_EQ(s.highestCellThen, 4);
    EXPECT_EQ(s.lowestCellThen, 2);
    for (const auto& c : s.channels)
        EXPECT_TRUE(data.has(c.channel));
    // One summary for each series the data hold.
    EXPECT_EQ(s.channels.size(), data.channels().size());
}

TEST(TrendData, CsvHoldsTheReadingsOfTheWindowForTheChosenSeries)
{
    TrendData data;
    for (int step = 0; step < 10; ++step) {
        TrendRow row = trendRowFrom(movingPack(2, 0, step));
        if (step == 4)
            row[Current] = NoValue;
        data.append(logSeconds(step), row);
    }
    // lowerBound gives a half-open window, so steps 3, 4 and 5 are written; cell(1) has no label
    // given and is headed with its key "cell2". The pack voltage at step 3 is (3303 + 3304) / 10 =
    // 660 in 10 mV, written 6.60.
    const std::string csv = trendCsv(data, {PackVoltage, Current, cell(1)}, {"Pack voltage (V)", "Current, A"}, "Time",
                                     data.lowerBound(logSeconds(3)), data.lowerBound(logSeconds(6)));
    // A UTF-8 byte-order mark opens the text, the label holding a comma is quoted, and the reading
    // without a current leaves an empty field.
    EXPECT_EQ(csv, "\xEF\xBB\xBFTime,Pack voltage (V),\"Current, A\",cell2\r\n"
                   "2026-03-07 12:00:03,6.60,-0.03,3.304\r\n"
                   "2026-03-07 12:00:04,6.60,,3.302\r\n"
                   "2026-03-07 12:00:05,6.60,-0.05,3.300\r\n");
}

TEST(TrendViews, SeriesListsForThePlot)
{
    std::vector<TrendGroup> groups;
    std::string bad;
    // Spaces are allowed, a repeated name is dropped, and the order is that of first appearance.
    ASSERT_TRUE(parseGroups("cells, current,temps,cells", groups, bad));
    EXPECT_EQ(groups, (std::vector<TrendGroup>{TrendGroup::Cells, TrendGroup::Current, TrendGroup::Temperatures}));
    // The name not recognised comes back in `bad`.
    EXPECT_FALSE(parseGroups("cells,volts", groups, bad));
    EXPECT_EQ(bad, "volts");
    EXPECT_FALSE(parseGroups("", groups, bad));
}

TEST(TrendViews, TimeAxisOnRoundTimes)
{
    struct Case {
        int from, to, maxTicks;      // seconds from 12:00:00 local time
        int axisFrom, axisTo, step;  // the same
    };
    const Case cases[] = {
        {0, 30, 9, 0, 30, 5},                          // 12:00:00 .. 12:00:30 by 5 s
        {299, 599, 9, 240, 600, 60},                   // a five-minute window, by minutes
        {-12 * 3600, 12 * 3600 - 1, 9, -12 * 3600, 12 * 3600, 10800}, // a whole day by 3 h
        {-12 * 3600, 12 * 3600 - 1, 3, -12 * 3600, 12 * 3600, 43200},
    };
    for (const Case& c : cases) {
        const TimeAxis axis = roundTimeAxis(logSeconds(c.from), logSeconds(c.to), c.maxTicks);
        EXPECT_EQ(axis.from, logSeconds(c.axisFrom)) << c.from << ".." << c.to;
        EXPECT_EQ(axis.to, logSeconds(c.axisTo)) << c.from << ".." << c.to;
        EXPECT_EQ(axis.step, c.step);
        // Ticks count both ends of the axis and must not exceed maxTicks; a whole day by 3 h gives
        // 86400 / 10800 + 1 = 9.
        EXPECT_EQ(axis.ticks, (c.axisTo - c.axisFrom) / c.step + 1);
        EXPECT_LE(axis.ticks, c.maxTicks);
    }
}
