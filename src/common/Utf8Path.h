#pragma once
#include <filesystem>
#include <string>

namespace kvtt {

// File names are UTF-8 in the program on every platform (on Windows the manifest makes UTF-8
// the code page of narrow texts). std::filesystem reads a narrow name in the C runtime's own
// code page on Windows, so names pass between the two through these.
inline std::filesystem::path pathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace kvtt
