/*
 * Keeps this broker's announced topics by device under its own key of a shared JSON file. load
 * reads only that key's part, and save rereads the file and replaces just that part, so the other
 * keys' lists are kept. A missing file or a missing key reads as an empty list.
 */
#include "publish/AnnouncedConfigs.h"

#include "common/AtomicFile.h"
#include "common/Language.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace kvtt {
namespace {

// A file larger than this is refused after reading and before parsing.
constexpr std::size_t MaxFileBytes = 4 * 1024 * 1024;

bool readFile(const std::string& path, nlohmann::json& j, std::string& problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        j = nlohmann::json::object();
        return true; // nothing announced yet
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > MaxFileBytes) {
        problem = path + " is too large to be the list of announced configs";
        return false;
    }
    // Parsing here throws no exceptions: bad JSON yields a discarded value, which is not an object
    // and so reports a problem.
    j = nlohmann::json::parse(text.str(), nullptr, false);
    if (!j.is_object()) {
        problem = path + " is not a list of announced configs";
        j = nlohmann::json::object();
        return false;
    }
    return true;
}

} // namespace

void AnnouncedConfigs::remove(const std::string& device, const std::string& topic)
{
    const auto it = devices_.find(device);
    if (it == devices_.end())
        return;
    it->second.erase(topic);
    // A device left with no topics is dropped, so save never writes an empty list for it.
    if (it->second.empty())
        devices_.erase(it);
}

bool AnnouncedConfigs::load(std::string& problem)
{
    devices_.clear();
    nlohmann::json j;
    if (!readFile(path_, j, problem))
        return false;
    const auto entry = j.find(key_);
    if (entry == j.end())
        return true;
    if (!entry->is_object()) {
        problem = path_ + " is not a list of announced configs";
        return false;
    }
    // Entries that are not arrays, and array items that are not strings, are skipped instead of
    // failing the load.
    for (const auto& [device, topics] : entry->items()) {
        if (!topics.is_array())
            continue;
        for (const auto& t : topics)
            if (t.is_string())
                devices_[device].insert(t.get<std::string>());
    }
    return true;
}

bool AnnouncedConfigs::save(std::string& problem) const
{
    nlohmann::json j;
    std::string ignored;
    readFile(path_, j, ignored); // keep the other brokers' lists; an unreadable file is replaced
    nlohmann::json mine = nlohmann::json::object();
    for (const auto& [device, topics] : devices_)
        mine[device] = topics;
    // With nothing left to announce, the key is removed instead of being stored as an empty
    // object.
    if (mine.empty())
        j.erase(key_);
    else
        j[key_] = mine;
    FileWriteProblem written;
    if (!writeFileAtomically(path_, j.dump(1) + "\n", &written)) {
        problem = fileWriteProblemText(written, path_, Language::English);
        return false;
    }
    return true;
}

} // namespace kvtt
