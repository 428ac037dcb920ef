#pragma once
#include "support/RunningProgram.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvtt::test {

// A mosquitto broker of the test's own on a free port of 127.0.0.1, with a configuration file
// in `folder`. Stopped (and restartable on the same port) at will.
class MqttBroker {
public:
    struct Options {
        std::string passwordFile;   // users and passwords (mosquitto_passwd); none: anonymous
        std::string caFile, certFile, keyFile; // TLS on the listener
        bool persistence = false;   // sessions and queued messages survive a restart
    };
    MqttBroker(std::string folder, Options options);
    ~MqttBroker();

    bool start(); // false when it did not come up within 10 s
    void stop();  // SIGTERM, as a service manager stops it (it saves its sessions)
    int port() const { return port_; }
    std::string url(const std::string& scheme = "mqtt", const std::string& host = "127.0.0.1") const
    {
        return scheme + "://" + host + ":" + std::to_string(port_);
    }

private:
    std::string folder_;
    Options options_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// One message as mosquitto_sub printed it.
struct MqttMessage {
    bool retained = false;
    std::string topic;
    std::string payload;
};

// mosquitto_sub on `topics` for as long as it lives; messages() are those it has printed.
class MqttSubscriber {
public:
    // `extra`: more mosquitto_sub options (--cafile, -c -i ID -q 1, ...).
    MqttSubscriber(const MqttBroker& broker, const std::vector<std::string>& topics,
                   const std::vector<std::string>& extra = {});
    std::vector<MqttMessage> messages();
    // Waits until `done` holds for the messages (true) or `limit` has passed (false).
    bool waitFor(const std::function<bool(const std::vector<MqttMessage>&)>& done, std::chrono::milliseconds limit);

private:
    RunningProgram program_;
};

// The retained messages under `topics` now (a fresh subscriber for 2 s).
std::vector<MqttMessage> retainedMessages(const MqttBroker& broker, const std::vector<std::string>& topics,
                                          const std::vector<std::string>& extra = {});
std::vector<MqttMessage> parseMessages(const std::string& out);
// Messages on `topic`.
std::vector<MqttMessage> on(const std::vector<MqttMessage>& messages, const std::string& topic);

} // namespace kvtt::test
