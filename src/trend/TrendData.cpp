/*
 * Turns pack readings into rows of channel values, keeps them column by column in TrendData, and
 * derives from them the points, ranges, summaries and text that charts and exports use. The
 * channel functions map a channel index to its unit, decimals and key. A column stays empty until
 * a reading first carries its channel; after that it holds one value per reading, NaN where none.
 * Callers may pass any `last`, since functions taking [first, last) clamp it to size().
 * lowerBound, nearest and decimate expect readings in time order, as sortByTime leaves them.
 */
#include "trend/TrendData.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

namespace kvtt {

using namespace TrendChannel;

// The named channels with their own unit are matched first; any other channel is a temperature
// (Celsius) or else a volt channel: pack voltage, the cell figures and each cell.
TrendUnit channelUnit(int channel)
{
    switch (channel) {
    case Current: return TrendUnit::Ampere;
    case CellSpread: return TrendUnit::Millivolt;
    case StateOfCharge: return TrendUnit::Percent;
    default: break;
    }
    return isTemperature(channel) ? TrendUnit::Celsius : TrendUnit::Volt;
}

const char* unitSymbol(TrendUnit unit)
{
    switch (unit) {
    case TrendUnit::Volt: return "V";
    case TrendUnit::Ampere: return "A";
    case TrendUnit::Millivolt: return "mV";
    case TrendUnit::Celsius: return "°C";
    case TrendUnit::Percent: break;
    }
    return "%";
}

// For example, a cell at 3.3125 V is written with 3 decimals, as "3.313" (printf rounding), and a
// temperature with 1.
int channelDecimals(int channel)
{
    switch (channel) {
    case PackVoltage:
    case Current: return 2;
    case CellSpread:
    case StateOfCharge: return 0;
    default: break;
    }
    return isTemperature(channel) ? 1 : 3;
}

// Sensors and cells count from 1 in the key: temperature(0) gives "temp1" and cell(4) gives
// "cell5".
std::string channelKey(int channel)
{
    switch (channel) {
    case PackVoltage: return "voltage";
    case Current: return "current";
    case HighestCell: return "highestCell";
    case LowestCell: return "lowestCell";
    case AverageCell: return "averageCell";
    case CellSpread: return "spread";
    case StateOfCharge: return "soc";
    default: break;
    }
    if (isTemperature(channel))
        return "temp" + std::to_string(channel - FirstTemperature + 1);
    return "cell" + std::to_string(channel - FirstCell + 1);
}

TrendRow emptyTrendRow()
{
    TrendRow row;
    row.fill(NoValue);
    return row;
}

TrendRow trendRowFrom(const PackStatus& s)
{
    // Only what the last cycle read: a value whose request failed is no point of the curve.
    TrendRow row = emptyTrendRow();
    if (s.fresh(StatusPart::BasicInfo)) {
        // The raw values are taken to be in hundredths, so a raw pack voltage of 5230 becomes 52.3
        // V.
        row[PackVoltage] = static_cast<float>(s.totalVoltage * 0.01);
        row[Current] = static_cast<float>(signedCurrent(s) * 0.01);
        row[StateOfCharge] = static_cast<float>(s.stateOfCharge);
    }
    const std::size_t cells = shownCellCount(s);
    // `read` counts fresh cells, and the first one seeds highest and lowest; without that seed,
    // lowest would stay 0.
    unsigned sum = 0, highest = 0, lowest = 0, read = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        if (!cellFresh(s, i))
            continue;
        const unsigned mV = s.cellVoltages[i];
        row[cell(static_cast<int>(i))] = static_cast<float>(mV * 0.001);
        sum += mV;
        highest = read ? std::max(highest, mV) : mV;
        lowest = read ? std::min(lowest, mV) : mV;
        ++read;
    }
    if (read > 0) {
        row[HighestCell] = static_cast<float>(highest * 0.001);
        row[LowestCell] = static_cast<float>(lowest * 0.001);
        // The mean is taken in whole millivolts before scaling, so the fraction is dropped: 3301
        // and 3304 mV sum to 6605, giving 3302 mV, or 3.302 V.
        row[AverageCell] = static_cast<float>((sum / read) * 0.001);
        // highest is never below lowest, so the unsigned difference cannot wrap; the spread stays
        // in mV, as the channel's unit says.
        row[CellSpread] = static_cast<float>(highest - lowest);
    }
    for (std::size_t j = 0; j < shownTemperatureCount(s); ++j)
        if (temperatureFresh(s, j))
            row[temperature(static_cast<int>(j))] =
                static_cast<float>((int(s.temperatures[j]) - int(ZeroCelsiusRaw)) * 0.1);
    return row;
}

