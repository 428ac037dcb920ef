/*
 * Parses a decimal entry within an upper bound and builds the message shown for one that fails.
 */
#include "factory/EntryNumber.h"

#include "factory/FactoryTexts.h"

namespace kvtt {

bool parseEntryNumber(std::string_view text, std::uint32_t max, std::uint32_t& value)
{
    // Only spaces and tabs are trimmed.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps v at or below max × 10 + 9, so it cannot overflow. Signs
        // and other characters are refused, and `value` is left unchanged on failure.
        if (v > max)
            return false;
    }
    value = static_cast<std::uint32_t>(v);
    return true;
}

std::string entryNumberMessage(const Tri& fieldName, std::uint32_t max, Language language)
{
    std::string message = FactoryText::NotANumber.text(language);
    // Only the first %1 (the field name) and the first %2 (the bound) are replaced.
    if (auto p = message.find("%1"); p != std::string::npos)
        message.replace(p, 2, fieldName.text(language));
    if (auto p = message.find("%2"); p != std::string::npos)
        message.replace(p, 2, std::to_string(max));
    return message;
}

} // namespace kvtt
