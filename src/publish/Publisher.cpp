/*
 * Moves readings from the monitoring side to an MQTT broker and keeps Home Assistant discovery and
 * availability in step. packStarting and packDone take mutex_, push state messages into the
 * bounded queue_, track each pack's and the bank's availability, queue retained control messages
 * in control_ while connected, and wake the library. run connects with back-off, sends control
 * messages ahead of readings within the window, and records acknowledgements through the event
 * callbacks. On finish it sends final offline messages and disconnects. The announced_ list
 * records which discovery topics were published, so stale ones can be emptied with retained blank
 * messages.
 */
#include "publish/Publisher.h"

#include "common/Gbk.h"
#include "common/Tri.h"
#include "monitor/MonitorCycle.h"
#include "publish/PublishTexts.h"

#include <algorithm>
#include <set>

namespace kvtt {
namespace {

using Steady = std::chrono::steady_clock;

// How long the broker has to answer a connection request.
constexpr auto ConnAckLimit = std::chrono::seconds(15);

const char* availabilityText(bool online)
{
    return online ? "online" : "offline";
}

} // namespace

Publisher::Publisher(PublisherOptions options, MqttLibrary& library, Notice notice)
    : options_(std::move(options)), library_(library), notice_(std::move(notice)),
      announced_(options_.announcedFile,
                 options_.broker.url() + " " + options_.topics.discoveryPrefix + " " + options_.topics.prefix),
      bank_(options_.packs), queue_(options_.queueSize)
{
    // The order of packs_ follows options_.packs, which is the index cycle.pack and packStarting's
    // pack refer to.
    for (const std::string& name : options_.packs)
        packs_.push_back({name, std::nullopt, std::nullopt, Availability::Unknown});
    // The list is loaded only when a file is named. A failed load turns keeping off, with one
    // notice, and nothing in this file turns it on again.
    if (!options_.announcedFile.empty()) {
        std::string problem;
        keepAnnounced_ = announced_.load(problem);
        if (!keepAnnounced_)
            notice_(fillText(PublishText::StateFolder, options_.language, problem));
    }
}

Publisher::~Publisher() = default;

void Publisher::packStarting(std::size_t pack, std::uint64_t round)
{
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        // The size is compared before and after, so the library is woken only when the bank step
        // queued a reading or control messages are waiting. The wake happens after the lock is
        // released.
        const std::size_t before = queue_.size();
        bankLocked(bank_.starting(pack, round));
        queued = queue_.size() != before || !control_.empty();
    }
    if (queued)
        library_.wake();
}

void Publisher::packDone(const PackCycle& cycle)
{
    {
        std::lock_guard lock(mutex_);
        Pack& pack = packs_[cycle.pack];
        const MonitorCycleResult& r = cycle.result;
        if (r.answered()) {
            // Only a cycle that read something is published, and only what it read.
            queue_.push(options_.topics.state(pack.name), packStateJson(cycle.status, r, cycle.readAt).dump());
            // Starts from the last known layout, so a cycle that read only the hardware version
            // keeps the earlier cell and sensor counts.
            PackLayout layout = pack.layout.value_or(PackLayout{});
            if (r.basicInfo) {
                layout.cells = shownCellCount(cycle.status);
                layout.sensors = shownTemperatureCount(cycle.status);
            }
            if (r.hardwareVersion)
                layout.version = Gbk::toUtf8(hardwareVersionText(cycle.status));
            // A layout is stored only once basic info has been read. A version read before that is
            // dropped.
            if (r.basicInfo || pack.layout)
                pack.layout = layout;
            // Announces only while connected and only when the layout differs from the last one
            // announced. connectedLocked announces every stored layout afresh on each connection.
            if (connected_ && pack.layout && pack.layout != pack.announced)
                announceLocked(pack);
        }
        // The notice is given on a change only. Because packs start as Unknown, the first cycle of
        // each pack always gives one.
        if (pack.availability != (r.answered() ? Availability::Online : Availability::Offline)) {
            if (r.answered())
                notice_(fillText(PublishText::PackOnline, options_.language, pack.name));
            else
                notice_(fillText(PublishText::PackOffline, options_.language, pack.name,
                                 r.opened ? cycleFailuresText(r, options_.language) : "-"));
        }
        availabilityLocked(pack.name, r.answered() ? Availability::Online : Availability::Offline);
        bankLocked(bank_.done(cycle));
        // Drop notices back off by doubling. After one at 5 drops, the next waits for 10 or more.
        if (queue_.dropped() > 0 && queue_.dropped() >= 2 * lastDroppedReported_) {
            lastDroppedReported_ = queue_.dropped();
            notice_(fillText(PublishText::Dropped, options_.language, std::to_string(queue_.dropped())));
        }
    }
    library_.wake();
}

