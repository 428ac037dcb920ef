// kvtt: the command-line front end.
#include "app/Version.h"
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

namespace {

using kvtt::cli::CommandRegistry;

// The groups of commands and the commands each adds. Setting up every command's options is
// most of what a start costs, so a command line that names its command gets only that
// command's group; help, the version and a name not found here get every group.
struct CommandGroup {
    void (*add)(CLI::App&, CommandRegistry&);
    std::initializer_list<std::string_view> commands;
};
const std::array<CommandGroup, 7> Groups{{
    {kvtt::cli::addStatusCommands, {"status", "monitor", "ports"}},
    {kvtt::cli::addFlashCommands, {"flash", "hex-info"}},
    {kvtt::cli::addParamsCommands, {"params"}},
    {kvtt::cli::addCalibrateCommands, {"calibrate"}},
    {kvtt::cli::addFactoryCommands, {"factory", "clock", "passwords", "bt-password", "modbus"}},
    {kvtt::cli::addLogCommands, {"log"}},
    {kvtt::cli::addCloudCommands, {"cloud"}},
}};

bool hasCommand(const CLI::App& app, std::string_view name)
{
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    return std::any_of(commands.begin(), commands.end(),
                       [name](const CLI::App* c) { return c->get_name() == name; });
}

// With KVTT_BENCH set, the moments the program's own code starts and ends, on the steady
// clock (CLOCK_MONOTONIC), so that a benchmark tells the process's start and end from its work.
void benchMark(const char* what)
{
    static const bool wanted = std::getenv("KVTT_BENCH") != nullptr;
    if (wanted)
        std::fprintf(stderr, "kvtt: %s at %lld ns\n", what,
                     static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

int run(int argc, char** argv);

} // namespace

int main(int argc, char** argv)
{
    benchMark("main");
    const int code = run(argc, argv);
    benchMark("done");
    return code;
}

namespace {

int run(int argc, char** argv)
{
    CLI::App app{"kvtt: service tool for lithium battery protection boards (BMS) on a serial line.\n"
                 "Ports are COM numbers (see 'kvtt ports') or device paths."};
    app.footer("Exit codes: 0 success, 1 the operation failed, 2 bad arguments or input,\n"
               "3 the port cannot be opened, 4 no valid answer from the board, 130 stopped by Ctrl+C.");
    app.set_version_flag("--version", kvtt::versionLine(), "Print the version and exit");
    app.require_subcommand(1);
    CommandRegistry registry;
    const std::string_view named = argc > 1 ? argv[1] : "";
    const CommandGroup* only = nullptr;
    for (const CommandGroup& group : Groups)
        if (std::find(group.commands.begin(), group.commands.end(), named) != group.commands.end())
            only = &group;
    if (only)
        only->add(app, registry);
    // The group did not add the command after all: every group, as without a name.
    if (!only || !hasCommand(app, named))
        for (const CommandGroup& group : Groups)
            if (&group != only)
                group.add(app, registry);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kvtt::cli::ExitOk : kvtt::cli::ExitUsage;
    }
    return registry.exitCode;
}

} // namespace
