// kvtt: the command-line front end.
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv)
{
    CLI::App app;
    kvtt::cli::CommandRegistry registry;
    kvtt::cli::buildCommandLine(app, registry);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kvtt::cli::ExitOk : kvtt::cli::ExitUsage;
    }
    return registry.exitCode;
}
