/*
 * Checks the options of "kvtt log plot" and rebuilds them as kvtt-plot's arguments, and holds the
 * log-reading helpers shared by the log commands. checkPlotOptions tests the output file, then the
 * size, then the series, prints the first problem it finds and stops. The parsed width, height and
 * groups come back through its reference parameters. plotterArguments passes the original option
 * text on unchanged.
 */
#include "cli/LogPlot.h"

#include "cli/LanguageOption.h"
#include "cli/OptionChecks.h"
#include "common/FileKind.h"
#include "common/Platform.h"

#include <iostream>

namespace kvtt::cli {
namespace {

// Splits at the first 'x' or 'X', and each side must be used up entirely by std::stoi. "1200x800"
// gives 1200 by 800, "12a0x800" fails because only 2 of 4 characters are used, and "1200x" fails
// when stoi throws. The width must lie in 64..10000 and the height in 48..10000.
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

} // namespace

void addPlotOptions(CLI::App* command, PlotOptions& options)
{
    command->add_option("file", options.file, "The data log (its first file, or any follow-on file)")
        ->required()
        ->check(fileName());
    addLanguageOption(command, options.lang, "Language of labels and messages");
    command->add_option("-o,--output", options.output, "The PNG file to write")->required()->check(fileName());
    command->add_option("--series", options.series,
                        "Comma-separated panels, from top to bottom: voltage, current, cells (each cell), cellstats "
                        "(highest, lowest, average cell), spread, temps, soc [default: voltage,current,cellstats,"
                        "spread,temps,soc]");
    command->add_option("--size", options.size, "Picture size in pixels, WIDTHxHEIGHT")->capture_default_str();
}

bool checkPlotOptions(const PlotOptions& options, int& width, int& height, std::vector<TrendGroup>& groups)
{
    const Language language = languageOf(options.lang);
    // The picture's file: a regular file or a new name. Anything else is told now, before the
    // log is read, and left as it is.
    if (options.output.empty()) {
        std::cerr << "kvtt: " << PlotText::NoOutput.text(language) << "\n";
        return false;
    }
    // An empty message means the output is a regular file or a name not yet taken.
    if (const std::string problem = notARegularFileMessage(options.output, language); !problem.empty()) {
        std::cerr << "kvtt: " << problem << "\n";
        return false;
    }
    if (!parseSize(options.size, width, height)) {
        std::cerr << "kvtt: " << fillText(PlotText::BadSize, language, options.size) << "\n";
        return false;
    }
    // The default panels stand unless --series is given. parseGroups then replaces them and, on
    // failure, puts the unknown name in bad.
    groups = defaultGroups();
    if (!options.series.empty()) {
        std::string bad;
        if (!parseGroups(options.series, groups, bad)) {
            std::cerr << "kvtt: " << fillText(PlotText::UnknownSeries, language, bad) << "\n";
            return false;
        }
    }
    return true;
}

std::vector<std::string> plotterArguments(const PlotOptions& options)
{
    // Every value joined to its option and the file after "--", so that none is taken for an option.
    std::vector<std::string> arguments{"--output=" + options.output, "--size=" + options.size, "--lang=" + options.lang};
    if (!options.series.empty())
        arguments.push_back("--series=" + options.series);
    // With "--" before it, a log file whose name starts with '-' is not read as an option.
    arguments.insert(arguments.end(), {"--", options.file});
    return arguments;
}

bool readLog(const std::string& path, Language language, TrendData& data, LogReadReport& report)
{
    if (readDataLog(path, data, report))
        return true;
    std::cerr << "kvtt: " << logReadMessage(report, language) << "\n";
    return false;
}

std::string logFileName(const std::string& path)
{
    // For example, "logs/1#-run.xls" gives "1#-run.xls". A path with no separator comes back
    // unchanged.
    const auto cut = path.find_last_of(PathSeparators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace kvtt::cli