void Publisher::bankLocked(const std::vector<BankRound>& rounds)
{
    // With fewer than two packs there is no bank device, so it gets no state and no availability,
    // even though bank_ is still fed.
    if (packs_.size() < 2)
        return;
    for (const BankRound& round : rounds) {
        // A round in which no pack answered only marks the bank offline and sends no state.
        if (round.answered.empty()) {
            availabilityLocked(BankName, Availability::Offline);
            continue;
        }
        queue_.push(options_.topics.state(BankName), bankStateJson(round).dump());
        availabilityLocked(BankName, Availability::Online);
    }
}

void Publisher::availabilityLocked(const std::string& device, Availability availability)
{
    // Any name that matches no pack falls through to the bank's availability. packNameProblem
    // refuses "bank" as a pack name, so a pack cannot collide with it.
    Availability* current = &bankAvailability_;
    for (Pack& p : packs_)
        if (p.name == device)
            current = &p.availability;
    if (*current == availability)
        return;
    *current = availability;
    // While disconnected only the stored value changes. connectedLocked republishes every known
    // availability when a connection comes.
    if (connected_)
        pushControlLocked({options_.topics.availability(device), availabilityText(availability == Availability::Online)});
}

void Publisher::pushControlLocked(Control control)
{
    // Each control message gets a sequence id from nextControl_. inFlight_ keeps that id, so
    // acknowledgedLocked can find the entry again.
    control_.emplace_back(nextControl_++, std::move(control));
}

// Entries are tagged Announced or Removed with the device, so their acknowledgement updates
// announced_. Each discovered topic goes into now, which decides which earlier configs are stale.
void Publisher::announceLocked(Pack& pack)
{
    const std::vector<RetainedMessage> configs =
        packDiscovery(options_.topics, pack.name, *pack.layout, options_.language);
    std::set<std::string> now;
    for (const RetainedMessage& m : configs) {
        pushControlLocked({m.topic, m.payload, Control::Record::Announced, pack.name});
        now.insert(m.topic);
    }
    // A config announced before that this layout no longer has (fewer cells) goes.
    if (keepAnnounced_)
        if (const auto it = announced_.devices().find(pack.name); it != announced_.devices().end())
            for (const std::string& topic : it->second)
                if (!now.count(topic))
                    pushControlLocked({topic, "", Control::Record::Removed, pack.name});
    // Marked as announced when queued, not when acknowledged. A lost connection is covered because
    // connectedLocked resets announced for every pack.
    pack.announced = pack.layout;
}

