#pragma once
#include "common/Language.h"
#include "monitor/PackRounds.h"
#include "publish/AnnouncedConfigs.h"
#include "publish/Bank.h"
#include "publish/Discovery.h"
#include "publish/MessageQueue.h"
#include "publish/MqttConnection.h"
#include "publish/PublishNames.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kvtt {

struct PublisherOptions {
    BrokerSettings broker;
    PublishTopics topics;
    std::vector<std::string> packs;
    std::size_t queueSize = 4096;     // readings waiting for the broker, at most
    Language language = Language::English;
    std::string announcedFile;        // where the announced configs are kept; empty: nowhere
    std::size_t window = 20;          // messages on their way at once
    std::chrono::seconds longestBackOff{10};
};

// Hands the packs' readings to the broker. The packs' workers call packStarting() and
// packDone(), which never wait for the network: a reading goes into a bounded queue and the
// sender thread (run()) publishes it, in order, QoS 1, as soon as the broker is connected.
// On every connection the sender first says the bridge is online, removes the discovery configs
// of packs no longer published, announces the configs of every pack whose layout is known and
// of the bank, and the availability of each; then come the readings. A lost connection is
// tried again after 1, 2, 4, 8 s and then every `longestBackOff`; a refused user name or
// password, a refused client id or a certificate that does not verify ends the sender.
class Publisher {
public:
    using Notice = std::function<void(const std::string&)>; // a line for the user, any thread

    Publisher(PublisherOptions options, MqttLibrary& library, Notice notice);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void packStarting(std::size_t pack, std::uint64_t round);
    void packDone(const PackCycle& cycle);

    // The sender; returns after finish() once everything is sent (or its time is up), or after
    // a final failure.
    void run();
    // No more readings come: send what waits, say every pack, the bank and the bridge are
    // offline, and end, within `limit`. Any thread.
    void finish(std::chrono::milliseconds limit);

    // Why the sender ended before finish(), for the user; empty when it did not.
    std::string failure() const;

    struct Counts {
        std::uint64_t sent = 0;    // readings the broker acknowledged
        std::uint64_t dropped = 0; // readings pushed out of the full queue
        std::size_t waiting = 0;   // readings not (yet) acknowledged
    };
    Counts counts() const;

private:
    enum class Availability { Unknown, Online, Offline };
    struct Pack {
        std::string name;
        std::optional<PackLayout> layout;   // known once basic information came
        std::optional<PackLayout> announced; // what its configs were last made for on this connection
        Availability availability = Availability::Unknown;
    };
    struct Control {
        // What the acknowledgement records in the list of announced configs.
        enum class Record { None, Announced, Removed };
        Control(std::string t, std::string p, Record r = Record::None, std::string d = {})
            : topic(std::move(t)), payload(std::move(p)), record(r), device(std::move(d))
        {
        }
        std::string topic;
        std::string payload;
        Record record;
        std::string device;
        bool sending = false;
    };
    struct InFlight {
        bool control = false;
        std::uint64_t id = 0; // the reading's id in the queue, or the control message's sequence number
    };

    // All with mutex_ held.
    void connectedLocked(int code, const std::string& text);
    void acknowledgedLocked(int id);
    void lostLocked();
    void announceLocked(Pack& pack);
    void availabilityLocked(const std::string& device, Availability availability);
    void bankLocked(const std::vector<BankRound>& rounds);
    void pushControlLocked(Control control);
    void finalMessagesLocked();
    bool idleLocked() const;
    bool sendLocked(MqttConnection& connection);
    void saveAnnouncedLocked();
    std::string deviceOf(std::size_t pack) const { return packs_[pack].name; }

    PublisherOptions options_;
    MqttLibrary& library_;
    Notice notice_;
    bool keepAnnounced_ = false;
    AnnouncedConfigs announced_;
    bool announcedDirty_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pack> packs_;
    BankRounds bank_;
    Availability bankAvailability_ = Availability::Unknown;
    MessageQueue queue_;
    std::deque<std::pair<std::uint64_t, Control>> control_;
    std::uint64_t nextControl_ = 1;
    std::map<int, InFlight> inFlight_;
    bool connected_ = false;
    bool finishing_ = false;
    bool finalQueued_ = false;
    std::chrono::steady_clock::time_point finishBy_;
    std::string failure_;
    std::string lastProblem_;
    std::uint64_t lastDroppedReported_ = 0;
};

} // namespace kvtt
