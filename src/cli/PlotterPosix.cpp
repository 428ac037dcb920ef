/*
 * Replaces the kvtt process with the kvtt-plot program found beside kvtt's own executable, passing
 * the arguments through. It returns only when that program is missing or cannot be started, after
 * printing why.
 */
#include "cli/LogPlot.h"

#include "cli/Commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace kvtt::cli {

int runPlotter(const std::vector<std::string>& arguments, Language language)
{
    std::error_code ec;
    // A failed lookup sets ec, which is tested together with the executable check.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string plotter = (self.parent_path() / "kvtt-plot").string();
    if (ec || ::access(plotter.c_str(), X_OK) != 0) {
        std::cerr << "kvtt: " << fillText(PlotText::PlotterMissing, language, plotter) << "\n";
        return ExitFailure;
    }
    std::vector<char*> argv;
    std::string name = "kvtt-plot";
    argv.push_back(name.data());
    // execv takes non-const char pointers, so the arguments are copied into strings that stay
    // alive until the call.
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Buffered output would be lost once execv replaces the process image.
    std::cout.flush();
    std::cerr.flush();
    ::execv(plotter.c_str(), argv.data());
    const int error = errno;
    std::cerr << "kvtt: " << fillText(PlotText::CannotStart, language, plotter, std::strerror(error)) << "\n";
    return ExitFailure;
}

} // namespace kvtt::cli