void Publisher::connectedLocked(int code, const std::string& text)
{
    if (code != 0) {
        // 4 and 5: the user name or password; 1 and 2: the protocol or client id. Trying
        // again cannot help. 3: the broker is unavailable for now.
        if (code == 4 || code == 5)
            failure_ = fillText(PublishText::RefusedLogin, options_.language, options_.broker.url(), text);
        else if (code != 3)
            failure_ = fillText(PublishText::RefusedOther, options_.language, options_.broker.url(), text);
        // Code 3 sets no failure, so run goes on and retries, as it does for any other failed
        // attempt.
        return;
    }
    connected_ = true;
    lastProblem_.clear();
    notice_(fillText(PublishText::Connected, options_.language, options_.broker.url()));
    // Old control messages are dropped and everything retained is rebuilt in a fixed order: bridge
    // online, stale-config removals, pack configs, bank configs, then availabilities. sendLocked
    // sends control_ front to back.
    control_.clear();
    pushControlLocked({options_.topics.bridgeAvailability(), "online"});
    // devices is what this run publishes. A device announced earlier and missing here, such as the
    // bank when only one pack is given now, has all its recorded configs removed.
    std::set<std::string> devices(options_.packs.begin(), options_.packs.end());
    if (packs_.size() >= 2)
        devices.insert(BankName);
    // The configs of packs published before and not now (and of the bank with one pack).
    if (keepAnnounced_)
        for (const auto& [device, topics] : announced_.devices())
            if (!devices.count(device))
                for (const std::string& topic : topics)
                    pushControlLocked({topic, "", Control::Record::Removed, device});
    for (Pack& p : packs_) {
        // The reset makes every stored layout be announced again on each connection, even an
        // unchanged one.
        p.announced.reset();
        if (p.layout)
            announceLocked(p);
    }
    if (packs_.size() >= 2) {
        std::set<std::string> now;
        for (const RetainedMessage& m : bankDiscovery(options_.topics, options_.language)) {
            pushControlLocked({m.topic, m.payload, Control::Record::Announced, BankName});
            now.insert(m.topic);
        }
        if (keepAnnounced_)
            if (const auto it = announced_.devices().find(BankName); it != announced_.devices().end())
                for (const std::string& topic : it->second)
                    if (!now.count(topic))
                        pushControlLocked({topic, "", Control::Record::Removed, BankName});
    }
    // Devices still Unknown have produced no cycle yet, so no availability is claimed for them.
    for (const Pack& p : packs_)
        if (p.availability != Availability::Unknown)
            pushControlLocked({options_.topics.availability(p.name), availabilityText(p.availability == Availability::Online)});
    if (packs_.size() >= 2 && bankAvailability_ != Availability::Unknown)
        pushControlLocked({options_.topics.availability(BankName), availabilityText(bankAvailability_ == Availability::Online)});
}

void Publisher::acknowledgedLocked(int id)
{
    // An id that is not in flight, for example one cleared by lostLocked, is ignored.
    const auto it = inFlight_.find(id);
    if (it == inFlight_.end())
        return;
    if (it->second.control) {
        // The control entry may be gone if control_ was cleared since it was sent. Then only the
        // in-flight record is dropped.
        const auto c = std::find_if(control_.begin(), control_.end(), [&](const auto& e) { return e.first == it->second.id; });
        if (c != control_.end()) {
            if (c->second.record == Control::Record::Announced && keepAnnounced_)
                announced_.add(c->second.device, c->second.topic);
            else if (c->second.record == Control::Record::Removed && keepAnnounced_)
                announced_.remove(c->second.device, c->second.topic);
            // The flag is set even when keeping is off, and saveAnnouncedLocked then only clears
            // it.
            announcedDirty_ = announcedDirty_ || c->second.record != Control::Record::None;
            control_.erase(c);
        }
    } else {
        queue_.acknowledged(it->second.id);
    }
    inFlight_.erase(it);
    // Saving waits until every control message is acknowledged, so the file is written once per
    // batch rather than once per topic.
    if (announcedDirty_ && control_.empty())
        saveAnnouncedLocked();
}

void Publisher::saveAnnouncedLocked()
{
    // The flag is cleared first, so a failed save is not retried. Turning keeping off stops all
    // later changes to the list.
    announcedDirty_ = false;
    if (!keepAnnounced_)
        return;
    std::string problem;
    if (!announced_.save(problem)) {
        notice_(fillText(PublishText::StateFolder, options_.language, problem));
        keepAnnounced_ = false;
    }
}

void Publisher::lostLocked()
{
    connected_ = false;
    // In-flight readings are handed back to queue_ through resendAll. Control messages are
    // dropped, because connectedLocked rebuilds them on the next connection.
    inFlight_.clear();
    queue_.resendAll();
    control_.clear();
    if (announcedDirty_)
        saveAnnouncedLocked();
}

