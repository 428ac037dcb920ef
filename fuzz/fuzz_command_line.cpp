// kvtt's command line: the whole command tree, with every command's own checks (numbers,
// file names, choices, options that exclude each other), parses arguments made from the
// input. No command runs: parsing is ended once every option has been read and checked, just
// before the commands' callbacks would run (the callbacks stay in place: they own the storage
// the options write into).
//
// Input: arguments separated by NUL bytes (the first is the command's name).
//
// Properties: parsing ends in a result or a parse error, never in another exception, a crash
// or a hang; a number option that is accepted holds a value within the range its check
// names, read as the decimal number it was written as.
#include "FuzzSupport.h"

#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

using namespace kvtt;

namespace {

struct Range {
    const char* option;
    long long low;
    long long high;
};
// Number options and their ranges, in whatever command they appear.
constexpr Range Ranges[] = {
    {"--baud", 50, 4000000},    {"--stop-bits", 1, 2},     {"--interval", 100, 3600000},
    {"--count", 0, 2147483647}, {"--boot-baud", 9600, 38400}, {"--address", 0, 255},
    {"--register", 0, 65535},   {"--value", 0, 65535},
};

// Thrown where the commands' callbacks would start.
struct Parsed {};

void checkRanges(CLI::App& app)
{
    for (CLI::App* sub : app.get_subcommands()) {
        for (const Range& r : Ranges) {
            const CLI::Option* option = sub->get_option_no_throw(r.option);
            if (!option || option->count() == 0)
                continue;
            const std::string value = option->results().back();
            // What the check accepted is a decimal number as written (leading zeros allowed),
            // within the entries' length limit, and its value lies in the range.
            FUZZ_CHECK(!value.empty() && value.size() <= 32);
            const std::size_t digitsFrom = value[0] == '-' ? 1 : 0;
            FUZZ_CHECK(digitsFrom < value.size() &&
                       value.find_first_not_of("0123456789", digitsFrom) == std::string::npos);
            const long long n = std::stoll(value);
            FUZZ_CHECK(n >= r.low && n <= r.high);
        }
        checkRanges(*sub);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"kvtt"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < 64; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty())
        arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());

    CLI::App app;
    cli::CommandRegistry registry;
    cli::buildCommandLine(app, registry);
    // The whole command line's options are read and checked before this runs; the commands'
    // callbacks would run after it.
    app.parse_complete_callback([] { throw Parsed{}; });
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        return 0; // refused with a message: what a user gets
    } catch (const Parsed&) {
        checkRanges(app);
        return 0;
    }
    FUZZ_CHECK(false); // a command would have run
    return 0;
}
