#include "common/Tri.h"

#include <gtest/gtest.h>

using namespace kvtt;

TEST(FillText, ReplacesEachMarkerOnceAndLeavesTheRestAsItIs)
{
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> values;
        const char* expected;
    };
    const Case cases[] = {
        {"%1 of %2", {"3", "7"}, "3 of 7"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1 and %1", {"x"}, "x and x"},
        // A value holding a marker is put in as it is, not filled again.
        {"file %1, line %2", {"C:\\%2\\log.xls", "12"}, "file C:\\%2\\log.xls, line 12"},
        // A marker without its value, a lone percent sign and %0 stay.
        {"%1 %2", {"only"}, "only %2"},
        {"50% %0 %", {"x"}, "50% %0 %"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillText(c.pattern, c.values), c.expected) << c.pattern;
}

TEST(FillText, FillsTheTextOfTheChosenLanguage)
{
    constexpr Tri Written{"已写入 %1 (%2)", "已寫入 %1 (%2)", "Wrote %1 (%2)"};
    EXPECT_EQ(fillText(Written, Language::English, "a.png", std::string("1x2")), "Wrote a.png (1x2)");
    EXPECT_EQ(fillText(Written, Language::SimplifiedChinese, "a.png", "1x2"), "已写入 a.png (1x2)");
}
