/*
 * Fixed user texts of the trend tab and the log commands, each a constexpr Tri that holds one
 * message in simplified Chinese, traditional Chinese and English and is read with text(language).
 * Numbered placeholders %1, %2 and %3 are filled by fillText, which substitutes by number, so a
 * translation may put them in any order. Views and Windows are indexed by the TrendView and
 * TrendWindows order, so a new view or window needs an entry at the same position here and a
 * larger array.
 */
#pragma once
#include "common/Tri.h"

#include <array>
#include <initializer_list>
#include <string>

// Labels and messages of the trend views (the trend tab and the log commands).
namespace kvtt::TrendText {

// Views below has four entries, one for each of the TrendViewCount views.
inline constexpr Tri ViewLabel{"曲线:", "曲線：", "Curves:"};
// The views, in TrendView order.
inline constexpr std::array<Tri, 4> Views{{
    {"总电压和电流", "總電壓和電流", "Pack voltage and current"},
    {"单体最高、最低、平均电压和压差", "單體最高、最低、平均電壓和壓差", "Highest, lowest, average cell and spread"},
    {"各单体电压", "各單體電壓", "Each cell"},
    {"温度和SOC", "溫度和SOC", "Temperatures and SOC"},
}};

// The four Windows texts match TrendWindows {300, 1800, 7200, 0} position by position: 300 s is "5
// min", 1800 s is "30 min", 7200 s is "2 h", and 0, which shows everything, is "All".
inline constexpr Tri WindowLabel{"时间范围:", "時間範圍：", "Window:"};
// The time windows, in TrendWindows order.
inline constexpr std::array<Tri, 4> Windows{{
    {"5 分钟", "5 分鐘", "5 min"},
    {"30 分钟", "30 分鐘", "30 min"},
    {"2 小时", "2 小時", "2 h"},
    {"全部", "全部", "All"},
}};

inline constexpr Tri Pause{"暂停", "暫停", "Pause"};
inline constexpr Tri Clear{"清除", "清除", "Clear"};
// Asked before Clear throws the live curves away; %1 the readings.
inline constexpr Tri ClearQuestion{"要清除全部实时曲线（%1 条数据）吗？清除后无法恢复。",
                                   "要清除全部實時曲線（%1 條數據）嗎？清除後無法恢復。",
                                   "Clear the live curves (%1 readings)? They cannot be brought back."};
inline constexpr Tri OpenLog{"打开记录…", "打開記錄…", "Open log…"};
inline constexpr Tri Live{"实时曲线", "實時曲線", "Live"};
inline constexpr Tri ExportPng{"导出PNG", "導出PNG", "Export PNG"};
inline constexpr Tri ExportCsv{"导出CSV", "導出CSV", "Export CSV"};
inline constexpr Tri OpenLogTitle{"打开数据记录", "打開數據記錄", "Open a data log"};

// What the page shows: %1 readings; %1 file name, %2 files, %3 rows.
inline constexpr Tri LiveSource{"实时数据: %1 条", "實時數據：%1 條", "Live: %1 readings"};
inline constexpr Tri LiveSourceEmpty{"实时数据: 尚无数据, 请按“开始”", "實時數據：尚無數據，請按「開始」",
                                     "Live: no readings yet; press Start"};
// %1 is the file name, %2 the number of files and %3 the number of rows, and every language uses
// the same three arguments.
inline constexpr Tri LogSource{"记录文件: %1 (%2 个文件, %3 行)", "記錄文件：%1（%2 個文件，%3 行）",
                               "Log: %1 (files: %2, rows: %3)"};

// Series names; %1 is the sensor or cell number.
inline constexpr Tri PackVoltage{"总电压", "總電壓", "Pack voltage"};
inline constexpr Tri Current{"电流", "電流", "Current"};
inline constexpr Tri HighestCell{"最高单体", "最高單體", "Highest cell"};
inline constexpr Tri LowestCell{"最低单体", "最低單體", "Lowest cell"};
inline constexpr Tri AverageCell{"平均单体", "平均單體", "Average cell"};
inline constexpr Tri Spread{"压差", "壓差", "Spread"};
inline constexpr Tri StateOfCharge{"SOC", "SOC", "SOC"};
// Temperature and Cell take a number counted from 1: channelLabel passes channel -
// FirstTemperature + 1, so the first temperature channel reads "Temp 1".
inline constexpr Tri Temperature{"温度%1", "溫度%1", "Temp %1"};
inline constexpr Tri Cell{"单体%1", "單體%1", "Cell %1"};

// Axis titles.
inline constexpr Tri VoltageAxis{"电压 (V)", "電壓 (V)", "Voltage (V)"};
inline constexpr Tri CurrentAxis{"电流 (A)", "電流 (A)", "Current (A)"};
inline constexpr Tri SpreadAxis{"压差 (mV)", "壓差 (mV)", "Spread (mV)"};
inline constexpr Tri TemperatureAxis{"温度 (°C)", "溫度 (°C)", "Temp (°C)"};
inline constexpr Tri PercentAxis{"SOC (%)", "SOC (%)", "SOC (%)"};
inline constexpr Tri Time{"时间", "時間", "Time"};

// Messages. %1 file, %2 line, %3 what was wrong.
inline constexpr Tri CannotOpen{"无法打开文件 %1", "無法打開文件 %1", "Cannot open the file %1"};
inline constexpr Tri NoData{"文件 %1 中没有数据记录", "文件 %1 中沒有數據記錄", "%1 holds no readings"};
// %3 is one of the reasons below, already in the same language; the English text puts %2 before
// %1, which works because the placeholders are numbered.
inline constexpr Tri BadLine{"文件 %1 第 %2 行无法读取: %3", "文件 %1 第 %2 行無法讀取：%3",
                             "Line %2 of %1 cannot be read: %3"};
inline constexpr Tri NotAHeader{"不是本工具数据记录的表头", "不是本工具數據記錄的表頭",
                                "it is not the header of a data log of this tool"};
inline constexpr Tri CutShort{"该行不完整", "該行不完整", "the row is cut short"};
// %1 is the count found and %2 the header's count, for example "it has 12 fields where its header
// has 14".
inline constexpr Tri FieldCount{"有 %1 个字段, 表头为 %2 个", "有 %1 個字段，表頭為 %2 個",
                                "it has %1 fields where its header has %2"};
// %1 is report.column, the name of the column whose value failed.
inline constexpr Tri BadValue{"“%1”列的值无法识别", "「%1」列的值無法識別", "the value in the column \"%1\" cannot be read"};
inline constexpr Tri LineTooLong{"该行过长，不是数据记录的行", "該行過長，不是數據記錄的行",
                                 "the line is far longer than any line of a data log"};
// %2 is MaxDataLogBytes >> 20, the limit in whole mebibytes rounded down.
inline constexpr Tri LogTooLarge{"记录 %1 太大，无法读取（其文件合计超过 %2 MB）", "記錄 %1 太大，無法讀取（其文件合計超過 %2 MB）",
                                 "The log %1 is too large to be read (its files hold more than %2 MB)"};
inline constexpr Tri NothingToExport{"没有可导出的数据", "沒有可導出的數據", "There is nothing to export"};
inline constexpr Tri CannotWrite{"无法写入文件 %1", "無法寫入文件 %1", "Cannot write the file %1"};

} // namespace kvtt::TrendText
