/*
 * Fills %1 to %9 in one left-to-right pass over the pattern, so inserted values are never scanned
 * again.
 */
#include "common/Tri.h"

namespace kvtt {

std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only one digit is read: with two values, "%12" gives the first value then "2".
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
            static_cast<std::size_t>(pattern[i + 1] - '1') < values.size()) {
            out += *(values.begin() + (pattern[i + 1] - '1'));
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace kvtt