bool Publisher::idleLocked() const
{
    return queue_.size() == 0 && control_.empty() && inFlight_.empty();
}

bool Publisher::sendLocked(MqttConnection& connection)
{
    // options_.window caps the unacknowledged messages. Control messages go first and are sent
    // retained, readings are not.
    while (inFlight_.size() < options_.window) {
        int id = 0;
        const auto c = std::find_if(control_.begin(), control_.end(), [](const auto& e) { return !e.second.sending; });
        if (c != control_.end()) {
            // A refused publish returns false, and run then treats the connection as broken.
            if (!connection.publish(c->second.topic, c->second.payload, true, id))
                return false;
            c->second.sending = true;
            // inFlight_ maps the library's message id to whether it is a control message and to
            // its control sequence id or queue id.
            inFlight_[id] = {true, c->first};
            continue;
        }
        // Readings wait until the announcements and availabilities before them are through.
        if (std::any_of(inFlight_.begin(), inFlight_.end(), [](const auto& f) { return f.second.control; }))
            break;
        // A null message means no reading is waiting, which ends this round.
        const MessageQueue::Message* m = queue_.takeNext();
        if (!m)
            break;
        if (!connection.publish(m->topic, m->payload, false, id))
            return false;
        inFlight_[id] = {false, m->id};
    }
    return true;
}

void Publisher::finalMessagesLocked()
{
    // Every pack is set Offline, and the offline messages go before the bridge's own offline
    // message.
    for (Pack& p : packs_) {
        p.availability = Availability::Offline;
        pushControlLocked({options_.topics.availability(p.name), "offline"});
    }
    if (packs_.size() >= 2)
        pushControlLocked({options_.topics.availability(BankName), "offline"});
    pushControlLocked({options_.topics.bridgeAvailability(), "offline"});
}

void Publisher::finish(std::chrono::milliseconds limit)
{
    {
        std::lock_guard lock(mutex_);
        // finishBy_ is the deadline run checks on each pass. Past it, run stops whatever is still
        // unsent.
        finishing_ = true;
        finishBy_ = Steady::now() + limit;
        // The notice is given only when readings wait and no connection is up, the case where
        // stopping may take until the limit.
        if (!connected_ && queue_.size() > 0)
            notice_(fillText(PublishText::Stopping, options_.language, std::to_string(queue_.size()),
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count())));
    }
    // notify_all ends a back-off wait in run, and library_.wake reaches a run that is inside
    // service.
    changed_.notify_all();
    library_.wake();
}

std::string Publisher::failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

Publisher::Counts Publisher::counts() const
{
    std::lock_guard lock(mutex_);
    // The fields come in the order the Summary text uses: sent, dropped, left unsent.
    return {queue_.acknowledgedCount(), queue_.dropped(), queue_.size()};
}

