// The queue of readings waiting for the broker, and the list of announced configs.
#include "publish/AnnouncedConfigs.h"
#include "publish/MessageQueue.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

using namespace kvtt;

namespace {

// Each message that takeNext hands out still counts in size until it is acknowledged, so drain
// leaves size unchanged.
std::vector<std::string> drain(MessageQueue& q)
{
    std::vector<std::string> sent;
    while (const auto* m = q.takeNext())
        sent.push_back(m->payload);
    return sent;
}

} // namespace

TEST(MessageQueue, AFullQueueDropsTheOldestWaitingAndCountsIt)
{
    MessageQueue q(3);
    for (const char* p : {"1", "2", "3"})
        q.push("t", p);
    const std::uint64_t first = q.takeNext()->id; // "1" is on its way
    // With capacity 3 and "1" handed out, a push drops the oldest message still waiting rather
    // than the one being sent: "1" sending with "2" and "3" waiting, "4" drops "2", then "5" drops
    // "3", and size stays 3.
    q.push("t", "4");                             // "2" goes: "1" is being sent
    q.push("t", "5");                             // "3" goes
    EXPECT_EQ(q.dropped(), 2u);
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(drain(q), (std::vector<std::string>{"4", "5"}));
    // Only the acknowledged "1" leaves; "4" and "5" were handed out but not acknowledged, so size
    // is 2.
    q.acknowledged(first);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.acknowledgedCount(), 1u);
}

TEST(MessageQueue, ALostConnectionSendsAgainInOrder)
{
    MessageQueue q(10);
    for (const char* p : {"1", "2", "3"})
        q.push("t", p);
    const std::uint64_t one = q.takeNext()->id;
    q.takeNext();
    q.acknowledged(one);
    // The unacknowledged "2" and "3" go back ahead of anything pushed later, so "4" comes after
    // them, and sending() then counts all three.
    q.resendAll(); // "2" was not acknowledged
    q.push("t", "4");
    EXPECT_EQ(drain(q), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(q.sending(), 3u);
    EXPECT_EQ(q.dropped(), 0u);
}

// Each instance is keyed by its broker string, so A and B saved under one key survive another
// instance's save of C under a different key in the same file.
TEST(AnnouncedConfigs, KeepsEachBrokersListInOneFile)
{
    test::ScratchDir dir;
    const std::string file = dir.file("mqtt-announced.json");
    std::string problem;
    AnnouncedConfigs one(file, "mqtt://a:1883 homeassistant kvttools");
    // A missing file loads as an empty list and counts as success.
    ASSERT_TRUE(one.load(problem)) << problem; // no file yet: nothing announced
    one.add("A", "homeassistant/sensor/kvttools_A/current/config");
    one.add("B", "homeassistant/sensor/kvttools_B/current/config");
    ASSERT_TRUE(one.save(problem)) << problem;
    AnnouncedConfigs other(file, "mqtt://b:1883 homeassistant kvttools");
    ASSERT_TRUE(other.load(problem));
    EXPECT_TRUE(other.devices().empty());
    other.add("C", "homeassistant/sensor/kvttools_C/current/config");
    ASSERT_TRUE(other.save(problem));

    AnnouncedConfigs again(file, "mqtt://a:1883 homeassistant kvttools");
    ASSERT_TRUE(again.load(problem));
    EXPECT_EQ(again.devices().size(), 2u);
    again.remove("B", "homeassistant/sensor/kvttools_B/current/config");
    EXPECT_EQ(again.devices().count("B"), 0u);

    test::writeWholeFile(file, "not json");
    // Content that is not JSON makes load fail and fill in problem.
    EXPECT_FALSE(again.load(problem));
    EXPECT_NE(problem, "");
}
