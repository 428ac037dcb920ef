/*
 * Validates and shapes strings that go into MQTT topics and stamps a pack's state message with its
 * reading time. The two Problem functions return an empty string for acceptable input and a reason
 * otherwise, so callers test for emptiness and can show the reason. topicLevel never rejects
 * input; it rewrites it.
 */
#include "publish/PublishNames.h"

#include "monitor/StatusJson.h"

#include <cstdio>

namespace kvtt {

std::string packNameProblem(const std::string& name)
{
    // Sizes count bytes, but the loop below admits only ASCII, so bytes and characters agree here.
    if (name.empty() || name.size() > 32)
        return "a pack name has 1 to 32 characters";
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return "a pack name may hold only letters A-Z and a-z, digits, '_' and '-'";
    }
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The comparison uses an ASCII-lowercased copy, so "Bank" or "BRIDGE" is refused too.
    if (lower == "bank" || lower == "bridge")
        return "\"" + name + "\" names the publisher's own topics: choose another pack name";
    return "";
}

std::string topicPrefixProblem(const std::string& prefix)
{
    if (prefix.empty())
        return "it is empty";
    if (prefix.find_first_of("+#") != std::string::npos)
        return "it holds '+' or '#'";
    // For example, "/a", "a/" and "a//b" all fail here.
    if (prefix.front() == '/' || prefix.back() == '/' || prefix.find("//") != std::string::npos)
        return "it has an empty level (a '/' at an end, or two together)";
    for (unsigned char c : prefix)
        if (c < 0x20 || c == 0x7F)
            return "it holds a control character";
    return "";
}

std::string topicLevel(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c == '/' || c == '+' || c == '#' || c < 0x20 || c == 0x7F) ? '_' : static_cast<char>(c);
    // Empty text becomes "_", so the result always fills a level and never leaves "//" in a topic.
    return out.empty() ? "_" : out;
}

std::string isoTimeUtc(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(when);
    // floor rather than truncation keeps ms - day between zero and one day, also for moments
    // before 1970.
    const auto day = floor<days>(ms);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    // 32 bytes hold the 24 characters that a four-digit year gives.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

nlohmann::json packStateJson(const PackStatus& status, const MonitorCycleResult& result,
                             std::chrono::system_clock::time_point readAt)
{
    // The time is added after the status fields, and the assignment replaces any "time" member
    // already there.
    nlohmann::json j = statusJson(status, result);
    j["time"] = isoTimeUtc(readAt);
    return j;
}

} // namespace kvtt
