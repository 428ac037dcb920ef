#pragma once
#include <map>
#include <set>
#include <string>

namespace kvtt {

// The discovery configs a publisher has announced on one broker (under one discovery prefix
// and topic prefix), by device: kept in a file of the user's state folder, so that a publisher
// started without a pack, or with a pack that now has fewer cells, removes the configs that
// no longer name anything. The file holds the lists of every broker this user published to.
class AnnouncedConfigs {
public:
    // `key` tells this broker and its prefixes from the others in the file.
    AnnouncedConfigs(std::string path, std::string key) : path_(std::move(path)), key_(std::move(key)) {}

    // Reads the file (a missing one is an empty list). False with `problem` when it cannot be
    // read or is not such a list; the list is then empty.
    bool load(std::string& problem);
    // Writes the whole file again (atomically: a crash leaves the old or the new one).
    bool save(std::string& problem) const;

    const std::map<std::string, std::set<std::string>>& devices() const { return devices_; }
    void add(const std::string& device, const std::string& topic) { devices_[device].insert(topic); }
    void remove(const std::string& device, const std::string& topic);

private:
    std::string path_;
    std::string key_;
    std::map<std::string, std::set<std::string>> devices_;
};

// The file that keeps the lists: "<state folder>/mqtt-announced.json". The state folder is
// $XDG_STATE_HOME/kvttools or ~/.local/state/kvttools (%LOCALAPPDATA%\kvttools on Windows),
// made private to this user (0700) when missing. False with `problem` when it cannot be made or
// is open to others.
bool announcedConfigsFile(std::string& path, std::string& problem);

} // namespace kvtt
