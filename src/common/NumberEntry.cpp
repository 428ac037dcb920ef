/*
 * Reads typed whole and fixed-point numbers in one pass over the characters and words their
 * refusals in three languages. parseWholeNumber is parseDecimalNumber with no decimals.
 * numberEntryMessage takes the problem a parse returned, with the same text, bounds and decimals,
 * shows the bounds through formatScaled and quotes the entry through quotedEntry.
 */
#include "common/NumberEntry.h"

#include "common/Tri.h"

namespace kvtt {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Far beyond every field's range and far from the 64-bit limit: a number that reaches it is
// out of range whatever the field.
constexpr std::int64_t Huge = std::int64_t{1} << 52;

// A count of 10^-decimals units as a decimal number: 2531 with one decimal is "253.1".
std::string formatScaled(std::int64_t value, int decimals)
{
    if (decimals <= 0)
        return std::to_string(value);
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = value < 0;
    // The magnitude is taken in unsigned arithmetic, so the most negative value has one too.
    // Example: -5 with two decimals gives scale 100, fraction "5" padded to "05", and "-0.05".
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / static_cast<std::uint64_t>(scale)) + "." + fraction;
}

const Tri TooLongText{"%1：数字太长（最多%2个字符）", "%1：數字太長（最多%2個字符）",
                      "%1 is too long for a number (at most %2 characters)"};
const Tri EmptyText{"没有输入数字：请输入%1到%2之间的整数", "沒有輸入數字：請輸入%1到%2之間的整數",
                    "no number given: enter a whole number from %1 to %2"};
const Tri EmptyDecimalText{"没有输入数字：请输入%1到%2之间的数（最多%3位小数）",
                           "沒有輸入數字：請輸入%1到%2之間的數（最多%3位小數）",
                           "no number given: enter a number from %1 to %2 (at most %3)"};
const Tri WholeText{"%1不是%2到%3之间的整数", "%1不是%2到%3之間的整數", "%1 is not a whole number from %2 to %3"};
const Tri DecimalText{"%1不是%2到%3之间的数（最多%4位小数）", "%1不是%2到%3之間的數（最多%4位小數）",
                      "%1 is not a number from %2 to %3 (at most %4)"};

} // namespace

NumberEntryProblem parseDecimalNumber(std::string_view text, int decimals, std::int64_t low, std::int64_t high,
                                      std::int64_t& value)
{
    // The length is checked before trimming, so blanks around the number count toward the limit.
    if (text.size() > MaxNumberEntryLength)
        return NumberEntryProblem::TooLong;
    text = trimmed(text);
    if (text.empty())
        return NumberEntryProblem::Empty;
    bool negative = false;
    if (text.front() == '-' || text.front() == '+') {
        // A sign where the field takes no negative values is reported as not a number rather than
        // out of range, even a '+'.
        if (low >= 0)
            return NumberEntryProblem::NotANumber;
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t v = 0;
    std::size_t digits = 0;
    int fractionDigits = 0;
    bool point = false;
    bool beyondPrecision = false;
    for (char c : text) {
        // A point counts only once and only in fields with decimals; a second point, or any point
        // in a whole number, fails the digit test below.
        if (c == '.' && !point && decimals > 0) {
            point = true;
            continue;
        }
        if (!isDigit(c))
            return NumberEntryProblem::NotANumber;
        ++digits;
        if (point && fractionDigits == decimals) {
            // Digits past the field's precision: zeros change nothing, others would be lost.
            beyondPrecision = beyondPrecision || c != '0';
            continue;
        }
        if (point)
            ++fractionDigits;
        // Once v reaches Huge, further digits are dropped, so the value cannot overflow however
        // many digits follow.
        if (v < Huge)
            v = v * 10 + (c - '0');
    }
    // A text of only a sign, or only a point, has no digits.
    if (digits == 0)
        return NumberEntryProblem::NotANumber;
    if (beyondPrecision)
        return NumberEntryProblem::TooPrecise;
    // Fewer decimals than the field takes are scaled up: with one decimal "25" becomes 250, and
    // "25.30" gives 253 because its zero past the precision is skipped.
    for (; fractionDigits < decimals; ++fractionDigits)
        if (v < Huge)
            v *= 10;
    if (negative)
        v = -v;
    if (v < low || v > high)
        return NumberEntryProblem::OutOfRange;
    value = v;
    return NumberEntryProblem::None;
}

NumberEntryProblem parseWholeNumber(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value)
{
    return parseDecimalNumber(text, 0, low, high, value);
}

std::string quotedEntry(std::string_view text)
{
    constexpr std::size_t Shown = 24;
    std::size_t characters = 0, end = 0;
    int following = 0; // continuation bytes the last lead byte announced and not yet seen
    for (; end < text.size(); ++end) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if ((byte & 0xC0) == 0x80 && following > 0) {
            --following; // inside a character
            continue;
        }
        // The limit is tested only after continuation bytes are absorbed, so the 24th character is
        // kept whole before the cut.
        if (characters == Shown)
            break;
        ++characters;
        // A stray continuation byte is a character of its own: no run of them goes uncounted.
        following = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 0;
    }
    // A text of at most 24 characters is quoted whole; a 25-character ASCII text keeps its first
    // 24 and ends in "...'".
    if (end >= text.size())
        return "'" + std::string(text) + "'";
    return "'" + std::string(text.substr(0, end)) + "...'";
}

std::string numberEntryMessage(NumberEntryProblem problem, std::string_view text, std::int64_t low, std::int64_t high,
                               int decimals, Language language)
{
    // The bounds are in the field's units: low 0 and high 655350 with one decimal show as 0.0 and
    // 65535.0.
    const std::string from = formatScaled(low, decimals), to = formatScaled(high, decimals);
    // "1" in Chinese ("最多1位小数"), "one decimal" in English.
    const std::string places = language != Language::English ? std::to_string(decimals)
                               : decimals == 1                ? std::string("one decimal")
                                                              : std::to_string(decimals) + " decimals";
    switch (problem) {
    case NumberEntryProblem::None: return {};
    case NumberEntryProblem::TooLong:
        return fillText(TooLongText, language, quotedEntry(text), std::to_string(MaxNumberEntryLength));
    case NumberEntryProblem::Empty:
        return decimals > 0 ? fillText(EmptyDecimalText, language, from, to, places)
                            : fillText(EmptyText, language, from, to);
    case NumberEntryProblem::NotANumber:
    case NumberEntryProblem::TooPrecise:
    // These three problems share one message that quotes the entry and states the range, and the
    // number of decimals where the field takes them.
    case NumberEntryProblem::OutOfRange: break;
    }
    return decimals > 0 ? fillText(DecimalText, language, quotedEntry(text), from, to, places)
                        : fillText(WholeText, language, quotedEntry(text), from, to);
}

} // namespace kvtt
