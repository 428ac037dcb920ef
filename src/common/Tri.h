#pragma once
#include "common/Language.h"

#include <string>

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

} // namespace kvtt
