/*
 * Checks the readers for the cloud service's replies. readProviders turns a reply into an ordered
 * list of id and name pairs, and readCreationReply picks out a status, a serial number and a
 * device key. The two text helpers, decodeUnicodeEscapes and provisioningText, are checked on
 * their own. Each reader is fed both JSON and a non-JSON text form that is scanned by position,
 * and table-driven cases compare the results field by field. Size limits, replies cut at every
 * length, and megabyte-sized or deeply nested inputs all go through the same entry points, so a
 * reader that reads past the end of its input fails here.
 */
#include "factory/CloudReplies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvtt;

namespace {

// Flattens providers to (id, name) pairs in list order, so a whole result can be compared with one
// EXPECT_EQ. Ids stay as the raw text the reader produced, quotes included.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Provider>& providers)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : providers)
        out.emplace_back(p.id, p.name);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(CloudProviders, ReadsTheObjectsOfTheFirstArrayInOrder)
{
    struct Case {
        const char* what;
        std::string reply;
        Pairs expected;
    };
    // The id "3" comes back with its quotes and 7 comes back bare, so the reader keeps the id
    // token as written. In the text form the object with id 5 has no name, so its id is replaced
    // by the next one and 7 pairs with B.
    const std::vector<Case> cases = {
        {"quoted id keeps its quotes, a number id stays bare",
         R"({"status":0,"data":[{"id":"3","name":"A"},{"id":7,"name":"B"}]})", {{"\"3\"", "A"}, {"7", "B"}}},
        {"escaped names become their characters, a plain u stays",
         R"([{"id":1,"name":"\u5317\u4eac"},{"id":2,"name":"ubuntu \\u"}])", {{"1", "北京"}, {"2", "ubuntu \\u"}}},
        {"objects without a name or an id are passed over, the rest keep their order",
         R"({"data":[{"id":1},{"name":"no id"},{"id":2,"name":"two"},7,{"id":null,"name":"x"},{"id":3,"name":"three"}]})",
         {{"2", "two"}, {"3", "three"}}},
        {"only the first array counts, wherever it is",
         R"({"meta":{"list":[{"id":1,"name":"first"}]},"data":[{"id":2,"name":"second"}]})", {{"1", "first"}}},
        {"no array at all", R"({"status":0})", {}},
        // Not JSON: the service's older text form, scanned by position.
        {"text form: ids as they stand, an object without a name leaves its id to the next",
         R"(list=[{"id":"3","name":"A"},{"id":5,"x":1},{"id":7,"name":"B"}] trailing, not JSON)",
         {{"\"3\"", "A"}, {"7", "B"}}},
        {"text form: \\u escapes are decoded before the scan",
         R"([{"id":9,"name":"\u5317\u4eac"}],)", {{"9", "北京"}}},
        {"text form: the scan ends at the first closing bracket",
         R"(x[{"id":1,"name":"one"}] [{"id":2,"name":"two"}])", {{"1", "one"}}},
    };
    // The case's what text is streamed into the failure output so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(pairs(readProviders(c.reply)), c.expected) << c.what;
}

TEST(CloudProviders, LimitsTheListAndTheNames)
{
    std::string reply = "[";
    // Ids run from 0 to 1004, each with the name n followed by the same number.
    for (int i = 0; i < 1005; ++i)
        reply += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"name":"n)" + std::to_string(i) + "\"}";
    reply += "]";
    const auto providers = readProviders(reply);
    // The size equals MaxProviders and the last id is 999, so the first objects are kept in order
    // (ids 0 to 999) and the later ones are dropped.
    ASSERT_EQ(providers.size(), MaxProviders);
    EXPECT_EQ(providers.back().id, "999");

    std::string longName;
    // Each 京 is three bytes in UTF-8, so the name is 250 characters and 750 bytes.
    for (int i = 0; i < 250; ++i)
        longName += "京";
    const auto named = readProviders(R"([{"id":1,"name":")" + longName + "\"}]");
    ASSERT_EQ(named.size(), 1u);
    // firstCharacters counts characters, not bytes. Together with the byte-size check below, this
    // shows the cut lands on a character boundary.
    EXPECT_EQ(named[0].name, firstCharacters(longName, MaxProviderNameChars));
    EXPECT_EQ(named[0].name.size(), 3 * MaxProviderNameChars) << "cut between characters, never inside one";
}

TEST(CloudCreation, ReadsStatusSerialNumberAndKey)
{
    struct Case {
        const char* what;
        std::string reply;
        bool ok;
        std::optional<std::string> status, sn, key;
    };
    // A reply is ok when its status is 0 or when it has no status. Keys are matched by their
    // ending, so a_sn, device_sn and x_key all count, and a number value such as 7 is kept as the
    // text "7". A non-zero status anywhere wins over an earlier 0. In the text form, a non-zero
    // status stops the scan before any later serial number is read.
    const std::vector<Case> cases = {
        {"status 0 with both values", R"({"status":0,"data":{"device_sn":"S1","device_key":"K1"}})", true, "0", "S1", "K1"},
        {"status 3", R"({"status":3,"message":"model unknown"})", false, "3", std::nullopt, std::nullopt},
        {"status as a string", R"({"status":"0","device_sn":"S2","device_key":"K2"})", true, "0", "S2", "K2"},
        {"no status but both values", R"({"device_sn":"S1","device_key":"K1"})", true, std::nullopt, "S1", "K1"},
        {"a later value replaces an earlier one", R"({"a_sn":"old","b":{"device_sn":"new"},"x_key":7})", true,
         std::nullopt, "new", "7"},
        {"a non-zero status decides even after a zero", R"({"status":0,"inner":{"status":12}})", false, "12",
         std::nullopt, std::nullopt},
        // Not JSON: scanned by position, up to the first closing brace.
        {"text form, status 0", R"({"status":0,"device_sn":"S1","device_key":"K1"} junk)", true, "0", "S1", "K1"},
        {"text form, status 3 ends the scan", R"({"status":3,"device_sn":"S1"} junk)", false, "3", std::nullopt,
         std::nullopt},
        {"text form, values past the first closing brace are not read",
         R"({"device_sn":"S1"},{"device_key":"K1"} junk)", true, std::nullopt, "S1", std::nullopt},
    };
    for (const auto& c : cases) {
        const CreationReply r = readCreationReply(c.reply);
        EXPECT_EQ(r.statusOk(), c.ok) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.serialNumber, c.sn) << c.what;
        EXPECT_EQ(r.deviceKey, c.key) << c.what;
    }
}

