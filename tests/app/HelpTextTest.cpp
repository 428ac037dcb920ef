/*
 * Compares usageText() with a reference file. It first walks the text one CR LF-terminated line at
 * a time, so that a mismatch names its line, and then compares the whole text.
 */
#include "app/HelpText.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

namespace kvtt {
namespace {

TEST(UsageText, MatchesTheReferenceBytesLineForLine)
{
    const std::string expected = test::readWholeFile(KVTT_TEST_DATA "/app/usage-text.txt");
    ASSERT_FALSE(expected.empty());
    const std::string text = usageText();
    // Line by line first, so that a difference names its line.
    std::size_t at = 0, expectedAt = 0;
    for (int line = 1; expectedAt < expected.size(); ++line) {
        const std::size_t end = text.find("\r\n", at);
        const std::size_t expectedEnd = expected.find("\r\n", expectedAt);
        ASSERT_NE(expectedEnd, std::string::npos);
        ASSERT_NE(end, std::string::npos) << "line " << line << " is missing or lacks its CR LF";
        EXPECT_EQ(text.substr(at, end - at), expected.substr(expectedAt, expectedEnd - expectedAt)) << "line " << line;
        at = end + 2;
        expectedAt = expectedEnd + 2;
    }
    // The line walk stops at the end of the reference, so only this comparison catches extra text
    // after its last line.
    EXPECT_EQ(text, expected);
}

} // namespace
} // namespace kvtt
