#include "app/QtUiFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace kvtt {

const char* chooseUiFont()
{
    // Windows' own Chinese UI fonts first (Simplified, then Traditional), then the free ones
    // that other systems (and Wine, from its host) offer.
    static constexpr const char* Families[] = {
        "Microsoft YaHei UI", "Microsoft YaHei", "Microsoft JhengHei UI", "Microsoft JhengHei",
        "SimSun",             "PMingLiU",        "WenQuanYi Micro Hei",   "Noto Sans CJK SC",
        "Source Han Sans SC", "Droid Sans Fallback"};
    for (const char* family : Families) {
        // By the English name or its alias (a Chinese Windows lists 微软雅黑).
        if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
            QFont font(QString::fromUtf8(family));
            font.setPointSize(9);
            QApplication::setFont(font);
            // The Chinese fonts the windows ask for by name that this system lacks draw in the
            // chosen one (the system's own fallback may be a font that draws nothing).
            for (const char* wanted : {"SimSun", "宋体", "NSimSun", "Microsoft YaHei", "微软雅黑", "Noto Serif CJK SC",
                                       "Droid Sans Fallback"})
                if (!QFontDatabase::hasFamily(QString::fromUtf8(wanted)))
                    QFont::insertSubstitution(QString::fromUtf8(wanted), QString::fromUtf8(family));
            return family;
        }
    }
    return "";
}

} // namespace kvtt
