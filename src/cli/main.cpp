// kvtt: the command-line front end.
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv)
{
    CLI::App app{"kvtt: service tool for lithium battery protection boards (BMS) on a serial line.\n"
                 "Ports are COM numbers (see 'kvtt ports') or device paths."};
    app.require_subcommand(1);
    kvtt::cli::CommandRegistry registry;
    kvtt::cli::addStatusCommands(app, registry);
    kvtt::cli::addParamsCommands(app, registry);
    CLI11_PARSE(app, argc, argv);
    return registry.exitCode;
}
