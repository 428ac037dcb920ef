#include "publish/MqttConnection.h"

#include <cctype>

namespace kvtt {

std::string BrokerSettings::url() const
{
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool parseBrokerUrl(const std::string& url, BrokerSettings& broker, std::string& problem)
{
    std::string rest;
    // The scheme sets the default port first, so a URL with no port keeps 1883 or 8883.
    if (url.rfind("mqtt://", 0) == 0) {
        broker.tls = false;
        broker.port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        broker.tls = true;
        broker.port = 8883;
        rest = url.substr(8);
    } else {
        problem = "'" + url + "' does not start with mqtt:// or mqtts://";
        return false;
    }
    // One trailing slash is allowed and dropped; anything else after the host is refused below.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string host, port;
    // A bracketed host may contain colons; only the text after ']' can hold the port.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            problem = "'" + url + "' opens an IPv6 address with '[' but does not close it";
            return false;
        }
        host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                problem = "'" + url + "' has something after the address that is not :PORT";
                return false;
            }
            port = after.substr(1);
        }
    } else {
        // Without brackets the first colon ends the host. An unbracketed IPv6 address therefore
        // leaves an empty host, or a port holding ':', and is refused below.
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
        else if (rest.find_first_of("/?@#") != std::string::npos) {
            problem = "'" + url + "' has more than HOST[:PORT]";
            return false;
        }
    }
    if (host.empty()) {
        problem = "'" + url + "' names no host";
        return false;
    }
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':')) {
            problem = "'" + host + "' is not a host name or address";
            return false;
        }
    if (!port.empty() || (rest.find(':') != std::string::npos && rest.front() != '[')) {
        // Allowing at most five digits keeps stol in range; 0 and values above 65535 are still
        // refused.
        bool digits = !port.empty() && port.size() <= 5;
        for (unsigned char c : port)
            digits = digits && std::isdigit(c);
        const long n = digits ? std::stol(port) : 0;
        if (!digits || n < 1 || n > 65535) {
            problem = "'" + port + "' is not a port number (1 to 65535)";
            return false;
        }
        broker.port = static_cast<int>(n);
    }
    broker.host = host;
    return true;
}

} // namespace kvtt
