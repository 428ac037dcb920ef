#pragma once
#include <string>
#include <string_view>

namespace kvtt::Gbk {

// Board texts, parameter files and data logs carry GBK bytes. Convert only at the
// screen's edge. Bytes that cannot be converted become '?'.
std::string toUtf8(std::string_view gbk);
std::string fromUtf8(std::string_view utf8);

} // namespace kvtt::Gbk
