#pragma once
#include "common/Language.h"
#include "common/Tri.h"
#include "trend/DataLogReader.h"
#include "trend/TrendData.h"

#include <array>
#include <string>
#include <vector>

namespace kvtt {

// One chart: the channels on its left value axis and those on its right one, with the
// axes' titles. An axis that shows the state of charge alone spans 0..100.
struct TrendPanel {
    std::vector<int> left;
    std::vector<int> right;
    Tri leftTitle{"", "", ""};
    Tri rightTitle{"", "", ""};

    bool empty() const { return left.empty() && right.empty(); }
    // Left channels, then right ones.
    std::vector<int> channels() const;
};

// The trend tab's views.
enum class TrendView { Pack, CellFigures, EachCell, TemperaturesAndSoc };
inline constexpr int TrendViewCount = 4;
// The view's panel with the channels `data` carries (series a pack does not report are left out).
TrendPanel viewPanel(TrendView view, const TrendData& data);

// The time windows offered, in seconds; 0 shows everything.
inline constexpr std::array<double, 4> TrendWindows{300, 1800, 7200, 0};

// The series groups the log plot command draws, one panel each.
enum class TrendGroup { Voltage, Current, Cells, CellFigures, Spread, Temperatures, Soc };
// "voltage", "current", "cells", "cellstats", "spread", "temps", "soc".
const char* groupName(TrendGroup group);
// Parses a comma-separated list of group names; on an unknown name returns false with it in `bad`.
bool parseGroups(const std::string& list, std::vector<TrendGroup>& groups, std::string& bad);
// The list used when none is given.
std::vector<TrendGroup> defaultGroups();
TrendPanel groupPanel(TrendGroup group, const TrendData& data);

// The series' name ("Cell 3") and a column header with the unit ("Cell 3 (V)"), UTF-8.
std::string channelLabel(int channel, Language language);
std::string channelHeader(int channel, Language language);

// What went wrong reading a log, for the user, in the language (UTF-8).
std::string logReadMessage(const LogReadReport& report, Language language);

// A time axis from `from` to `to` in whole steps of `step` seconds (1 s to a week, a round
// amount), `from` and `to` on whole steps of local time: at most `maxTicks` ticks, the
// smallest step that covers [t0, t1] with them.
struct TimeAxis {
    double from = 0;
    double to = 0;
    double step = 1;
    int ticks = 2;
};
TimeAxis roundTimeAxis(double t0, double t1, int maxTicks);

// How long without a reading counts as a gap in the curves: five times the usual interval
// between readings, at least 30 s.
double gapSeconds(const TrendData& data);

} // namespace kvtt
