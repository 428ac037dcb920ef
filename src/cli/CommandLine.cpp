#include "cli/CommandLine.h"

#include "app/Version.h"

namespace kvtt::cli {

void buildCommandLine(CLI::App& app, CommandRegistry& registry)
{
    app.description("kvtt: service tool for lithium battery protection boards (BMS) on a serial line.\n"
                    "Ports are COM numbers (see 'kvtt ports') or device paths.");
    app.footer("Exit codes: 0 success, 1 the operation failed, 2 bad arguments or input,\n"
               "3 the port cannot be opened, 4 no valid answer from the board, 130 stopped by Ctrl+C.");
    app.set_version_flag("--version", versionLine(), "Print the version and exit");
    app.require_subcommand(1);
    addStatusCommands(app, registry);
    addFlashCommands(app, registry);
    addParamsCommands(app, registry);
    addCalibrateCommands(app, registry);
    addFactoryCommands(app, registry);
    addLogCommands(app, registry);
    addCloudCommands(app, registry);
}

} // namespace kvtt::cli
