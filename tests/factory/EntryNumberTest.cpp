/*
 * Checks parseEntryNumber, which accepts a decimal number, optionally surrounded by spaces, up to
 * a given maximum. Also checks entryNumberMessage, which builds the refusal text for a field
 * caption in a chosen language.
 */
#include "factory/EntryNumber.h"
#include "factory/FactoryTexts.h"

#include <gtest/gtest.h>

using namespace kvtt;

TEST(EntryNumber, DigitsWithinTheRangeOnly)
{
    struct Case {
        const char* text;
        std::uint32_t max;
        bool ok;
        std::uint32_t value;
    };
    // Signs, hex prefixes, inner spaces, trailing letters and blank text are refused. So are
    // values past the maximum, including values that overflow 32 bits, such as 4294967296 and a
    // twenty-digit number.
    const Case cases[] = {
        {"0", 255, true, 0},          {" 42 ", 255, true, 42},  {"255", 255, true, 255},
        {"256", 255, false, 0},       {"", 255, false, 0},      {"  ", 255, false, 0},
        {"-1", 255, false, 0},        {"+1", 255, false, 0},    {"1a", 255, false, 0},
        {"1 2", 255, false, 0},       {"0x10", 255, false, 0},  {"4294967295", 4294967295u, true, 4294967295u},
        {"4294967296", 4294967295u, false, 0}, {"99999999999999999999", 4294967295u, false, 0},
    };
    for (const Case& c : cases) {
        // The value starts at 7 so the check after parsing can prove that a refused entry leaves
        // it untouched.
        std::uint32_t value = 7;
        EXPECT_EQ(parseEntryNumber(c.text, c.max, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7u) << c.text;
    }
}

TEST(EntryNumber, TheRefusalNamesTheFieldInTheLanguage)
{
    EXPECT_EQ(entryNumberMessage(FactoryText::AddressCaption, 255, Language::English),
              "Address: please enter a whole number from 0 to 255.");
    EXPECT_EQ(entryNumberMessage(FactoryText::AddressCaption, 255, Language::TraditionalChinese),
              "設備地址：請輸入0到255之間的整數！");
}
