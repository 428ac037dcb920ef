/*
 * Tests PortTable's mapping between COM numbers and device paths. The mapping draws on a built-in
 * table, on links published in the folder named by KVTT_PORT_DIR, and on the inverse lookup
 * comNumberOf. The PortFolder fixture creates that folder before each test and removes it
 * afterwards, so published links never carry over from one test to the next.
 */
#include "protocol/PortTable.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace kvtt;

namespace {
struct PortFolder : ::testing::Test {
    std::string dir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvtt-ports-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("KVTT_PORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        unsetenv("KVTT_PORT_DIR");
    }
};
} // namespace

TEST_F(PortFolder, DefaultTable)
{
    // Each device family covers 32 numbers: COM1 is ttyUSB0, COM33 is ttyACM0, COM65 is ttyS0 and
    // COM97 is ttyAMA0. Numbers with no entry, such as 0, 129 and 257, give an empty path.
    const std::pair<int, const char*> cases[] = {
        {1, "/dev/ttyUSB0"}, {32, "/dev/ttyUSB31"}, {33, "/dev/ttyACM0"}, {65, "/dev/ttyS0"},
        {97, "/dev/ttyAMA0"}, {128, "/dev/ttyAMA31"}, {129, ""}, {0, ""}, {257, ""}};
    for (const auto& [com, device] : cases)
        EXPECT_EQ(PortTable::devicePath(com), device) << "COM" << com;
}

// The COM number of a device path: exactly the n whose devicePath(n) is that path.
TEST_F(PortFolder, ComNumberOfAPath)
{
    ASSERT_TRUE(PortTable::publish(3, "/dev/null"));
    ASSERT_TRUE(PortTable::publish(200, "/dev/zero"));
    // ttyS3 is 65 + 3 = 68. ttyUSB32 and ttyUSB01 give 0 because no devicePath(n) produces exactly
    // that text.
    const std::pair<std::string, int> cases[] = {
        {"/dev/ttyUSB0", 1}, {"/dev/ttyS3", 68}, {"/dev/ttyAMA31", 128}, {dir + "/COM3", 3}, {dir + "/COM200", 200},
        {"/dev/ttyUSB2", 0},  // COM3 is the link now
        {dir + "/COM7", 0},   // no such link
        {"/dev/ttyUSB32", 0}, {"/dev/ttyUSB01", 0}, {"/dev/ttyUSB", 0}, {"/dev/ttyUSB-1", 0},
        {"/dev/pts/3", 0}, {"", 0}};
    for (const auto& [path, com] : cases) {
        EXPECT_EQ(PortTable::comNumberOf(path), com) << path;
        // Only non-zero answers are checked the other way, which confirms the round trip.
        if (com) {
            EXPECT_EQ(PortTable::devicePath(com), path);
        }
    }
}

TEST_F(PortFolder, PublishedLinkOverridesTheTable)
{
    ASSERT_TRUE(PortTable::publish(3, "/dev/null"));
    ASSERT_TRUE(PortTable::publish(200, "/dev/zero"));
    EXPECT_EQ(PortTable::devicePath(3), dir + "/COM3");
    EXPECT_EQ(PortTable::devicePath(200), dir + "/COM200");
    // unpublish is given the same target, and COM3 falls back to the table's /dev/ttyUSB2.
    EXPECT_TRUE(PortTable::unpublish(3, "/dev/null"));
    EXPECT_EQ(PortTable::devicePath(3), "/dev/ttyUSB2");
}
