/*
 * Sets up kvtt's CLI11 command line: its description, exit-code footer and version flag, with
 * exactly one subcommand required. Groups pairs each adding function with the command names it
 * registers. buildCommandLine uses that table to add only the group owning the first argument, and
 * hasCommand then checks the command really appeared; otherwise every remaining group is added.
 */
#include "cli/CommandLine.h"

#include "common/Version.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace kvtt::cli {
namespace {

// The groups of commands and the commands each adds.
struct CommandGroup {
    void (*add)(CLI::App&, CommandRegistry&);
    std::initializer_list<std::string_view> commands;
};
// A name listed under no group, such as "--help", leaves buildCommandLine with no group picked.
const std::array<CommandGroup, 8> Groups{{
    {addStatusCommands, {"status", "monitor", "ports"}},
    {addFlashCommands, {"flash", "hex-info"}},
    {addParamsCommands, {"params"}},
    {addCalibrateCommands, {"calibrate"}},
    {addFactoryCommands, {"factory", "clock", "passwords", "bt-password", "modbus"}},
    {addLogCommands, {"log"}},
    {addCloudCommands, {"cloud"}},
    {addPublishCommands, {"publish"}},
}};

bool hasCommand(const CLI::App& app, std::string_view name)
{
    // A filter accepting every subcommand returns them all, so the search covers whatever groups
    // were added so far.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    return std::any_of(commands.begin(), commands.end(),
                       [name](const CLI::App* c) { return c->get_name() == name; });
}

} // namespace

void buildCommandLine(CLI::App& app, CommandRegistry& registry, std::string_view named)
{
    app.description("kvtt: service tool for lithium battery protection boards (BMS) on a serial line.\n"
                    "Ports are COM numbers (see 'kvtt ports') or device paths.");
    app.footer("Exit codes: 0 success, 1 the operation failed, 2 bad arguments or input,\n"
               "3 the port cannot be opened, 4 no valid answer from the board,\n"
               "5 a partial reading (some requests of the cycle unanswered), 130 stopped by Ctrl+C.");
    app.set_version_flag("--version", versionLine(), "Print the version and exit");
    app.require_subcommand(1);
    const CommandGroup* only = nullptr;
    if (!named.empty())
        for (const CommandGroup& group : Groups)
            if (std::find(group.commands.begin(), group.commands.end(), named) != group.commands.end())
                only = &group;
    // With named "clock", only the factory group is added first; the fallback loop skips that
    // group so its commands are never registered twice.
    if (only)
        only->add(app, registry);
    // The group did not add the command after all: every group, as without a name.
    if (!only || !hasCommand(app, named))
        for (const CommandGroup& group : Groups)
            if (&group != only)
                group.add(app, registry);
}

} // namespace kvtt::cli