// Each non-empty column keeps exactly one value per time. For example, a channel first carried by
// reading 5 gets five NaNs, then its value, so the column's length of 6 matches times_.
void TrendData::append(double time, const TrendRow& row)
{
    const std::size_t index = times_.size();
    times_.push_back(time);
    for (int c = 0; c < Count; ++c) {
        auto& column = values_[c];
        if (column.empty()) {
            if (std::isnan(row[c]))
                continue;
            // The channel starts here: the readings before it carry no value.
            column.reserve(times_.capacity());
            column.assign(index, NoValue);
        }
        column.push_back(row[c]);
    }
}

void TrendData::clear()
{
    // shrink_to_fit returns the memory, so bytesHeld drops to zero afterwards.
    times_.clear();
    times_.shrink_to_fit();
    for (auto& column : values_) {
        column.clear();
        column.shrink_to_fit();
    }
}

void TrendData::dropOldest(std::size_t count)
{
    count = std::min(count, times_.size());
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(count));
    for (auto& column : values_) {
        if (column.empty())
            continue;
        column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(count));
        // A column left with only NaN is emptied, so has() and channels() no longer report a
        // channel whose values are all gone.
        if (std::all_of(column.begin(), column.end(), [](float v) { return std::isnan(v); }))
            column.clear();
    }
}

bool TrendData::sortedByTime() const
{
    return std::is_sorted(times_.begin(), times_.end());
}

void TrendData::sortByTime()
{
    if (sortedByTime())
        return;
    // Times are sorted by index rather than in place, so the same order can move every column and
    // each reading's values stay together. Times {5, 3, 3} give the order {1, 2, 0}.
    std::vector<std::size_t> order(times_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return times_[a] < times_[b]; });
    auto permute = [&order](auto& column) {
        // Each column is copied once so that reading copy[order[i]] is never disturbed by writes
        // already made.
        auto copy = column;
        for (std::size_t i = 0; i < order.size(); ++i)
            column[i] = copy[order[i]];
    };
    permute(times_);
    for (auto& column : values_)
        if (!column.empty())
            permute(column);
}

std::vector<int> TrendData::channels() const
{
    std::vector<int> list;
    for (int c = 0; c < Count; ++c)
        if (has(c))
            list.push_back(c);
    return list;
}

std::size_t TrendData::lowerBound(double time) const
{
    // This is a binary search, so it is only correct on sorted times.
    return static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), time) - times_.begin());
}

std::size_t TrendData::nearest(double time, std::size_t first, std::size_t last) const
{
    last = std::min(last, times_.size());
    if (first >= last)
        return last;
    auto begin = times_.begin() + static_cast<std::ptrdiff_t>(first);
    auto end = times_.begin() + static_cast<std::ptrdiff_t>(last);
    auto it = std::lower_bound(begin, end, time);
    if (it == end)
        return last - 1;
    // On a tie the earlier reading wins: with times 10 and 20, a time of 15 gives the reading at
    // 10. A time past every reading gives last - 1.
    if (it != begin && time - *(it - 1) <= *it - time)
        --it;
    return static_cast<std::size_t>(it - times_.begin());
}

std::size_t TrendData::bytesHeld() const
{
    // Capacity is counted rather than size, because reserved but unused space is held too.
    std::size_t bytes = times_.capacity() * sizeof(double);
    for (const auto& column : values_)
        bytes += column.capacity() * sizeof(float);
    return bytes;
}

std::vector<TrendPoint> decimate(const TrendData& data, int channel, std::size_t first, std::size_t last, int buckets)
{
    std::vector<TrendPoint> points;
    last = std::min(last, data.size());
    if (!data.has(channel) || first >= last)
        return points;
    const std::size_t n = last - first;
    // Below about four readings per bucket, decimating would save little. With 100 buckets, 400
    // readings are returned whole, while 401 are decimated.
    if (buckets <= 0 || n <= static_cast<std::size_t>(buckets) * 4) {
        points.reserve(n);
        for (std::size_t i = first; i < last; ++i) {
            const float v = data.value(channel, i);
            if (!std::isnan(v))
                points.push_back({data.time(i), v});
        }
        return points;
    }

    const double t0 = data.time(first), t1 = data.time(last - 1);
    // When every reading shares one time, a span of 1 keeps the bucket ends distinct.
    const double span = t1 > t0 ? t1 - t0 : 1.0;
    points.reserve(static_cast<std::size_t>(buckets) * 4);
    std::size_t i = first;
    for (int b = 0; b < buckets && i < last; ++b) {
        // Readings up to this bucket's end (the last bucket takes the rest).
        const double end = b + 1 == buckets ? t1 : t0 + span * (b + 1) / buckets;
        std::size_t firstIn = last, lastIn = last, lowIn = last, highIn = last;
        // The bucket advances only while times are in order. The last bucket ignores its end, so
        // no reading is lost to rounding of the bucket bounds.
        for (; i < last && (data.time(i) <= end || b + 1 == buckets); ++i) {
            const float v = data.value(channel, i);
            if (std::isnan(v))
                continue;
            if (firstIn == last)
                firstIn = lowIn = highIn = i;
            lastIn = i;
            if (v < data.value(channel, lowIn))
                lowIn = i;
            if (v > data.value(channel, highIn))
                highIn = i;
        }
        // A bucket with no value, because its readings are NaN or there are none, adds no point.
        if (firstIn == last)
            continue;
        // The picks are sorted by index to keep time order, and repeats are dropped, so a
        // one-reading bucket gives one point and a bucket whose first reading is also its lowest
        // gives at most three.
        std::size_t picks[4] = {firstIn, lowIn, highIn, lastIn};
        std::sort(std::begin(picks), std::end(picks));
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1])
                points.push_back({data.time(picks[k]), data.value(channel, picks[k])});
    }
    return points;
}

