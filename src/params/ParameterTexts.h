#pragma once
#include "common/Tri.h"
#include "params/ParameterSet.h"

#include <string_view>

namespace kvtt {

// A field's label on the page (with its row where the page label alone is ambiguous, such as
// "Release" or "Delay") and its unit.
struct FieldLabel {
    const char* key;
    Tri label;
    const char* unit;
};

// Labels of the 56 numeric fields (by key), the three texts and the list parts of the packed
// registers. Nothing when the key is unknown.
const FieldLabel* fieldLabel(std::string_view key);

namespace ParameterLabels {
inline constexpr Tri ShortCircuit{"短路保护值", "短路保護值", "Short-circuit"};
inline constexpr Tri ShortCircuitDelay{"短路延时", "短路延時", "SCtDelay"};
inline constexpr Tri OverCurrent2{"放电过流2值", "放電過流2值", "DSGOCP2"};
inline constexpr Tri OverCurrent2Delay{"过流2延时", "過流2延時", "OCP2Delay"};
inline constexpr Tri OverVoltageDelay{"过压延时", "過壓延時", "OVPdelay"};
inline constexpr Tri UnderVoltageDelay{"欠压延时", "欠壓延時", "UVP delay"};
inline constexpr const char* Doubling = "过流及短路保护值翻倍"; // the same in every language
// Captions of the `BatteryConfig` check boxes, bits 0 to 8 (the same in every language).
inline constexpr const char* FunctionBoxes[9] = {"开关功能", "负载检测", "均衡功能", "充电均衡", "LED_EN",
                                                 "LED_NUM", "RTC", "NO_LIMIT", "CHG_EN"};
// The protection counters of register 0xAA, in order.
inline constexpr Tri Counters[ProtectionCountCount] = {
    {"短路次数", "短路次數", "SC Count"}, {"充电过流", "充電過流", "CHGOCP"},
    {"放电过流", "放電過流", "DSGOCP"},   {"单体过压", "單體過壓", "CellOVP"},
    {"单体欠压", "單體欠壓", "CellUVP"},  {"充电高温", "充電高溫", "CHGOTP"},
    {"充电低温", "充電低溫", "CHGUTP"},   {"放电高温", "放電高溫", "DSGOTP"},
    {"放电低温", "放電低溫", "DSGUTP"},   {"整体过压", "整體過壓", "PACKOVP"},
    {"整体欠压", "整體欠壓", "PACKUVP"}};
} // namespace ParameterLabels

namespace ParameterMessages {
// The read sequence failed.
inline constexpr Tri ReadError{"读取参数错误！请重试", "讀取參數錯誤！請重試", "Error reading parameter! Please Try Again"};
// The port could not be opened: the read's and the write's texts, each in every language.
inline constexpr const char* ReadOpenFailed = "打开串口失败，请重试！";
inline constexpr const char* WriteOpenFailed = "open port fail";
// Parameter files.
inline constexpr const char* SaveOpenFailed = "Open File Error"; // every language
inline constexpr Tri OpenFailed{"打开文件错误", "打開文件錯誤", "Opening file error"};
inline constexpr Tri WrongFileType{"文件类型不对，请重试!", "檔案類型不對，請重試!",
                                   "The file type is incorrect. Please try again!"};
} // namespace ParameterMessages

} // namespace kvtt
