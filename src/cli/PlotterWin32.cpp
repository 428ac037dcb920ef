#include "cli/LogPlot.h"

#include "cli/Commands.h"

#include <iostream>

namespace kvtt::cli {

// The Windows build carries no chart library, so there is no kvtt-plot.exe to hand over to.
int runPlotter(const std::vector<std::string>&, Language language)
{
    std::cerr << "kvtt: " << PlotText::NotInThisBuild.text(language) << "\n";
    return ExitFailure;
}

} // namespace kvtt::cli
