/*
 * Keeps messages in a deque in push order. Each message's sending flag marks whether it has been
 * handed to the connection and awaits its acknowledgement.
 */
#include "publish/MessageQueue.h"

#include <algorithm>

namespace kvtt {

void MessageQueue::push(std::string topic, std::string payload)
{
    // When the queue is full, one message is dropped and counted: the oldest one not being sent,
    // or the new one if every queued message is being sent.
    if (messages_.size() >= capacity_) {
        ++dropped_;
        const auto oldest = std::find_if(messages_.begin(), messages_.end(), [](const Message& m) { return !m.sending; });
        if (oldest == messages_.end())
            return; // every message is on its way: the new one cannot wait
        messages_.erase(oldest);
    }
    // Ids start at 1 and only grow, so acknowledged() can find a message by id after others have
    // left.
    messages_.push_back({nextId_++, std::move(topic), std::move(payload), false});
}

const MessageQueue::Message* MessageQueue::takeNext()
{
    for (Message& m : messages_) {
        if (!m.sending) {
            m.sending = true;
            return &m;
        }
    }
    return nullptr;
}

void MessageQueue::acknowledged(std::uint64_t id)
{
    // An unknown id, such as one already acknowledged or dropped, is ignored and not counted.
    const auto it = std::find_if(messages_.begin(), messages_.end(), [id](const Message& m) { return m.id == id; });
    if (it != messages_.end()) {
        messages_.erase(it);
        ++acknowledged_;
    }
}

void MessageQueue::resendAll()
{
    for (Message& m : messages_)
        m.sending = false;
}

std::size_t MessageQueue::sending() const
{
    return static_cast<std::size_t>(std::count_if(messages_.begin(), messages_.end(), [](const Message& m) { return m.sending; }));
}

} // namespace kvtt
