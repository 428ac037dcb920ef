#pragma once
#include "monitor/PackStatus.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kvtt {

// The values a trend follows over time, one channel each, in engineering units.
namespace TrendChannel {
inline constexpr int PackVoltage = 0;   // V
inline constexpr int Current = 1;       // A, negative while discharging
inline constexpr int HighestCell = 2;   // V
inline constexpr int LowestCell = 3;    // V
inline constexpr int AverageCell = 4;   // V
inline constexpr int CellSpread = 5;    // mV, highest - lowest
inline constexpr int StateOfCharge = 6; // %
inline constexpr int FirstTemperature = 7;                                           // degrees C, sensor 1
inline constexpr int FirstCell = FirstTemperature + static_cast<int>(MaxTemperatures); // V, cell 1
inline constexpr int Count = FirstCell + static_cast<int>(MaxCells);

inline constexpr int temperature(int sensor) { return FirstTemperature + sensor; } // sensor from 0
inline constexpr int cell(int index) { return FirstCell + index; }                 // cell from 0
inline constexpr bool isTemperature(int channel) { return channel >= FirstTemperature && channel < FirstCell; }
inline constexpr bool isCell(int channel) { return channel >= FirstCell && channel < Count; }
} // namespace TrendChannel

enum class TrendUnit { Volt, Ampere, Millivolt, Celsius, Percent };
TrendUnit channelUnit(int channel);
// "V", "A", "mV", "°C", "%" (UTF-8).
const char* unitSymbol(TrendUnit unit);
// Decimals a channel's values carry (as the data log writes them).
int channelDecimals(int channel);
// A stable name for scripts: "voltage", "current", "highestCell", ..., "temp1", "cell1".
std::string channelKey(int channel);

// One reading: a value per channel, NaN where the pack reported none.
using TrendRow = std::array<float, TrendChannel::Count>;
inline constexpr float NoValue = std::numeric_limits<float>::quiet_NaN();
TrendRow emptyTrendRow();

// The trend values of one pack reading. Cells, temperatures and the cell figures are
// absent when the pack reports no cells or no sensors, and every value whose request failed
// in the last cycle is absent too. The average is the mean of the cell voltages read, as the
// data log writes it.
TrendRow trendRowFrom(const PackStatus& status);

// Readings over time, kept column by column. Times are seconds since the epoch. A channel
// takes memory only from the first reading that carries it.
class TrendData {
public:
    void append(double time, const TrendRow& row);
    void clear();
    // Drops the `count` oldest readings.
    void dropOldest(std::size_t count);
    // Puts the readings in time order (stable: equal times keep their order).
    void sortByTime();
    bool sortedByTime() const;

    std::size_t size() const { return times_.size(); }
    bool empty() const { return times_.empty(); }
    double time(std::size_t index) const { return times_[index]; }
    const std::vector<double>& times() const { return times_; }
    // Whether any reading carried the channel.
    bool has(int channel) const { return !values_[channel].empty(); }
    float value(int channel, std::size_t index) const
    {
        const auto& column = values_[channel];
        return column.empty() ? NoValue : column[index];
    }
    // Channels that carry a value in some reading, in channel order.
    std::vector<int> channels() const;

    // First reading at or after `time`; size() when there is none.
    std::size_t lowerBound(double time) const;
    // The reading nearest to `time` within [first, last); `last` when the range is empty.
    std::size_t nearest(double time, std::size_t first, std::size_t last) const;

    // Memory held by the readings (for the benchmarks).
    std::size_t bytesHeld() const;

private:
    std::vector<double> times_;
    std::array<std::vector<float>, TrendChannel::Count> values_;
};

struct TrendPoint {
    double time;
    float value;
};

// The points that draw the channel over readings [first, last) on `buckets` columns: per
// column of equal time span, its first, lowest, highest and last reading, in time order,
// so that a curve of many readings keeps its peaks with a few points per pixel. Readings
// without a value are skipped. With buckets <= 0 or few readings, every reading.
std::vector<TrendPoint> decimate(const TrendData& data, int channel, std::size_t first, std::size_t last, int buckets);

// Lowest and highest value of the channel over [first, last); false when none.
bool valueRange(const TrendData& data, int channel, std::size_t first, std::size_t last, float& low, float& high);

struct ChannelSummary {
    int channel = 0;
    std::size_t count = 0;   // readings that carry it
    float minimum = 0;
    float maximum = 0;
    double mean = 0;
    double minimumTime = 0;  // first reading at the minimum
    double maximumTime = 0;  // first reading at the maximum
    std::size_t minimumIndex = 0;
    std::size_t maximumIndex = 0;
};

struct TrendSummary {
    std::size_t readings = 0;
    double firstTime = 0;
    double lastTime = 0;
    std::vector<ChannelSummary> channels; // every channel the data carries, in channel order
    // The largest cell spread and when it happened (first time it was reached), with the
    // cells that were highest and lowest then (0 when the cells are not known).
    bool hasSpread = false;
    float largestSpread = 0; // mV
    double largestSpreadTime = 0;
    int highestCellThen = 0; // cell number from 1
    int lowestCellThen = 0;
};
TrendSummary summarize(const TrendData& data);

// "YYYY-MM-DD HH:MM:SS" in local time.
std::string formatLocalTime(double time);
// The value as the channel's decimals give it; empty for no value.
std::string formatChannelValue(int channel, float value);

// Comma-separated text of the readings [first, last) for the given channels: a header line
// ("Time" and `headers`, one per channel), then one line per reading with the local time and
// the values (empty where a reading has none). UTF-8 with a byte-order mark, CR LF, so that
// spreadsheets open it with the right encoding.
std::string trendCsv(const TrendData& data, const std::vector<int>& channels, const std::vector<std::string>& headers,
                     const std::string& timeHeader, std::size_t first, std::size_t last);

} // namespace kvtt
