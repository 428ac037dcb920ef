#include "factory/CloudReplies.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace kvtt {
namespace {

using Json = nlohmann::ordered_json;

// The scanning form's bounds: how far into a reply it looks, and how long a value may run.
constexpr std::size_t ScanPositions = 10000;
constexpr std::size_t ScanValueChars = 994;
// The provider scanner sees at most this many characters (not bytes) of the decoded reply.
constexpr std::size_t DecodedChars = 9999;

std::optional<Json> parseJson(std::string_view reply)
{
    // With no callback and exceptions off, invalid input gives a discarded value instead of
    // throwing, so a malformed reply simply selects the scanner.
    Json value = Json::parse(reply.begin(), reply.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// A scalar's text: a string's own characters, a number or a boolean as written in JSON.
std::optional<std::string> scalarText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    // dump() writes the JSON form, so 3 gives "3" and true gives "true".
    if (value.is_number() || value.is_boolean())
        return value.dump();
    return std::nullopt;
}

// Visits every member of every object in document order, without recursion (a reply may nest
// deeply). `visit(key, value)`.
template <typename Visit>
void forEachMember(const Json& root, Visit visit)
{
    struct Frame {
        const Json* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    // Each frame remembers the index of its next child. A member is visited before its own
    // children are pushed, so the order is pre-order. Array elements are not visited themselves,
    // but objects inside arrays are descended into.
    while (!stack.empty()) {
        // The reference is taken again on each pass because push_back may reallocate the stack.
        Frame& frame = stack.back();
        const Json& node = *frame.node;
        const Json* child = nullptr;
        if (node.is_object()) {
            const auto& members = node.get_ref<const Json::object_t&>();
            if (frame.next < members.size()) {
                // ordered_json stores members in a vector, so its iterators allow this random
                // access.
                auto it = members.begin() + static_cast<std::ptrdiff_t>(frame.next++);
                visit(it->first, it->second);
                child = &it->second;
            }
        } else if (node.is_array()) {
            const auto& items = node.get_ref<const Json::array_t&>();
            if (frame.next < items.size())
                child = &items[frame.next++];
        }
        if (!child) {
            stack.pop_back();
            continue;
        }
        if (child->is_structured())
            stack.push_back({child, 0});
    }
}

// The first array in document order (the root itself when it is one).
const Json* firstArray(const Json& root)
{
    if (root.is_array())
        return &root;
    const Json* found = nullptr;
    struct Frame {
        const Json* node;
        std::size_t next;
    };
    std::vector<Frame> stack{{&root, 0}};
    // Only objects are descended into, depth first, and the first child that is an array wins. For
    // example, {"a":{"b":[1]},"c":[2]} gives [1].
    while (!stack.empty() && !found) {
        Frame& frame = stack.back();
        const Json* child = nullptr;
        if (frame.node->is_object()) {
            const auto& members = frame.node->get_ref<const Json::object_t&>();
            if (frame.next < members.size())
                child = &(members.begin() + static_cast<std::ptrdiff_t>(frame.next++))->second;
        }
        if (!child) {
            stack.pop_back();
        } else if (child->is_array()) {
            found = child;
        } else if (child->is_object()) {
            stack.push_back({child, 0});
        }
    }
    return found;
}

bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// From `start` up to the first `stop` character, at most `maxLength` bytes, never past the end.
std::string_view runUntil(std::string_view text, std::size_t start, char stop, std::size_t maxLength)
{
    if (start >= text.size())
        return {};
    std::string_view rest = text.substr(start, maxLength);
    // The substr clamps to the remaining text, and with no `stop` the whole window of up to
    // `maxLength` bytes is returned.
    return rest.substr(0, rest.find(stop));
}

bool readsAt(std::string_view text, std::size_t position, std::string_view word)
{
    // Near the end the substring is shorter than `word`, so the comparison simply fails.
    return text.substr(position, word.size()) == word;
}

std::vector<Provider> scanProviders(std::string_view reply)
{
    const std::string decoded = firstCharacters(decodeUnicodeEscapes(reply), DecodedChars);
    const std::string_view text = decoded;
    std::vector<Provider> providers;
    const std::size_t end = std::min(text.size(), ScanPositions);
    // The scan stops at the first ']', taken as the end of the list, or once MaxProviders are
    // found.
    for (std::size_t p = 0; p < end && providers.size() < MaxProviders; ++p) {
        if (text[p] == ']')
            break;
        // An object whose first key is id: {"id":VALUE,...}
        if (text[p] != '{' || p + 3 >= text.size() || text[p + 2] != 'i' || text[p + 3] != 'd')
            continue;
        // p + 6 skips `{"id":`. For {"id":3,"name":"A"} the entry is `3,"name":"A"` and the id is
        // "3". A quoted id such as `"3"` keeps its quotes, as on the JSON path.
        const std::string_view entry = runUntil(text, p + 6, '}', ScanValueChars);
        const std::string_view id = entry.substr(0, entry.find(','));
        const std::size_t n = entry.find("name");
        if (n == std::string_view::npos)
            continue;
        // name":"VALUE"
        const std::string_view name = runUntil(entry, n + 7, '"', ScanValueChars);
        providers.push_back({std::string(id), firstCharacters(name, MaxProviderNameChars)});
    }
    return providers;
}

// A serial number or key: at most MaxProvisioningChars characters are kept; `cut` says
// whether the value had more.
void keepValue(std::string_view value, std::optional<std::string>& kept, bool& cut)
{
    kept = firstCharacters(value, MaxProvisioningChars);
    // The byte sizes differ only when firstCharacters dropped characters.
    cut = kept->size() < value.size();
}

CreationReply scanCreationReply(std::string_view text)
{
    CreationReply reply;
    const std::size_t end = std::min(text.size(), ScanPositions);
    for (std::size_t p = 0; p < end; ++p) {
        if (text[p] == '}')
            break;
        // p + 8 skips `status":`, and only one character is taken. A status that is not "0" ends
        // the scan, so any _sn or _key after it is not read.
        if (readsAt(text, p, "status")) {
            // status":D
            reply.status = p + 8 < text.size() ? std::string(1, text[p + 8]) : std::string();
            if (!reply.statusOk())
                break;
        } else if (readsAt(text, p, "_sn")) {
            // _sn":"VALUE"
            keepValue(runUntil(text, p + 6, '"', ScanValueChars), reply.serialNumber, reply.serialNumberCut);
        } else if (readsAt(text, p, "_key")) {
            // _key":"VALUE"
            keepValue(runUntil(text, p + 7, '"', ScanValueChars), reply.deviceKey, reply.deviceKeyCut);
        }
    }
    return reply;
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    // Encodes in one to four bytes by range. For example, 0x4E2D gives E4 B8 AD.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code unit of "\uXXXX" at `p`, or nothing.
std::optional<std::uint32_t> escapeAt(std::string_view text, std::size_t p)
{
    if (p + 6 > text.size() || text[p] != '\\' || text[p + 1] != 'u')
        return std::nullopt;
    std::uint32_t code = 0;
    for (std::size_t i = p + 2; i < p + 6; ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return std::nullopt;
        code = code << 4 | digit;
    }
    return code;
}

} // namespace

std::string firstCharacters(std::string_view text, std::size_t maxChars)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) are not counted. At the lead byte of character maxChars+1
        // the prefix before it is returned. For example, "aé" with maxChars 1 gives "a", and
        // maxChars 0 gives an empty string.
        if ((byte & 0xC0) != 0x80 && chars++ == maxChars)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::string decodeUnicodeEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        const auto unit = escapeAt(text, p);
        // A NUL escape, a lone low surrogate or a non-escape is copied one byte at a time, so an
        // unusable escape comes out unchanged.
        if (!unit || *unit == 0 || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
            out += text[p++];
            continue;
        }
        if (*unit >= 0xD800 && *unit <= 0xDBFF) {
            // A high surrogate counts only when a low-surrogate escape follows directly.
            const auto low = escapeAt(text, p + 6);
            if (!low || *low < 0xDC00 || *low > 0xDFFF) {
                out += text[p++];
                continue;
            }
            appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
            p += 12;
            continue;
        }
        appendUtf8(out, *unit);
        p += 6;
    }
    return out;
}