bool valueRange(const TrendData& data, int channel, std::size_t first, std::size_t last, float& low, float& high)
{
    // low and high are left untouched when no value is found.
    bool any = false;
    last = std::min(last, data.size());
    for (std::size_t i = first; data.has(channel) && i < last; ++i) {
        const float v = data.value(channel, i);
        if (std::isnan(v))
            continue;
        if (!any) {
            low = high = v;
            any = true;
        } else {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    return any;
}

TrendSummary summarize(const TrendData& data)
{
    TrendSummary summary;
    summary.readings = data.size();
    if (data.empty())
        return summary;
    // Using min and max rather than the ends keeps these right even for data not sorted by time.
    summary.firstTime = *std::min_element(data.times().begin(), data.times().end());
    summary.lastTime = *std::max_element(data.times().begin(), data.times().end());
    for (int c : data.channels()) {
        ChannelSummary s;
        s.channel = c;
        double sum = 0;
        for (std::size_t i = 0; i < data.size(); ++i) {
            const float v = data.value(c, i);
            if (std::isnan(v))
                continue;
            // The strict comparisons keep the first reading at an extreme, as minimumTime and
            // maximumTime promise.
            if (s.count == 0 || v < s.minimum) {
                s.minimum = v;
                s.minimumIndex = i;
            }
            if (s.count == 0 || v > s.maximum) {
                s.maximum = v;
                s.maximumIndex = i;
            }
            sum += v;
            ++s.count;
        }
        // A listed channel always has at least one value, because append starts a column only on a
        // value and dropOldest empties all-NaN columns, so count is never zero here.
        s.mean = sum / static_cast<double>(s.count);
        s.minimumTime = data.time(s.minimumIndex);
        s.maximumTime = data.time(s.maximumIndex);
        summary.channels.push_back(s);
        if (c != CellSpread)
            continue;
        summary.hasSpread = true;
        summary.largestSpread = s.maximum;
        summary.largestSpreadTime = s.maximumTime;
        // Which cells were the highest and lowest at that reading.
        const std::size_t index = s.maximumIndex;
        float high = 0, low = 0;
        // At equal voltages the lower-numbered cell is kept. Both cell numbers stay 0 when no cell
        // has a value at that reading.
        for (int k = 0; k < static_cast<int>(MaxCells); ++k) {
            const float v = data.value(cell(k), index);
            if (std::isnan(v))
                continue;
            if (summary.highestCellThen == 0 || v > high) {
                high = v;
                summary.highestCellThen = k + 1;
            }
            if (summary.lowestCellThen == 0 || v < low) {
                low = v;
                summary.lowestCellThen = k + 1;
            }
        }
    }
    return summary;
}

std::string formatLocalTime(double time)
{
    // floor rounds times before the epoch down as well, so -0.5 becomes the second before
    // 00:00:00.
    const std::time_t t = static_cast<std::time_t>(std::floor(time));
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string formatChannelValue(int channel, float value)
{
    if (std::isnan(value))
        return {};
    char text[32];
    // For example, a current of -1.234 prints as "-1.23".
    std::snprintf(text, sizeof text, "%.*f", channelDecimals(channel), static_cast<double>(value));
    return text;
}

std::string trendCsv(const TrendData& data, const std::vector<int>& channels, const std::vector<std::string>& headers,
                     const std::string& timeHeader, std::size_t first, std::size_t last)
{
    // A field is quoted only when it holds a comma, a quote, CR or LF, and inner quotes are
    // doubled: a"b becomes "a""b".
    auto quoted = [](const std::string& field) {
        if (field.find_first_of(",\"\r\n") == std::string::npos)
            return field;
        std::string q = "\"";
        for (char ch : field)
            q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return q + "\"";
    };
    std::string text = "\xEF\xBB\xBF" + quoted(timeHeader);
    for (std::size_t k = 0; k < channels.size(); ++k)
        text += "," + quoted(k < headers.size() ? headers[k] : channelKey(channels[k]));
    text += "\r\n";
    last = std::min(last, data.size());
    for (std::size_t i = first; i < last; ++i) {
        text += formatLocalTime(data.time(i));
        for (int c : channels)
            text += "," + formatChannelValue(c, data.value(c, i));
        text += "\r\n";
    }
    return text;
}

} // namespace kvtt
