#pragma once
#include "common/Language.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvtt {

// Numbers a person types: page fields and the command line's values. Read character by
// character in one pass (never with a regular expression, whose matching of a long text can
// exhaust the stack), decimal only, and refused when longer than any number a field takes.

// The longest entry read as a number, blanks included; a longer text is refused unread.
inline constexpr std::size_t MaxNumberEntryLength = 32;

enum class NumberEntryProblem {
    None,
    Empty,      // nothing but blanks
    TooLong,    // more than MaxNumberEntryLength characters
    NotANumber, // anything but digits (a sign where negative values are taken, one point where decimals are)
    TooPrecise, // more decimals than the field takes (beyond them only zeros are allowed)
    OutOfRange, // a number, but below `low` or above `high`
};

// A whole decimal number from `low` to `high`: blanks (spaces, tabs) around it are allowed,
// a leading '-' or '+' only when `low` is negative. Leading zeros are decimal ("010" is ten).
NumberEntryProblem parseWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value);

// A decimal number with at most `decimals` digits after the point (further digits must be
// zeros), as an integer count of 10^-decimals ("25.3" with one decimal gives 253). A sign is
// allowed when `low` is negative; `low` and `high` are in the same units as `value`.
NumberEntryProblem parseDecimalNumber(std::string_view text, int decimals, std::int64_t low, std::int64_t high,
                                      std::int64_t& value);

// The refusal of an entry in `language` (UTF-8): "'abc' is not a whole number from 0 to 655350",
// "the number is too long (at most 32 characters)", ... `text` is quoted shortened.
std::string numberEntryMessage(NumberEntryProblem problem, std::string_view text, std::int64_t low, std::int64_t high,
                               int decimals, Language language);

// `text` as a message quotes it: at most 24 characters (whole UTF-8 characters), then "...".
std::string quotedEntry(std::string_view text);

} // namespace kvtt
