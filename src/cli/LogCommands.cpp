// kvtt log summary, kvtt log plot: recorded data logs read back.
#include "cli/Commands.h"

#include "common/Tri.h"
#include "trend/DataLogReader.h"
#include "trend/TrendData.h"
#include "trend/TrendPicture.h"
#include "trend/TrendTexts.h"
#include "trend/TrendViews.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace kvtt::cli {
namespace {

namespace Msg {
constexpr Tri Log{"记录文件", "記錄文件", "Log"};
constexpr Tri Readings{"读数: %1 条, %2 至 %3", "讀數: %1 條, %2 至 %3", "Readings: %1, %2 to %3"};
constexpr Tri Reordered{"(各文件的行已按时间排序)", "(各文件的行已按時間排序)",
                        "(the files' rows were put in time order)"};
constexpr Tri Heading{"系列", "系列", "Series"};
constexpr Tri Minimum{"最小", "最小", "minimum"};
constexpr Tri Maximum{"最大", "最大", "maximum"};
constexpr Tri Mean{"平均", "平均", "mean"};
constexpr Tri LargestSpread{"最大压差: %1 mV, 时间 %2 (最高 单体%3, 最低 单体%4)",
                            "最大壓差: %1 mV, 時間 %2 (最高 單體%3, 最低 單體%4)",
                            "Largest cell spread: %1 mV at %2 (highest cell %3, lowest cell %4)"};
constexpr Tri NoValues{"记录中没有“%1”的数据, 已略去", "記錄中沒有“%1”的數據, 已略去",
                       "the log holds no values for '%1'; left out"};
constexpr Tri NothingToDraw{"记录中没有所选系列的数据", "記錄中沒有所選系列的數據",
                            "the log holds no values for the series asked for"};
constexpr Tri Written{"已写入 %1 (%2x%3)", "已寫入 %1 (%2x%3)", "Wrote %1 (%2x%3)"};
} // namespace Msg

struct LogOptions {
    std::string file;
    std::string output;
    std::string series;
    std::string size = "1200x800";
    std::string lang = "en";
    bool json = false;

    Language language() const
    {
        if (lang == "zh-CN")
            return Language::SimplifiedChinese;
        if (lang == "zh-TW")
            return Language::TraditionalChinese;
        return Language::English;
    }
};

std::string fileName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

bool readLog(const LogOptions& o, TrendData& data, LogReadReport& report)
{
    if (readDataLog(o.file, data, report))
        return true;
    std::cerr << "kvtt: " << logReadMessage(report, o.language()) << "\n";
    return false;
}

nlohmann::ordered_json summaryJson(const TrendData& data, const LogReadReport& report)
{
    const TrendSummary s = summarize(data);
    nlohmann::ordered_json j;
    j["files"] = report.files;
    j["readings"] = s.readings;
    j["first"] = formatLocalTime(s.firstTime);
    j["last"] = formatLocalTime(s.lastTime);
    j["reordered"] = report.reordered;
    nlohmann::ordered_json series = nlohmann::ordered_json::object();
    for (const ChannelSummary& c : s.channels) {
        const int d = channelDecimals(c.channel);
        series[channelKey(c.channel)] = {
            {"unit", unitSymbol(channelUnit(c.channel))},
            {"count", c.count},
            {"min", rounded(c.minimum, d)},
            {"minTime", formatLocalTime(c.minimumTime)},
            {"max", rounded(c.maximum, d)},
            {"maxTime", formatLocalTime(c.maximumTime)},
            {"mean", rounded(c.mean, d + 2)},
        };
    }
    j["series"] = series;
    if (s.hasSpread)
        j["largestSpread"] = {{"mV", rounded(s.largestSpread, 0)},
                              {"time", formatLocalTime(s.largestSpreadTime)},
                              {"highestCell", s.highestCellThen},
                              {"lowestCell", s.lowestCellThen}};
    else
        j["largestSpread"] = nullptr;
    return j;
}

void printSummary(std::ostream& out, const TrendData& data, const LogReadReport& report, Language language)
{
    using TrendText::fill;
    const TrendSummary s = summarize(data);
    out << Msg::Log.text(language) << ": " << report.files.front();
    for (std::size_t k = 1; k < report.files.size(); ++k)
        out << ", " << fileName(report.files[k]);
    out << "\n"
        << fill(Msg::Readings.text(language),
                {std::to_string(s.readings), formatLocalTime(s.firstTime), formatLocalTime(s.lastTime)});
    if (report.reordered)
        out << " " << Msg::Reordered.text(language);
    out << "\n\n";

    auto column = [](const std::string& text, std::size_t width, bool right) {
        // Chinese characters take two columns on a terminal and three bytes in UTF-8.
        std::size_t shown = 0;
        for (unsigned char ch : text)
            shown += (ch & 0xC0) != 0x80 ? 1 : 0;
        std::size_t wide = 0;
        for (std::size_t i = 0; i + 2 < text.size(); ++i)
            if (static_cast<unsigned char>(text[i]) >= 0xE0)
                ++wide;
        shown += wide;
        const std::string pad(shown < width ? width - shown : 1, ' ');
        return right ? pad + text : text + pad;
    };
    out << column(Msg::Heading.text(language), 22, false) << column(Msg::Minimum.text(language), 10, true)
        << column(Msg::Maximum.text(language), 10, true) << column(Msg::Mean.text(language), 11, true) << "\n";
    for (const ChannelSummary& c : s.channels) {
        const int d = channelDecimals(c.channel);
        out << column(channelHeader(c.channel, language), 22, false) << column(fixed(c.minimum, d), 10, true)
            << column(fixed(c.maximum, d), 10, true) << column(fixed(c.mean, d + 1), 11, true) << "\n";
    }
    if (s.hasSpread)
        out << "\n"
            << fill(Msg::LargestSpread.text(language),
                    {fixed(s.largestSpread, 0), formatLocalTime(s.largestSpreadTime),
                     std::to_string(s.highestCellThen), std::to_string(s.lowestCellThen)})
            << "\n";
}

int runSummary(const LogOptions& o)
{
    TrendData data;
    LogReadReport report;
    if (!readLog(o, data, report))
        return ExitUsage;
    if (o.json)
        std::cout << summaryJson(data, report).dump() << std::endl;
    else
        printSummary(std::cout, data, report, o.language());
    return ExitOk;
}

bool parseSize(const std::string& text, int& width, int& height)
{
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    try {
        std::size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        if (used != x)
            return false;
        height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1)
            return false;
    } catch (const std::exception&) {
        return false;
    }
    return width >= 64 && width <= 10000 && height >= 48 && height <= 10000;
}

