#pragma once
#include <CLI/CLI.hpp>

namespace kvtt::cli {

// Exit codes shared by every command.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1,     // the operation ran and failed (refused value, failed sequence, ...)
    ExitUsage = 2,       // bad arguments or input files
    ExitCannotOpen = 3,  // the port could not be opened
    ExitNoAnswer = 4,    // the board gave no valid answer
    ExitPartial = 5,     // the board answered some of the cycle's requests, not all
    ExitInterrupted = 130, // stopped by Ctrl+C (or SIGTERM) before it was done
};

struct CommandRegistry {
    int exitCode = ExitOk;
};

// Each group of commands adds its subcommands; its callbacks set registry.exitCode.
void addStatusCommands(CLI::App& app, CommandRegistry& registry); // status, monitor, ports
void addFlashCommands(CLI::App& app, CommandRegistry& registry);  // flash, hex-info
void addParamsCommands(CLI::App& app, CommandRegistry& registry); // params read/write/show/diff
void addCalibrateCommands(CLI::App& app, CommandRegistry& registry); // calibrate cells/temps/current
void addFactoryCommands(CLI::App& app, CommandRegistry& registry); // factory, clock, passwords, bt-password, modbus
void addLogCommands(CLI::App& app, CommandRegistry& registry);    // log summary/plot
void addCloudCommands(CLI::App& app, CommandRegistry& registry);     // cloud login/create/save/provision

} // namespace kvtt::cli
