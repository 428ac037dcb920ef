// kvtt log summary, kvtt log plot: recorded data logs read back.
#include "cli/Commands.h"
#include "cli/LanguageOption.h"
#include "cli/LogPlot.h"
#include "cli/OptionChecks.h"

#include "common/Tri.h"
#include "trend/DataLogReader.h"
#include "trend/TrendData.h"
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
// The %1 to %4 placeholders are filled by fillText from a vector of strings, in order.
constexpr Tri Log{"记录文件", "記錄文件", "Log"};
constexpr Tri Readings{"读数: %1 条, %2 至 %3", "讀數：%1 條，%2 至 %3", "Readings: %1, %2 to %3"};
constexpr Tri Reordered{"(各文件的行已按时间排序)", "（各文件的行已按時間排序）",
                        "(the files' rows were put in time order)"};
constexpr Tri Heading{"系列", "系列", "Series"};
constexpr Tri Minimum{"最小", "最小", "minimum"};
constexpr Tri Maximum{"最大", "最大", "maximum"};
constexpr Tri Mean{"平均", "平均", "mean"};
constexpr Tri LargestSpread{"最大压差: %1 mV, 时间 %2 (最高 单体%3, 最低 单体%4)",
                            "最大壓差：%1 mV，時間 %2（最高 單體%3，最低 單體%4）",
                            "Largest cell spread: %1 mV at %2 (highest cell %3, lowest cell %4)"};
} // namespace Msg

struct SummaryOptions {
    std::string file;
    std::string lang = "en";
    bool json = false;

    // Converts the --lang text with languageOf. The option check has already limited it to the
    // three accepted codes.
    Language language() const { return languageOf(lang); }
};

// Rounds to a number of decimal places. For example, rounded(3.14159, 2) scales to 314.159, rounds
// to 314 and returns 3.14.
double rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Formats with printf precision into a 48-byte buffer. snprintf truncates anything longer.
std::string fixed(double value, int decimals)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Builds the summary as ordered_json so the keys keep this order in the output. The mean is
// rounded to two more decimals than the minimum and maximum. largestSpread is null when the log
// has no spread.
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

// report.files must not be empty, since front() is read. The first file is shown with its full
// path and any follow-on files by name only.
void printSummary(std::ostream& out, const TrendData& data, const LogReadReport& report, Language language)
{
    const TrendSummary s = summarize(data);
    out << Msg::Log.text(language) << ": " << report.files.front();
    for (std::size_t k = 1; k < report.files.size(); ++k)
        out << ", " << logFileName(report.files[k]);
    out << "\n"
        << fillText(Msg::Readings.text(language),
                {std::to_string(s.readings), formatLocalTime(s.firstTime), formatLocalTime(s.lastTime)});
    if (report.reordered)
        out << " " << Msg::Reordered.text(language);
    out << "\n\n";

    // Works out how many terminal columns a UTF-8 string takes. Every byte that is not a
    // continuation byte (10xxxxxx) counts as one column, and every lead byte of 0xE0 or above adds
    // one more. For example, "最小" is 6 bytes with 2 lead bytes, so it takes 2 + 2 = 4 columns.
    // Padding is never shorter than one space, so columns stay apart even when a text fills its
    // width.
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
            << fillText(Msg::LargestSpread.text(language),
                    {fixed(s.largestSpread, 0), formatLocalTime(s.largestSpreadTime),
                     std::to_string(s.highestCellThen), std::to_string(s.lowestCellThen)})
            << "\n";
}

// readLog has already printed why a log could not be read, so a failure only sets ExitUsage.
int runSummary(const SummaryOptions& o)
{
    TrendData data;
    LogReadReport report;
    if (!readLog(o.file, o.language(), data, report))
        return ExitUsage;
    if (o.json)
        std::cout << summaryJson(data, report).dump() << std::endl;
    else
        printSummary(std::cout, data, report, o.language());
    return ExitOk;
}

// The arguments are checked here, so that a mistake is told at once; the log is read and
// drawn by kvtt-plot.
int runPlot(const PlotOptions& o)
{
    // The parsed size and groups serve only the check. kvtt-plot parses the arguments again, and
    // runPlotter's exit code is returned.
    int width = 0, height = 0;
    std::vector<TrendGroup> groups;
    if (!checkPlotOptions(o, width, height, groups))
        return ExitUsage;
    return runPlotter(plotterArguments(o), languageOf(o.lang));
}

} // namespace

void addLogCommands(CLI::App& app, CommandRegistry& registry)
{
    auto* log = app.add_subcommand("log", "Read back data logs (.xls) recorded by 'kvtt monitor --log' or 'Save Data'");
    // Exactly one of summary or plot must follow "log".
    log->require_subcommand(1);
    log->footer("A log is read with the files it continued in (1#-NAME, 2#-NAME, ... beside it), in order.\n"
                "Exit codes: 0 done; 1 the picture could not be written; 2 bad arguments, or a file that is not "
                "such a log (the message names the first line that could not be read).");

    auto summaryOptions = std::make_shared<SummaryOptions>();
    auto* summary = log->add_subcommand("summary", "Minimum, maximum and mean of every series, and the largest cell spread");
    summary->add_option("file", summaryOptions->file, "The data log (its first file, or any follow-on file)")
        ->required()
        ->check(fileName());
    addLanguageOption(summary, summaryOptions->lang, "Language of labels and messages");
    summary->add_flag("--json", summaryOptions->json, "Print one JSON object (series keyed voltage, current, ..., temp1, cell1)");
    summary->callback([summaryOptions, &registry] { registry.exitCode = runSummary(*summaryOptions); });

    auto plotOptions = std::make_shared<PlotOptions>();
    auto* plot = log->add_subcommand("plot", "Draw the log as curves into a PNG picture (no display needed)");
    addPlotOptions(plot, *plotOptions);
    plot->callback([plotOptions, &registry] { registry.exitCode = runPlot(*plotOptions); });
}

} // namespace kvtt::cli