std::vector<Provider> readProviders(std::string_view reply)
{
    const auto json = parseJson(reply);
    if (!json)
        return scanProviders(reply);
    std::vector<Provider> providers;
    const Json* array = firstArray(*json);
    // Valid JSON with no array gives no providers; the scanner is not tried.
    if (!array)
        return providers;
    for (const Json& item : *array) {
        if (providers.size() == MaxProviders)
            break;
        if (!item.is_object())
            continue;
        const auto id = item.find("id");
        const auto name = item.find("name");
        // The id must be a number, string or boolean. The name goes through scalarText, so
        // objects, arrays and null are skipped. The cap counts only kept providers.
        if (id == item.end() || name == item.end() || !id->is_primitive() || id->is_null())
            continue;
        const auto nameText = scalarText(*name);
        if (!nameText)
            continue;
        // A string id keeps its quotes: it goes back to the service as it stood.
        providers.push_back({id->dump(), firstCharacters(*nameText, MaxProviderNameChars)});
    }
    return providers;
}

CreationReply readCreationReply(std::string_view text)
{
    const auto json = parseJson(text);
    if (!json)
        return scanCreationReply(text);
    CreationReply reply;
    // Members at every depth are seen, so a later key ending in _sn or _key replaces an earlier
    // one. Once a non-"0" status is stored, it stays.
    forEachMember(*json, [&reply](const std::string& key, const Json& value) {
        const auto valueText = scalarText(value);
        // Object, array and null values are ignored for every key.
        if (!valueText)
            return;
        if (key == "status") {
            // A status other than 0 decides, wherever it comes.
            if (reply.statusOk())
                reply.status = *valueText;
        } else if (endsWith(key, "_sn")) {
            keepValue(*valueText, reply.serialNumber, reply.serialNumberCut);
        } else if (endsWith(key, "_key")) {
            keepValue(*valueText, reply.deviceKey, reply.deviceKeyCut);
        }
    });
    return reply;
}

std::string provisioningText(const std::string& serialNumber, const std::string& deviceKey)
{
    // For example, ("A1", "K") gives "sn:A1\r\nkey:K".
    return "sn:" + serialNumber + "\r\nkey:" + deviceKey;
}

} // namespace kvtt
