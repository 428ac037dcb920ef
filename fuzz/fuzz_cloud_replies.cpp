// The provisioning service's reply readers: the provider list, the creation reply, the \u
// escapes and the character-safe cut.
//
// Input: [cut length][the reply...].
//
// Properties: never more providers than the limit, no name, serial number or key longer than
// its limit in characters, never a character cut in two; the cut is a prefix of the text and the
// whole text when it is short enough; a text without a backslash decodes to itself.
#include "FuzzSupport.h"

#include "factory/CloudReplies.h"

#include <string_view>

using namespace kvtt;

namespace {

// Characters of a text: every byte that does not continue a UTF-8 sequence starts one.
std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// True when a cut of `whole` at `part.size()` does not split a UTF-8 sequence.
bool cutOnBoundary(std::string_view whole, std::string_view part)
{
    return part.size() == whole.size() || (static_cast<unsigned char>(whole[part.size()]) & 0xC0) != 0x80;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t cut = data[0];
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<Provider> providers = readProviders(reply);
    FUZZ_CHECK(providers.size() <= MaxProviders);
    for (const Provider& p : providers)
        FUZZ_CHECK(characters(p.name) <= MaxProviderNameChars);

    const CreationReply creation = readCreationReply(reply);
    for (const auto* value : {&creation.serialNumber, &creation.deviceKey})
        FUZZ_CHECK(!*value || characters(**value) <= MaxProvisioningChars);

    const std::string first = firstCharacters(reply, cut);
    FUZZ_CHECK(reply.substr(0, first.size()) == first);
    FUZZ_CHECK(characters(first) <= cut);
    FUZZ_CHECK(cutOnBoundary(reply, first));
    FUZZ_CHECK(characters(reply) > cut || first == reply);

    const std::string decoded = decodeUnicodeEscapes(reply);
    FUZZ_CHECK(reply.find('\\') != std::string_view::npos || decoded == reply);
    return 0;
}
