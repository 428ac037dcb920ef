#pragma once
#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <string_view>

namespace kvtt::cli {

// kvtt's whole command line: its description, its version flag and every command. The
// commands' callbacks run the command and leave the exit code in `registry`.
//
// Setting up every command's options is most of what a start costs, so with `named` (the
// first argument) a command line that names its command gets only that command's group; help,
// the version and a name not known get every group.
void buildCommandLine(CLI::App& app, CommandRegistry& registry, std::string_view named = {});

} // namespace kvtt::cli
