#pragma once
#include "common/NumberEntry.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace kvtt::cli {

// The check of a numeric option or argument: a decimal whole number from `low` to `high`, at
// most MaxNumberEntryLength characters, refused with a message that says so. The value is
// handed on in its plain decimal form, so that what is read is what was meant (CLI11 itself
// would take "010" as octal eight and "0x10" as sixteen). With `shownHigh`, a text that is no
// number names the range up to it, for a value whose excess the command refuses itself with
// a message of its own.
inline CLI::Validator wholeNumber(std::int64_t low, std::int64_t high, std::int64_t shownHigh = -1)
{
    return CLI::Validator(
        [low, high, shownHigh](std::string& text) -> std::string {
            std::int64_t value = 0;
            const NumberEntryProblem problem = parseWholeNumber(text, low, high, value);
            if (problem != NumberEntryProblem::None)
                return numberEntryMessage(problem, text, low, shownHigh >= 0 ? shownHigh : high, 0, Language::English);
            text = std::to_string(value);
            return {};
        },
        "INT " + std::to_string(low) + ".." + std::to_string(high));
}

// The check of a file name: an empty one names no file and is refused (an option given as
// -o '' would otherwise read as no option at all).
inline CLI::Validator fileName()
{
    return CLI::Validator(
        [](const std::string& text) -> std::string { return text.empty() ? "an empty file name names no file" : ""; },
        "");
}

} // namespace kvtt::cli