TEST(CloudCreation, KeepsAtMost99CharactersOfAValue)
{
    const std::string longValue(150, 'S');
    // The same over-long serial number is read once as JSON and once in a text form that begins
    // with non-JSON text, so both paths must apply the cap.
    for (const std::string& reply : {R"({"device_sn":")" + longValue + R"(","device_key":"K"})",
                                     R"(text {"device_sn":")" + longValue + R"(","device_key":"K"})"}) {
        const CreationReply r = readCreationReply(reply);
        ASSERT_TRUE(r.serialNumber) << reply;
        // Only the first MaxProvisioningChars of the 150 characters survive.
        EXPECT_EQ(*r.serialNumber, std::string(MaxProvisioningChars, 'S'));
    }
}

// Every prefix of a reply (a reply cut short anywhere) and very large replies are read without
// reading past their end; under the sanitizer build an overrun fails the test.
TEST(CloudReplies, CutAndHugeRepliesAreReadSafely)
{
    // Both samples hold at most two entries and a two-character serial number, which bounds
    // anything a cut prefix may yield.
    const std::string providers = R"({"data":[{"id":"3","name":"\u5317\u4eac"},{"id":7,"name":"B"}]})";
    const std::string creation = R"({"status":0,"data":{"device_sn":"S1","device_key":"K1"}})";
    for (std::size_t n = 0; n <= providers.size(); ++n) {
        const auto list = readProviders(providers.substr(0, n));
        EXPECT_LE(list.size(), 2u);
    }
    for (std::size_t n = 0; n <= creation.size(); ++n) {
        const auto r = readCreationReply(creation.substr(0, n));
        // A prefix may end before or inside the serial number, so it is checked only when present,
        // and then it can be no longer than S1.
        if (r.serialNumber) {
            EXPECT_LE(r.serialNumber->size(), 2u);
        }
    }
    // Cut inside the escapes and right after the keys.
    EXPECT_EQ(readProviders(R"([{"id":1,"name":"\u51)").size(), 1u);
    // A key cut before its closing quote yields no status. A key whose value is cut off yields a
    // status that is present but empty, and the next line shows the same for a bare key ending in
    // _sn.
    EXPECT_EQ(readCreationReply(R"({"statu)").status, std::nullopt);
    EXPECT_EQ(readCreationReply(R"({"status":)").status, std::optional<std::string>(""));
    EXPECT_EQ(readCreationReply(R"(x_sn")").serialNumber, std::optional<std::string>(""));

    // 1 MB of object starts and of keys without values.
    const std::string braces(1 << 20, '{');
    // A megabyte of opening braces, and then a megabyte of id keys without values, must each give
    // an empty list.
    EXPECT_TRUE(readProviders(braces).empty());
    std::string ids;
    while (ids.size() < (1u << 20))
        ids += R"({"id")";
    EXPECT_TRUE(readProviders(ids).empty());
    std::string keys;
    while (keys.size() < (1u << 20))
        keys += "_key\"";
    // Every key ending in _key counts even with nothing after it, so deviceKey is present.
    EXPECT_TRUE(readCreationReply(keys).deviceKey.has_value());
    // Deep nesting is walked without recursion.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_TRUE(readProviders(deep).empty());
    // The values sit inside 50001 nested objects with matching closing braces, and the reader must
    // still reach device_sn at the bottom.
    const std::string deepObject = [] {
        std::string s;
        for (int i = 0; i < 50000; ++i)
            s += R"({"a":)";
        s += R"({"device_sn":"S","device_key":"K"})";
        return s + std::string(50000, '}');
    }();
    EXPECT_EQ(readCreationReply(deepObject).serialNumber, std::optional<std::string>("S"));
}

TEST(CloudReplies, UnicodeEscapes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"(\u5317\u4eac)", "北京"},
        {R"(\uD83D\uDE00 face)", "\xF0\x9F\x98\x80 face"},
        {R"(lone \uD83D end)", R"(lone \uD83D end)"},
        {R"(\u00e9\u0041)", "éA"},
        {R"(not hex \u12G4, short \u12)", R"(not hex \u12G4, short \u12)"},
        {R"(\u0000 stays)", R"(\u0000 stays)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUnicodeEscapes(c.in), c.out) << c.in;
}

TEST(CloudReplies, ProvisioningTextHasTwoLines)
{
    // The serial and key lines are joined by CR LF, and no line end follows the key.
    EXPECT_EQ(provisioningText("S1", "K1"), "sn:S1\r\nkey:K1");
}
