#pragma once
#include "common/Language.h"
#include "publish/PublishNames.h"

#include <string>
#include <vector>

namespace kvtt {

// What a pack's discovery configs depend on: its cells, sensors and version text, as its
// board reported them.
struct PackLayout {
    std::size_t cells = 0;
    std::size_t sensors = 0;
    std::string version; // the board's version text (0x05), UTF-8; empty while not read
    bool operator==(const PackLayout&) const = default;
};

// One retained discovery config: its topic and JSON payload (an empty payload removes it).
struct RetainedMessage {
    std::string topic;
    std::string payload;
};

// Home Assistant discovery configs of a pack: one sensor per value (voltage, current, power,
// state of charge, capacities, cycles, each cell, the lowest and highest cell and their
// difference, each temperature) and one binary sensor each for the charge and discharge FETs,
// balancing and protection. Each reads the pack's state topic through a value template that
// turns the raw field into its unit (null gives no value), is available while both the pack's
// and the bridge's availability say "online", and belongs to one device per pack. Names in
// `language`.
std::vector<RetainedMessage> packDiscovery(const PublishTopics& topics, const std::string& pack,
                                           const PackLayout& layout, Language language);
// The bank's configs (its own device): totals, weighted state of charge, the lowest and
// highest cell, the highest temperature and the packs that hold them, the packs answered.
std::vector<RetainedMessage> bankDiscovery(const PublishTopics& topics, Language language);

// The part of ids and discovery topics that names a device: the topic prefix fit for an id
// ([A-Za-z0-9_-]) and the pack's name: "kvttools_A".
std::string discoveryNode(const PublishTopics& topics, const std::string& pack);

} // namespace kvtt
