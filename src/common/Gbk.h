#pragma once
#include <string>
#include <string_view>

namespace kvtt::Gbk {

// Board texts, parameter files and data logs carry GBK bytes. Convert only at the
// screen's edge. Bytes that cannot be converted become '?'.
std::string toUtf8(std::string_view gbk);
std::string fromUtf8(std::string_view utf8);
// The GBK bytes of `utf8` when every character of it has one (false, with `gbk` untouched,
// for malformed UTF-8 or a character GBK lacks): for texts that must reach the board as typed.
bool fromUtf8Exact(std::string_view utf8, std::string& gbk);

} // namespace kvtt::Gbk
