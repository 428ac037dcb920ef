// Names, topics, broker addresses and times of MQTT publishing.
#include "publish/MqttConnection.h"
#include "publish/PublishNames.h"

#include <gtest/gtest.h>

using namespace kvtt;

// Going by the cases, a pack name is 1 to 32 characters of ASCII letters, digits, '-' or '_': 32
// characters pass and 33 fail. The names "bank" and "Bridge" are refused as well, as topic levels
// of that name carry the bank's values and the bridge's availability.
TEST(PublishNames, PackNamesFitTopicsIdsAndFileNames)
{
    for (const char* good : {"A", "pack-1", "Rack_2", "abcdefghijklmnopqrstuvwxyz012345"})
        EXPECT_EQ(packNameProblem(good), "") << good;
    for (const char* bad : {"", "a/b", "a+", "#", "two words", "电池", "abcdefghijklmnopqrstuvwxyz0123456", "bank",
                            "Bridge"})
        EXPECT_NE(packNameProblem(bad), "") << bad;
}

TEST(PublishNames, TopicPrefixesAndHostLevels)
{
    for (const char* good : {"kvttools", "site/kvtt", "a-b_c"})
        EXPECT_EQ(topicPrefixProblem(good), "") << good;
    // Prefixes may hold '/' between levels, but not an empty level, a leading or trailing '/', or
    // a wildcard.
    for (const char* bad : {"", "a/+", "#", "/a", "a/", "a//b"})
        EXPECT_NE(topicPrefixProblem(bad), "") << bad;
    // Each of '/', '+' and '#' becomes '_', so the three characters in a row in "host/+#name"
    // become three underscores.
    EXPECT_EQ(topicLevel("host/+#name"), "host___name");
    PublishTopics t{"site/kvtt", "homeassistant", "rpi"};
    EXPECT_EQ(t.state("A"), "site/kvtt/A/state");
    EXPECT_EQ(t.bridgeAvailability(), "site/kvtt/bridge/rpi/availability");
}

TEST(PublishNames, BrokerAddresses)
{
    struct Case {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        int port;
    };
    // Without a port, mqtt defaults to 1883 and mqtts to 8883. A lone trailing '/' is accepted,
    // but a path, user info, port 0, a port above 65535 or one that is not a number is refused. A
    // bracketed IPv6 host comes back without its brackets.
    const Case cases[] = {
        {"mqtt://127.0.0.1", true, false, "127.0.0.1", 1883},
        {"mqtt://broker.local:1884/", true, false, "broker.local", 1884},
        {"mqtts://broker", true, true, "broker", 8883},
        {"mqtts://[::1]:8884", true, true, "::1", 8884},
        {"http://broker", false, false, "", 0},
        {"mqtt://", false, false, "", 0},
        {"mqtt://broker:0", false, false, "", 0},
        {"mqtt://broker:65536", false, false, "", 0},
        {"mqtt://broker:x1", false, false, "", 0},
        {"mqtt://user@broker", false, false, "", 0},
        {"mqtt://broker/path", false, false, "", 0},
        {"mqtts://[::1", false, false, "", 0},
    };
    for (const Case& c : cases) {
        BrokerSettings b;
        std::string problem;
        EXPECT_EQ(parseBrokerUrl(c.url, b, problem), c.ok) << c.url;
        // On failure only the problem text is checked; b's fields are not.
        if (!c.ok) {
            EXPECT_NE(problem, "") << c.url;
            continue;
        }
        EXPECT_EQ(b.tls, c.tls) << c.url;
        EXPECT_EQ(b.host, c.host) << c.url;
        EXPECT_EQ(b.port, c.port) << c.url;
    }
}

TEST(PublishNames, TimesAreIso8601Utc)
{
    using namespace std::chrono;
    // 2026-03-07 10:15:30.123 UTC
    const system_clock::time_point t{milliseconds(1772878530123LL)};
    // The milliseconds always come out as three digits, followed by 'Z' for UTC.
    EXPECT_EQ(isoTimeUtc(t), "2026-03-07T10:15:30.123Z");
    // The zero time point still gives every field at full, zero-padded width.
    EXPECT_EQ(isoTimeUtc(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}
