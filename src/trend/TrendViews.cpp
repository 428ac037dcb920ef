/*
 * Turns the channels a TrendData carries into chart panels, names series and log-reading failures
 * for the user, and computes the time axis and gap threshold that the charts use. viewPanel, for
 * the trend tab, and groupPanel, for the log plot command, both pass fixed channel lists through
 * data.has, so a panel is empty when the pack reports none of its series. parseGroups matches
 * names through groupName, looping over every TrendGroup up to Soc. roundTimeAxis depends only on
 * its arguments and the local time zone, and gapSeconds only on the data's times.
 */
#include "trend/TrendViews.h"

#include "trend/TrendTexts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <sstream>

namespace kvtt {

using namespace TrendChannel;

// Left channels are copied first and right ones appended, so a channel listed on both axes appears
// twice.
std::vector<int> TrendPanel::channels() const
{
    std::vector<int> all = left;
    all.insert(all.end(), right.begin(), right.end());
    return all;
}

namespace {

// Keeps the order of `wanted`: {HighestCell, LowestCell, AverageCell} with no AverageCell in the
// data gives {HighestCell, LowestCell}.
std::vector<int> carried(const TrendData& data, std::initializer_list<int> wanted)
{
    std::vector<int> list;
    for (int c : wanted)
        if (data.has(c))
            list.push_back(c);
    return list;
}

// Checks first .. first + count - 1; channels the data lacks are skipped, not padded, so later
// channels move up.
std::vector<int> carriedRange(const TrendData& data, int first, int count)
{
    std::vector<int> list;
    for (int c = first; c < first + count; ++c)
        if (data.has(c))
            list.push_back(c);
    return list;
}

std::vector<int> temperatures(const TrendData& data)
{
    return carriedRange(data, FirstTemperature, static_cast<int>(MaxTemperatures));
}

std::vector<int> cells(const TrendData& data)
{
    return carriedRange(data, FirstCell, static_cast<int>(MaxCells));
}

} // namespace

// The switch has no default: a value outside TrendView returns an empty panel. EachCell has no
// right axis, so its rightTitle stays the empty Tri.
TrendPanel viewPanel(TrendView view, const TrendData& data)
{
    TrendPanel panel;
    switch (view) {
    case TrendView::Pack:
        panel.left = carried(data, {PackVoltage});
        panel.right = carried(data, {Current});
        panel.leftTitle = TrendText::VoltageAxis;
        panel.rightTitle = TrendText::CurrentAxis;
        break;
    case TrendView::CellFigures:
        panel.left = carried(data, {HighestCell, LowestCell, AverageCell});
        panel.right = carried(data, {CellSpread});
        panel.leftTitle = TrendText::VoltageAxis;
        panel.rightTitle = TrendText::SpreadAxis;
        break;
    case TrendView::EachCell:
        panel.left = cells(data);
        panel.leftTitle = TrendText::VoltageAxis;
        break;
    case TrendView::TemperaturesAndSoc:
        panel.left = temperatures(data);
        panel.right = carried(data, {StateOfCharge});
        panel.leftTitle = TrendText::TemperatureAxis;
        panel.rightTitle = TrendText::PercentAxis;
        break;
    }
    return panel;
}

// Soc breaks out of the switch to the shared return, so any value outside the enum is also named
// "soc".
const char* groupName(TrendGroup group)
{
    switch (group) {
    case TrendGroup::Voltage: return "voltage";
    case TrendGroup::Current: return "current";
    case TrendGroup::Cells: return "cells";
    case TrendGroup::CellFigures: return "cellstats";
    case TrendGroup::Spread: return "spread";
    case TrendGroup::Temperatures: return "temps";
    case TrendGroup::Soc: break;
    }
    return "soc";
}

// Each comma-separated item is trimmed and matched against every groupName; for example " temps,
// soc,temps" gives {Temperatures, Soc}. A trailing comma yields no extra item, because getline
// fails at the end of the stream without reading anything.
bool parseGroups(const std::string& list, std::vector<TrendGroup>& groups, std::string& bad)
{
    groups.clear();
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        // Trims spaces and tabs at both ends. An item of blanks only, as in "voltage,,soc",
        // becomes empty, matches no name and is returned in `bad`.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        bool found = false;
        // Relies on the enumerators counting up from 0 with Soc last.
        for (int g = 0; g <= static_cast<int>(TrendGroup::Soc); ++g) {
            const auto group = static_cast<TrendGroup>(g);
            if (name == groupName(group)) {
                // A repeated name keeps the place of its first occurrence.
                if (std::find(groups.begin(), groups.end(), group) == groups.end())
                    groups.push_back(group);
                found = true;
            }
        }
        if (!found) {
            bad = name;
            return false;
        }
    }
    // An empty list reaches this point with no groups and reports the whole list as bad.
    if (groups.empty()) {
        bad = list;
        return false;
    }
    return true;
}

