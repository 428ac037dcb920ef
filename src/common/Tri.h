#pragma once
#include "common/Language.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvtt {

// One text in the three interface languages, UTF-8.
struct Tri {
    const char* zhCN;
    const char* zhTW;
    const char* en;

    const char* text(Language language) const
    {
        switch (language) {
        case Language::SimplifiedChinese: return zhCN;
        case Language::TraditionalChinese: return zhTW;
        case Language::English: break;
        }
        return en;
    }
};

// `pattern` with %1, %2, ... replaced by `values` in order, in one pass: a value that itself
// holds "%2" is taken as it is. A marker without a value stays.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> values);

template <class... Values>
std::string fillText(const Tri& pattern, Language language, const Values&... values)
{
    return fillText(pattern.text(language), {std::string_view(values)...});
}

} // namespace kvtt