void Publisher::run()
{
    MqttEvents events;
    // run calls start and service without holding mutex_, so these callbacks can lock it
    // themselves.
    events.connected = [this](int code, const std::string& text) {
        std::lock_guard lock(mutex_);
        connectedLocked(code, text);
    };
    events.acknowledged = [this](int id) {
        std::lock_guard lock(mutex_);
        acknowledgedLocked(id);
    };
    std::unique_ptr<MqttConnection> connection;
    Steady::time_point nextTry = Steady::now();
    // requested is when the current connection was started. It is measured against ConnAckLimit
    // until the broker acknowledges.
    Steady::time_point requested{};
    std::size_t attempt = 0;
    bool politely = false;

    auto giveUp = [&](const MqttFailure& f) {
        // With mutex_ held: the connection is gone; try again after the back-off.
        const bool wasConnected = connected_;
        lostLocked();
        connection.reset();
        // The waits run 1, 2, 4 and 8 s for the first four failures, then longestBackOff. Each
        // wait is capped by longestBackOff, so with a 5 s limit the fourth wait is 5 s.
        static constexpr int Steps[] = {1, 2, 4, 8};
        const auto wait = attempt < std::size(Steps) ? std::chrono::seconds(Steps[attempt]) : options_.longestBackOff;
        ++attempt;
        nextTry = Steady::now() + std::min<std::chrono::seconds>(wait, options_.longestBackOff);
        // A notice comes when a live connection is lost or the failure text changes, so the same
        // failure repeated does not flood the notices.
        if (wasConnected || f.text != lastProblem_) {
            const Tri& text = wasConnected ? PublishText::ConnectionLost : PublishText::CannotReach;
            notice_(fillText(text, options_.language, options_.broker.url(), f.text,
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::min<std::chrono::seconds>(wait, options_.longestBackOff))
                                                .count())));
        }
        lastProblem_ = f.text;
    };

    for (;;) {
        {
            std::unique_lock lock(mutex_);
            if (!failure_.empty())
                break;
            if (finishing_) {
                if (Steady::now() >= finishBy_)
                    break;
                // The first idle pass queues the final offline messages. The next idle pass means
                // they were acknowledged, so run leaves and disconnects politely.
                if (connected_ && idleLocked()) {
                    if (finalQueued_) {
                        politely = true;
                        break;
                    }
                    finalMessagesLocked();
                    finalQueued_ = true;
                }
                if (!connection && queue_.size() == 0)
                    break; // nothing left that a new connection would carry
                // While finishing, a pending retry is pulled in to at most one second from now.
                nextTry = std::min(nextTry, Steady::now() + std::chrono::seconds(1));
            }
            if (!connection && Steady::now() < nextTry) {
                const bool finishing = finishing_;
                // The wait ends at nextTry, or at finishBy_ when finishing, or early when finish()
                // changes finishing_.
                changed_.wait_until(lock, finishing ? std::min(nextTry, finishBy_) : nextTry,
                                    [&] { return finishing_ != finishing; });
                continue;
            }
        }
        if (!connection) {
            connection = library_.connection(options_.broker, events);
            MqttFailure f;
            if (!connection->start(f)) {
                std::lock_guard lock(mutex_);
                if (f.final) {
                    // A CA file problem is reported only when a CA file was given and the failure
                    // is not flagged as a certificate one. Otherwise the certificate text is used.
                    failure_ = options_.broker.caFile.empty() || f.certificate
                                   ? fillText(PublishText::CertificateFailed, options_.language, options_.broker.url(), f.text)
                                   : fillText(PublishText::CaFileProblem, options_.language, options_.broker.caFile, f.text);
                    break;
                }
                giveUp(f);
                continue;
            }
            requested = Steady::now();
        }
        {
            std::lock_guard lock(mutex_);
            // Nothing is sent until connectedLocked has seen a successful acknowledgement.
            if (connected_ && !sendLocked(*connection)) {
                giveUp({"the connection does not take messages", false});
                continue;
            }
        }
        MqttFailure f;
        const bool alive = connection->service(1000, f);
        std::lock_guard lock(mutex_);
        // Callbacks run during service may have set failure_, for example connectedLocked on a
        // refused login.
        if (!failure_.empty())
            break; // the broker refused us for good
        if (!alive) {
            if (f.final) {
                failure_ = fillText(PublishText::CertificateFailed, options_.language, options_.broker.url(), f.text);
                break;
            }
            giveUp(f);
            continue;
        }
        // A confirmed connection resets the back-off to 1 s. Without confirmation the attempt is
        // given up once ConnAckLimit (15 s) has passed since start.
        if (connected_)
            attempt = 0;
        else if (Steady::now() - requested > ConnAckLimit)
            giveUp({PublishText::NoConnAck.text(options_.language), false});
    }
    // politely is set only after the final messages were acknowledged.
    if (connection && politely)
        connection->disconnect();
    // Otherwise the connection just closes: the broker publishes the bridge's last will.
    connection.reset();
    std::lock_guard lock(mutex_);
    // Writes any list changes still unsaved when run ends, for instance when it stops with control
    // messages unacknowledged.
    if (announcedDirty_)
        saveAnnouncedLocked();
}

} // namespace kvtt
