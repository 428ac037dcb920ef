#pragma once
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

namespace kvtt::cli {

// kvtt's whole command line: its description, its version flag and every command. The
// commands' callbacks run the command and leave the exit code in `registry`.
void buildCommandLine(CLI::App& app, CommandRegistry& registry);

} // namespace kvtt::cli
