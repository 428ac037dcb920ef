#pragma once

namespace kvtt {

// Makes the application's font one that draws Chinese as well as Latin text, where the
// platform does not find one by itself: on Windows the first of Microsoft YaHei UI, Microsoft
// YaHei, Microsoft JhengHei and the other common Chinese UI fonts that the system has, at 9
// points, which also stands in for the Chinese fonts the windows name (SimSun for the pack's
// values) where the system lacks them; on Linux fontconfig already falls back to a Chinese font
// (QtUiFontPosix.cpp, QtUiFontWin32.cpp). Call after the QApplication is made. Returns the family chosen, or an
// empty text when the default stays.
const char* chooseUiFont();

} // namespace kvtt
