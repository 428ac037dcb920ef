#pragma once
#include <cstdint>

namespace kvtt {

// Interface language: 0 Simplified Chinese, 1 Traditional Chinese, 2 English.
enum class Language : std::uint8_t { SimplifiedChinese = 0, TraditionalChinese = 1, English = 2 };

} // namespace kvtt
