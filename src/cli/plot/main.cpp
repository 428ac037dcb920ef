// kvtt-plot: draws a data log as curves into a PNG picture, without a display. `kvtt log plot`
// runs it; it carries the chart library so that kvtt itself starts without it.
#include "cli/Commands.h"
#include "cli/LanguageOption.h"
#include "cli/LogPlot.h"

#include "common/Tri.h"
#include "trend/TrendPicture.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace kvtt::cli {
namespace {

namespace Msg {
// Messages in the three languages; `fillText` puts its arguments in for %1, %2 and %3.
constexpr Tri NoValues{"记录中没有“%1”的数据, 已略去", "記錄中沒有「%1」的數據，已略去",
                       "the log holds no values for '%1'; left out"};
constexpr Tri NothingToDraw{"记录中没有所选系列的数据", "記錄中沒有所選系列的數據",
                            "the log holds no values for the series asked for"};
constexpr Tri Written{"已写入 %1 (%2x%3)", "已寫入 %1 (%2x%3)", "Wrote %1 (%2x%3)"};
} // namespace Msg

// Checks the options into a size and a list of series groups, reads the log, and makes one panel
// per group that has data, in the order asked. Only when no panel remains, or the log or options
// are bad, does it give ExitUsage. A failed picture gives ExitFailure.
int drawPlot(const PlotOptions& o)
{
    const Language language = languageOf(o.lang);
    int width = 0, height = 0;
    std::vector<TrendGroup> groups;
    if (!checkPlotOptions(o, width, height, groups))
        return ExitUsage;
    TrendData data;
    LogReadReport report;
    if (!readLog(o.file, language, data, report))
        return ExitUsage;
    std::vector<TrendPanel> panels;
    for (TrendGroup g : groups) {
        TrendPanel panel = groupPanel(g, data);
        // A group with no data is named on stderr and skipped rather than ending the run.
        if (panel.empty())
            std::cerr << "kvtt: " << fillText(Msg::NoValues, language, groupName(g)) << "\n";
        else
            panels.push_back(panel);
    }
    if (panels.empty()) {
        std::cerr << "kvtt: " << Msg::NothingToDraw.text(language) << "\n";
        return ExitUsage;
    }
    // The title is the log's file name, three spaces, and the local times of the first and last
    // samples joined by " - ".
    const std::string title = logFileName(o.file) + "   " + formatLocalTime(data.time(0)) + " - " +
                              formatLocalTime(data.time(data.size() - 1));
    std::string error;
    // `error` is only filled on failure and is printed as it comes.
    if (!writeTrendPicture(data, panels, language, title, width, height, o.output, error)) {
        std::cerr << "kvtt: " << error << "\n";
        return ExitFailure;
    }
    // The success note goes to stderr as well, so stdout stays empty.
    std::cerr << fillText(Msg::Written, language, o.output, std::to_string(width), std::to_string(height)) << "\n";
    return ExitOk;
}

} // namespace
} // namespace kvtt::cli

int main(int argc, char** argv)
{
    using namespace kvtt::cli;
    CLI::App app{"kvtt-plot: draws a data log (.xls) recorded by 'kvtt monitor --log' or 'Save Data' as curves into "
                 "a PNG picture, without a display. 'kvtt log plot' runs it."};
    app.footer("Exit codes: 0 done; 1 the picture could not be written; 2 bad arguments, or a file that is not such "
               "a log.");
    PlotOptions options;
    addPlotOptions(&app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? ExitOk : ExitUsage;
    }
    // The options were filled in by `parse`; `drawPlot` gives the exit code.
    return drawPlot(options);
}
