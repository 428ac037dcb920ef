// kvtt: the command-line front end.
#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// With KVTT_BENCH set, the moments the program's own code starts and ends, on the steady
// clock (CLOCK_MONOTONIC), so that a benchmark tells the process's start and end from its work.
void benchMark(const char* what)
{
    static const bool wanted = std::getenv("KVTT_BENCH") != nullptr;
    if (wanted)
        std::fprintf(stderr, "kvtt: %s at %lld ns\n", what,
                     static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

int run(int argc, char** argv)
{
    CLI::App app;
    kvtt::cli::CommandRegistry registry;
    kvtt::cli::buildCommandLine(app, registry, argc > 1 ? std::string_view(argv[1]) : std::string_view());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int rc = app.exit(e);
        return rc == 0 ? kvtt::cli::ExitOk : kvtt::cli::ExitUsage;
    }
    return registry.exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    benchMark("main");
    const int code = run(argc, argv);
    benchMark("done");
    return code;
}
