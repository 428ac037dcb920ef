#pragma once
#include "common/Language.h"
#include "common/Tri.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvtt {

// The page's number fields take decimal digits only (blanks around them are ignored).
// True when `text` is a whole number from 0 to `max`.
bool parseEntryNumber(std::string_view text, std::uint32_t max, std::uint32_t& value);

// The refusal of a field's text, naming the field and its range (UTF-8).
std::string entryNumberMessage(const Tri& fieldName, std::uint32_t max, Language language);

} // namespace kvtt
