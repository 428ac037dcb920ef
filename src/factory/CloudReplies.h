#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvtt {

// Readers of the provisioning service's replies. A reply is read as JSON; a reply that is not
// valid JSON is scanned for the same keys by position (the service's older text form), never
// reading past its end, whatever its length. All text is UTF-8.

inline constexpr std::size_t MaxProviders = 1000;
inline constexpr std::size_t MaxProvisioningChars = 99; // serial number and key, in characters
inline constexpr std::size_t MaxProviderNameChars = 199;

struct Provider {
    // Sent back as it stood in the reply: a quoted id keeps its quotes ("\"3\"" for "id":"3").
    std::string id;
    std::string name;
};

// Providers: the objects of the reply's first array that carry an id and a name, in order
// (at most MaxProviders; names cut to MaxProviderNameChars characters).
std::vector<Provider> readProviders(std::string_view reply);

// Replaces every \uXXXX escape (with surrogate pairs) by its character in UTF-8; an escape that
// does not name a character is kept as it stands, as is all other text.
std::string decodeUnicodeEscapes(std::string_view text);

struct CreationReply {
    // The status as the reply gave it; absent when the reply carries none (that counts as 0).
    std::optional<std::string> status;
    std::optional<std::string> serialNumber; // the value of the last key ending in "_sn"
    std::optional<std::string> deviceKey;    // the value of the last key ending in "_key"
    // The reply's value was longer than MaxProvisioningChars and is held cut: no board may get it.
    bool serialNumberCut = false;
    bool deviceKeyCut = false;

    bool statusOk() const { return !status || *status == "0"; }
};

// Values cut to MaxProvisioningChars characters (the reply says which were).
CreationReply readCreationReply(std::string_view reply);

// "sn:<serial number>\r\nkey:<device key>".
std::string provisioningText(const std::string& serialNumber, const std::string& deviceKey);

// At most `maxChars` UTF-8 characters of `text`, never cutting a character in two.
std::string firstCharacters(std::string_view text, std::size_t maxChars);

} // namespace kvtt
