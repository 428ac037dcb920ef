// kvtt: the command-line front end.
#include "app/Version.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv)
{
    CLI::App app{"kvtt: service tool for lithium battery protection boards (BMS) on a serial line.\n"
                 "Ports are COM numbers (see 'kvtt ports') or device paths."};
    app.footer("Exit codes: 0 success, 1 the operation failed, 2 bad arguments or input,\n"
               "3 the port cannot be opened, 4 no valid answer from the board, 130 stopped by Ctrl+C.");
    app.set_version_flag("--version", kvtt::versionLine(), "Print the version and exit");
    // Exactly one subcommand must be given; none or two is a parse error.
    app.require_subcommand(1);
    // Each add function hangs its subcommands on `app`; whatever `registry.exitCode` holds once
    // parsing has run the chosen command becomes the process's result.
    kvtt::cli::CommandRegistry registry;
    kvtt::cli::addStatusCommands(app, registry);
    kvtt::cli::addFlashCommands(app, registry);
    kvtt::cli::addParamsCommands(app, registry);
    kvtt::cli::addCalibrateCommands(app, registry);
    kvtt::cli::addFactoryCommands(app, registry);
    kvtt::cli::addLogCommands(app, registry);
    kvtt::cli::addCloudCommands(app, registry);
    kvtt::cli::addPublishCommands(app, registry);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // `app.exit` prints the message; help and version requests come back as 0 and map to
        // ExitOk, and every other parse error maps to ExitUsage.
        const int rc = app.exit(e);
        return rc == 0 ? kvtt::cli::ExitOk : kvtt::cli::ExitUsage;
    }
    return registry.exitCode;
}