// Cells is not among the defaults; the other six groups are, in enum order.
std::vector<TrendGroup> defaultGroups()
{
    return {TrendGroup::Voltage, TrendGroup::Current, TrendGroup::CellFigures, TrendGroup::Spread,
            TrendGroup::Temperatures, TrendGroup::Soc};
}

// Each group gets one left axis and no right axis, so the plot command draws one scale per panel.
TrendPanel groupPanel(TrendGroup group, const TrendData& data)
{
    TrendPanel panel;
    switch (group) {
    case TrendGroup::Voltage:
        panel.left = carried(data, {PackVoltage});
        panel.leftTitle = TrendText::VoltageAxis;
        break;
    case TrendGroup::Current:
        panel.left = carried(data, {Current});
        panel.leftTitle = TrendText::CurrentAxis;
        break;
    case TrendGroup::Cells:
        panel.left = cells(data);
        panel.leftTitle = TrendText::VoltageAxis;
        break;
    case TrendGroup::CellFigures:
        panel.left = carried(data, {HighestCell, LowestCell, AverageCell});
        panel.leftTitle = TrendText::VoltageAxis;
        break;
    case TrendGroup::Spread:
        panel.left = carried(data, {CellSpread});
        panel.leftTitle = TrendText::SpreadAxis;
        break;
    case TrendGroup::Temperatures:
        panel.left = temperatures(data);
        panel.leftTitle = TrendText::TemperatureAxis;
        break;
    case TrendGroup::Soc:
        panel.left = carried(data, {StateOfCharge});
        panel.leftTitle = TrendText::PercentAxis;
        break;
    }
    return panel;
}

// Named channels come first. Otherwise a temperature is numbered from FirstTemperature, and any
// other channel is treated as a cell numbered from FirstCell, so FirstCell + 2 gives "Cell 3".
std::string channelLabel(int channel, Language language)
{
    switch (channel) {
    case PackVoltage: return TrendText::PackVoltage.text(language);
    case Current: return TrendText::Current.text(language);
    case HighestCell: return TrendText::HighestCell.text(language);
    case LowestCell: return TrendText::LowestCell.text(language);
    case AverageCell: return TrendText::AverageCell.text(language);
    case CellSpread: return TrendText::Spread.text(language);
    case StateOfCharge: return TrendText::StateOfCharge.text(language);
    default: break;
    }
    if (isTemperature(channel))
        return fillText(TrendText::Temperature.text(language), {std::to_string(channel - FirstTemperature + 1)});
    return fillText(TrendText::Cell.text(language), {std::to_string(channel - FirstCell + 1)});
}

std::string channelHeader(int channel, Language language)
{
    return channelLabel(channel, language) + " (" + unitSymbol(channelUnit(channel)) + ")";
}