int runPlot(const LogOptions& o)
{
    using TrendText::fill;
    const Language language = o.language();
    int width = 0, height = 0;
    if (!parseSize(o.size, width, height)) {
        std::cerr << "kvtt: --size takes WIDTHxHEIGHT in pixels, 64x48 to 10000x10000 (" << o.size << ")\n";
        return ExitUsage;
    }
    std::vector<TrendGroup> groups = defaultGroups();
    if (!o.series.empty()) {
        std::string bad;
        if (!parseGroups(o.series, groups, bad)) {
            std::cerr << "kvtt: unknown series '" << bad
                      << "'; choose from voltage, current, cells, cellstats, spread, temps, soc\n";
            return ExitUsage;
        }
    }
    if (!canWriteTrendPicture()) {
        std::string error;
        writeTrendPicture({}, {}, language, {}, 0, 0, {}, error);
        std::cerr << "kvtt: " << error << "\n";
        return ExitFailure;
    }

    TrendData data;
    LogReadReport report;
    if (!readLog(o, data, report))
        return ExitUsage;
    std::vector<TrendPanel> panels;
    for (TrendGroup g : groups) {
        TrendPanel panel = groupPanel(g, data);
        if (panel.empty())
            std::cerr << "kvtt: " << fill(Msg::NoValues.text(language), {groupName(g)}) << "\n";
        else
            panels.push_back(panel);
    }
    if (panels.empty()) {
        std::cerr << "kvtt: " << Msg::NothingToDraw.text(language) << "\n";
        return ExitUsage;
    }
    const std::string title = fileName(o.file) + "   " + formatLocalTime(data.time(0)) + " - " +
                              formatLocalTime(data.time(data.size() - 1));
    std::string error;
    if (!writeTrendPicture(data, panels, language, title, width, height, o.output, error)) {
        std::cerr << "kvtt: " << error << "\n";
        return ExitFailure;
    }
    std::cerr << fill(Msg::Written.text(language), {o.output, std::to_string(width), std::to_string(height)}) << "\n";
    return ExitOk;
}

} // namespace

void addLogCommands(CLI::App& app, CommandRegistry& registry)
{
    auto opts = std::make_shared<LogOptions>();
    auto* log = app.add_subcommand("log", "Read back data logs (.xls) recorded by 'kvtt monitor --log' or 'Save Data'");
    log->require_subcommand(1);
    log->footer("A log is read with the files it continued in (1#-NAME, 2#-NAME, ... beside it), in order.\n"
                "Exit codes: 0 done; 1 the picture could not be written; 2 bad arguments, or a file that is not "
                "such a log (the message names the first line that could not be read).");
    auto addCommon = [&](CLI::App* c) {
        c->add_option("file", opts->file, "The data log (its first file, or any follow-on file)")->required();
        c->add_option("--lang", opts->lang, "Language of labels and messages")
            ->check(CLI::IsMember({"zh-CN", "zh-TW", "en"}))
            ->capture_default_str();
    };

    auto* summary = log->add_subcommand("summary", "Minimum, maximum and mean of every series, and the largest cell spread");
    addCommon(summary);
    summary->add_flag("--json", opts->json, "Print one JSON object (series keyed voltage, current, ..., temp1, cell1)");
    summary->callback([opts, &registry] { registry.exitCode = runSummary(*opts); });

    auto* plot = log->add_subcommand("plot", "Draw the log as curves into a PNG picture (no display needed)");
    addCommon(plot);
    plot->add_option("-o,--output", opts->output, "The PNG file to write")->required();
    plot->add_option("--series", opts->series,
                     "Comma-separated panels, from top to bottom: voltage, current, cells (each cell), cellstats "
                     "(highest, lowest, average cell), spread, temps, soc [default: voltage,current,cellstats,"
                     "spread,temps,soc]");
    plot->add_option("--size", opts->size, "Picture size in pixels, WIDTHxHEIGHT")->capture_default_str();
    plot->callback([opts, &registry] { registry.exitCode = runPlot(*opts); });
}

} // namespace kvtt::cli
