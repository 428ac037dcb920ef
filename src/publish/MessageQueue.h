#pragma once
#include <cstdint>
#include <deque>
#include <string>

namespace kvtt {

// The readings waiting for the broker, oldest first, at most `capacity` of them. A message
// stays until the broker has acknowledged it (QoS 1); one being sent when the connection is
// lost goes back to waiting and is sent again, in its place, on the next connection. When the
// queue is full, a new message pushes out the oldest one that is not being sent, and the
// queue counts it as dropped. Not thread-safe: its owner locks.
class MessageQueue {
public:
    struct Message {
        std::uint64_t id = 0;
        std::string topic;
        std::string payload;
        bool sending = false;
    };

    explicit MessageQueue(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

    void push(std::string topic, std::string payload);
    // The oldest message not yet being sent, now marked as being sent; nullptr when none.
    const Message* takeNext();
    // The broker has the message: it leaves the queue.
    void acknowledged(std::uint64_t id);
    // The connection was lost: every message being sent waits again.
    void resendAll();

    std::size_t size() const { return messages_.size(); }
    std::size_t sending() const;
    std::size_t capacity() const { return capacity_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t acknowledgedCount() const { return acknowledged_; }

private:
    std::size_t capacity_;
    std::deque<Message> messages_;
    std::uint64_t nextId_ = 1;
    std::uint64_t dropped_ = 0;
    std::uint64_t acknowledged_ = 0;
};

} // namespace kvtt
