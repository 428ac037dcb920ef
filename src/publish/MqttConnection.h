#pragma once
#include "common/Language.h"

#include <functional>
#include <memory>
#include <string>

namespace kvtt {

// Where and how to reach the broker.
struct BrokerSettings {
    bool tls = false;      // mqtts://
    std::string host;
    int port = 1883;       // 8883 with TLS
    std::string clientId;
    std::string user;      // empty: none
    std::string password;  // with user only
    std::string caFile;    // TLS: the CA that signed the broker's certificate; empty: the system's
    int keepAliveSeconds = 30;
    // The last will: the broker publishes it (retained, QoS 1) when the connection is lost.
    std::string willTopic;
    std::string willPayload;

    // "mqtt://host:1883"
    std::string url() const;
};

// Reads mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (an IPv6 address in brackets). False with
// `problem` when it is not such an address.
bool parseBrokerUrl(const std::string& url, BrokerSettings& broker, std::string& problem);

// What the connection reports, on the thread that services it.
struct MqttEvents {
    // The broker answered the connection request: 0 accepted, otherwise the refusal's code
    // (MQTT 3.1.1: 1 protocol, 2 client id, 3 unavailable, 4 user name or password, 5 not
    // authorised) and its text.
    std::function<void(int code, const std::string& text)> connected;
    // The broker acknowledged the message `id`.
    std::function<void(int id)> acknowledged;
};

// Why a connection ended or could not start.
struct MqttFailure {
    std::string text;
    // Trying again cannot help until the set-up changes (a certificate that does not verify,
    // a CA file that cannot be used).
    bool final = false;
    // The broker's certificate did not verify (rather than a CA file that could not be read):
    // the TLS handshake failed, which may happen within start() on a fast line.
    bool certificate = false;
};

// One connection to the broker, driven by one thread: start() begins it; service() moves its
// traffic (the connection request and its answer, messages and their acknowledgements,
// keep-alive) and waits for the network for at most `waitMs`, or until wake() is called.
class MqttConnection {
public:
    virtual ~MqttConnection() = default;
    virtual bool start(MqttFailure& failure) = 0;
    // Hands a message (QoS 1) to the connection; false when the connection cannot take it.
    virtual bool publish(const std::string& topic, const std::string& payload, bool retain, int& id) = 0;
    // False when the connection has failed (then `failure` says why).
    virtual bool service(int waitMs, MqttFailure& failure) = 0;
    // Ends the connection politely: the broker does not publish the last will.
    virtual void disconnect() = 0;
};

// The MQTT client library, loaded once. On Linux it is libmosquitto, loaded when the first
// publisher starts (so that kvtt's other commands start without it); this build for Windows
// has none.
class MqttLibrary {
public:
    virtual ~MqttLibrary() = default;
    // Null with `problem` (a message for the user, in `language`) when the library cannot be had.
    static std::unique_ptr<MqttLibrary> load(Language language, std::string& problem);
    virtual std::unique_ptr<MqttConnection> connection(const BrokerSettings& broker, const MqttEvents& events) = 0;
    // Ends the current service() wait at once. Any thread.
    virtual void wake() = 0;
};

} // namespace kvtt
