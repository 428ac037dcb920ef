#include "common/Gbk.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kvtt;

// The same texts on every platform, whichever converter the platform has.
TEST(Gbk, ConvertsBothWaysAndMarksWhatItCannot)
{
    struct Case {
        const char* gbk;
        const char* utf8;
    };
    const Case both[] = {
        {"", ""},
        {"CellOvp 4250 mV\r\n", "CellOvp 4250 mV\r\n"},
        {"\xC9\xEE\xDB\xDA\xB5\xE7\xB3\xD8", "深圳电池"},
        {"\xCE\xC2\xB6\xC8(temp)1\t", "温度(temp)1\t"},
    };
    for (const auto& c : both) {
        EXPECT_EQ(Gbk::toUtf8(c.gbk), c.utf8);
        EXPECT_EQ(Gbk::fromUtf8(c.utf8), c.gbk);
    }

    // Bytes that are no GBK character: one '?' each, the rest kept.
    EXPECT_EQ(Gbk::toUtf8("A\xFF" "B"), "A?B");
    EXPECT_EQ(Gbk::toUtf8("\xC9\xEE\xC9"), "深?"); // cut in the middle of a character
    EXPECT_EQ(Gbk::toUtf8("\xC9\n"), "?\n");       // a first byte whose second cannot follow it

    // A character GBK lacks (Hangul) becomes '?' without taking its neighbours along.
    const std::string out = Gbk::fromUtf8("a\xED\x95\x9C" "b");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), 'a');
    EXPECT_EQ(out.back(), 'b');
    EXPECT_TRUE(std::all_of(out.begin() + 1, out.end() - 1, [](char c) { return c == '?'; })) << out;
}

// A text that must reach the board as typed (a password): converted only when every character
// has its GBK form, never with a '?' in place of one.
TEST(Gbk, ExactConversionRefusesWhatGbkLacks)
{
    std::string bytes = "untouched";
    EXPECT_TRUE(Gbk::fromUtf8Exact("深圳电池12", bytes));
    EXPECT_EQ(bytes, "\xC9\xEE\xDB\xDA\xB5\xE7\xB3\xD8" "12");
    EXPECT_TRUE(Gbk::fromUtf8Exact("", bytes));
    EXPECT_EQ(bytes, "");

    bytes = "untouched";
    for (const char* text : {"a\xED\x95\x9C" "b", "pass\xF0\x9F\x98\x80", "bad \xC3 utf-8"}) {
        EXPECT_FALSE(Gbk::fromUtf8Exact(text, bytes)) << text;
        EXPECT_EQ(bytes, "untouched");
    }
}