// Ok gives an empty string. The results other than BadLine return at once, and BadLine falls
// through to build its reason and place it in BadLine's %3.
std::string logReadMessage(const LogReadReport& report, Language language)
{
    using namespace TrendText;
    switch (report.result) {
    case LogReadResult::Ok: return {};
    case LogReadResult::CannotOpen: return fillText(CannotOpen.text(language), {report.file});
    case LogReadResult::NoData: return fillText(NoData.text(language), {report.file});
    case LogReadResult::NotAFile: return notARegularFileText(report.file, report.kind, language);
    case LogReadResult::TooLarge:
        return fillText(LogTooLarge.text(language), {report.file, std::to_string(MaxDataLogBytes >> 20)});
    case LogReadResult::BadLine: break;
    }
    std::string what;
    switch (report.problem) {
    case LogLineProblem::None:
    // A BadLine report with no problem set is told as a header that was not recognised.
    case LogLineProblem::NotAHeader: what = NotAHeader.text(language); break;
    case LogLineProblem::CutShort: what = CutShort.text(language); break;
    case LogLineProblem::FieldCount:
        what = fillText(FieldCount.text(language), {std::to_string(report.foundFields), std::to_string(report.expectedFields)});
        break;
    case LogLineProblem::BadValue: what = fillText(BadValue.text(language), {report.column}); break;
    case LogLineProblem::TooLong: what = LineTooLong.text(language); break;
    }
    return fillText(BadLine.text(language), {report.file, std::to_string(report.line), what});
}

namespace {

// How far local time is ahead of UTC at `at`, in seconds: the local calendar time read as if
// it were UTC, less the instant itself.
long utcOffsetSeconds(std::time_t at)
{
    // localtime_r fills the broken-down local time; tm_year counts from 1900 and tm_mon from 0,
    // hence the +1900 and +1. At UTC+8, instant 00:00 UTC reads as 08:00, which gives 28800.
    std::tm local{};
    localtime_r(&at, &local);
    using namespace std::chrono;
    const sys_days day = year{local.tm_year + 1900} / month(static_cast<unsigned>(local.tm_mon + 1)) /
                         std::chrono::day(static_cast<unsigned>(local.tm_mday));
    const sys_seconds asUtc = day + hours(local.tm_hour) + minutes(local.tm_min) + seconds(local.tm_sec);
    return static_cast<long>((asUtc - sys_seconds(seconds(at))).count());
}

} // namespace

// Tries Steps from smallest to largest and keeps the first that needs at most maxTicks ticks; if
// none does, the week step is kept anyway. With t0 = 100, t1 = 700, offset 0 and maxTicks 6, step
// 120 gives 0..720 with 7 ticks, which is too many, and step 300 gives 0..900 with 4 ticks, which
// is kept.
TimeAxis roundTimeAxis(double t0, double t1, int maxTicks)
{
    static constexpr double Steps[] = {1,    2,    5,    10,    15,    30,    60,    120,    300,   600,
                                       900,  1800, 3600, 7200,  10800, 14400, 21600, 43200,  86400, 172800,
                                       604800};
    // A reversed or empty range is widened to 1 s so that every step gives a span.
    if (t1 <= t0)
        t1 = t0 + 1;
    maxTicks = std::max(maxTicks, 2);
    // Whole steps of local time: shift by the local offset from UTC.
    const std::time_t at = static_cast<std::time_t>(std::floor(t0));
    // The offset is taken once, at t0, and applied to both ends.
    const double offset = static_cast<double>(utcOffsetSeconds(at));
    TimeAxis axis;
    for (double step : Steps) {
        axis.step = step;
        axis.from = std::floor((t0 + offset) / step) * step - offset;
        axis.to = std::ceil((t1 + offset) / step) * step - offset;
        if (axis.to <= axis.from)
            axis.to = axis.from + step;
        // lround absorbs floating-point error in the quotient before the count of tick positions,
        // both ends included, is made.
        axis.ticks = static_cast<int>(std::lround((axis.to - axis.from) / step)) + 1;
        if (axis.ticks <= maxTicks)
            break;
    }
    return axis;
}

// Fewer than two readings give no interval, so 30 s is used.
double gapSeconds(const TrendData& data)
{
    // The usual interval: the median of (up to) the first thousand intervals.
    const std::size_t n = std::min<std::size_t>(data.size(), 1001);
    if (n < 2)
        return 30.0;
    std::vector<double> steps;
    steps.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i)
        steps.push_back(data.time(i) - data.time(i - 1));
    // nth_element reorders only the local copy; with an even count it takes the upper of the two
    // middle values. At 2 s between readings, 5 * 2 = 10 is raised to 30, and at 10 s between
    // readings the result is 50.
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2), steps.end());
    return std::max(30.0, 5.0 * steps[steps.size() / 2]);
}

} // namespace kvtt
