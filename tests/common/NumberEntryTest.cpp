// Numbers typed by a person: one pass over the text, a length limit, and a refusal that says why.
#include "common/NumberEntry.h"

#include <gtest/gtest.h>

#include <string>

using namespace kvtt;
using Problem = NumberEntryProblem;

// parseWholeNumber reads decimal text only. It returns a Problem and writes value only when the
// text is accepted.
TEST(NumberEntry, WholeNumbersAreDecimalWithinTheirRange)
{
    struct Case {
        std::string text;
        std::int64_t low, high;
        Problem problem;
        std::int64_t value;
    };
    // These cases pin down the rules. Blanks around the number are trimmed. Leading zeros stay
    // decimal. A minus sign is NotANumber when low is 0 but is taken when low is negative, and '+'
    // is always taken. Texts over 32 characters are TooLong before any digit is read, so 30000
    // nines cannot overflow. A 32-digit number within the limit but past high is OutOfRange.
    const Case cases[] = {
        {"655350", 0, 655350, Problem::None, 655350},
        {" \t42 ", 0, 100, Problem::None, 42},
        {"010", 0, 100, Problem::None, 10}, // a leading zero is no octal
        {"0x10", 0, 100, Problem::NotANumber, 0},
        {"655351", 0, 655350, Problem::OutOfRange, 0},
        {"-1", 0, 100, Problem::NotANumber, 0}, // no sign where no negative value is taken
        {"-40", -50, 100, Problem::None, -40},
        {"+7", -50, 100, Problem::None, 7},
        {"1.5", 0, 100, Problem::NotANumber, 0},
        {"", 0, 100, Problem::Empty, 0},
        {"   ", 0, 100, Problem::Empty, 0},
        {"1 2", 0, 100, Problem::NotANumber, 0},
        {std::string(32, '0') , 0, 100, Problem::None, 0},
        {std::string(33, '0'), 0, 100, Problem::TooLong, 0},
        {std::string(30000, '9'), 0, 100, Problem::TooLong, 0},
        {"99999999999999999999999999999999", 0, 4294967295, Problem::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text.substr(0, 40) + "'");
        // The sentinel -99 shows whether a refused parse wrote to value.
        std::int64_t value = -99;
        EXPECT_EQ(parseWholeNumber(c.text, c.low, c.high, value), c.problem);
        if (c.problem == Problem::None) {
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(value, -99) << "a refused text leaves the value alone";
        }
    }
}

// parseDecimalNumber with 1 decimal returns tenths. The bounds -2731 and 62804 are tenths too,
// meaning -273.1 to 6280.4.
TEST(NumberEntry, DecimalsCountInTheirSmallestUnit)
{
    struct Case {
        const char* text;
        Problem problem;
        std::int64_t tenths;
    };
    // Trailing zeros past the allowed decimals are accepted, so 25.30 gives 253, but 25.37 is
    // TooPrecise. A missing whole or fraction part counts as zero (.5 gives 5, 5. gives 50). A
    // lone point or a second point is NotANumber. The limits are inclusive: -273.1 is taken and
    // -273.2 is OutOfRange.
    const Case cases[] = {
        {"25.3", Problem::None, 253},   {"-10.5", Problem::None, -105}, {"25", Problem::None, 250},
        {"25.30", Problem::None, 253},  {"25.37", Problem::TooPrecise, 0}, {".5", Problem::None, 5},
        {"5.", Problem::None, 50},      {".", Problem::NotANumber, 0},     {"1.2.3", Problem::NotANumber, 0},
        {"-273.1", Problem::None, -2731}, {"-273.2", Problem::OutOfRange, 0}, {"6280.4", Problem::None, 62804},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t tenths = 0;
        EXPECT_EQ(parseDecimalNumber(c.text, 1, -2731, 62804, tenths), c.problem);
        if (c.problem == Problem::None) {
            EXPECT_EQ(tenths, c.tenths);
        }
    }
}

TEST(NumberEntry, ARefusalQuotesTheTextShortAndNamesTheRange)
{
    const std::string huge(30000, '7');
    // The message for a 30000-digit entry stays under 120 bytes. It quotes the first 24 characters
    // followed by "..." and names the 32-character limit.
    const std::string tooLong = numberEntryMessage(Problem::TooLong, huge, 0, 65535, 0, Language::English);
    EXPECT_LT(tooLong.size(), 120u) << tooLong;
    EXPECT_NE(tooLong.find("'777777777777777777777777...'"), std::string::npos) << tooLong;
    EXPECT_NE(tooLong.find("32"), std::string::npos) << tooLong;

    EXPECT_EQ(numberEntryMessage(Problem::OutOfRange, "70000", 0, 65535, 0, Language::English),
              "'70000' is not a whole number from 0 to 65535");
    // Bounds in tenths are shown with their decimal point, as -273.1 and 6280.4.
    EXPECT_EQ(numberEntryMessage(Problem::TooPrecise, "25.37", -2731, 62804, 1, Language::SimplifiedChinese),
              "'25.37'不是-273.1到6280.4之间的数（最多1位小数）");
    // A Chinese text is cut at a character, never inside one.
    const std::string quoted = quotedEntry(std::string(30, 'x') + "温度");
    // The quote keeps 24 characters: 30 x's are cut to 24, and the Chinese characters never start.
    EXPECT_EQ(quoted, "'" + std::string(24, 'x') + "...'");
    // 23 x's plus 温 make 24 characters (26 bytes), so 温 is kept whole and 度 is dropped. The cut
    // counts characters, not bytes.
    EXPECT_EQ(quotedEntry(std::string(23, 'x') + "温度"), "'" + std::string(23, 'x') + "温...'");
    // Bytes that are no UTF-8 (a run of stray continuation bytes) are cut like any text.
    EXPECT_EQ(quotedEntry(std::string(5000, '\x9c')), "'" + std::string(24, '\x9c') + "...'");
}
