#pragma once
#include "common/Tri.h"

#include <array>

// Labels and messages of the main window.
namespace kvtt::AppText {

inline constexpr const char* WindowTitle = "KVTTools V1.A-20180514";

inline constexpr Tri CommPort{"通讯口设置", "通訊口設定", "CommPort"};
inline constexpr Tri Start{"开始", "開始", "Start"};
inline constexpr Tri Stop{"停止", "停止", "Stop"};
inline constexpr Tri Upgrade{"升级", "陞級", "Upgrade"};
inline constexpr Tri Help{"帮助", "幫助", "Help"};
inline constexpr Tri SaveData{"保存数据", "保存數據", "Save Data"};

// The language buttons carry their own language's name whatever the current language.
inline constexpr const char* SimplifiedChineseButton = "简体中文";
inline constexpr const char* TraditionalChineseButton = "中文繁體";
inline constexpr const char* EnglishButton = "English";

// Tab titles, in tab order: pack information, parameters, calibration, other functions, trend.
inline constexpr std::array<Tri, 5> Tabs{{
    {"电池信息", "電池資訊", "PackInfo"},
    {"参数设置", "參數設置", "Parameter"},
    {"校    准 ", "校    準 ", "Calibration "},
    {"其他功能", "其他功能", "Other functions"},
    {"趋势", "趨勢", "Trend"},
}};

inline constexpr Tri NotConnected{"未连接!", "未連接!", "Not connected!"};

inline constexpr Tri NoValidComPort{"无有效COM口,请检查串口设置", "無有效COM口，請檢查串口設定",
                                    "There is no valid COM port. Please check the serial port settings"};

// Default extension of the data log's save dialog.
inline constexpr const char* DataLogSuffix = "xls";

} // namespace kvtt::AppText
