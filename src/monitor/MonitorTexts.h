#pragma once
#include "common/Tri.h"

#include <array>

// Labels and status texts of live monitoring and the pack information page.
namespace kvtt::MonitorText {

// Status line (left part) for the monitor state.
inline constexpr Tri OpenCommportError{"打开通讯口错误", "打開通訊口錯誤", "Open Commport error"};
inline constexpr Tri ReadingDevice{"正在读取设备....", "正在讀取設備....", "Reading device...."};
inline constexpr Tri ReadDeviceOk{"读取设备成功....", "讀取設備成功....", "Read device successful...."};
inline constexpr Tri ScanStop{"扫描停止!", "掃描停止!", "Scan stop!"};
// After a cycle that read nothing, or not everything; %1 lists the requests and why.
inline constexpr Tri ReadFailed{"读取设备失败: %1", "讀取設備失敗：%1", "Read device failed: %1"};
inline constexpr Tri ReadPartly{"部分读取成功.... 未读取: %1", "部分讀取成功.... 未讀取：%1",
                                "Read device partly.... not read: %1"};

// The three requests of a cycle, as the user is told about them.
inline constexpr std::array<Tri, 3> PartNames{{
    {"基本信息(0x03)", "基本信息（0x03）", "basic information (0x03)"},
    {"单体电压(0x04)", "單體電壓（0x04）", "cell voltages (0x04)"},
    {"硬件版本(0x05)", "硬件版本（0x05）", "hardware version (0x05)"},
}};
// A value the last cycle did not read: greyed, with this tooltip. %1 the request and why,
// %2 the time it was last read, %3 its age in seconds.
inline constexpr Tri StaleTip{"本周期未读取(%1)。显示的是 %2 读取的值(%3 秒前)。",
                              "本週期未讀取（%1）。顯示的是 %2 讀取的值（%3 秒前）。",
                              "Not read in this cycle (%1). Shown is the value read at %2 (%3 s ago)."};
inline constexpr Tri CellNotDelivered{"本周期的应答未包含此单体的电压,显示的是旧值。", "本週期的應答未包含此單體的電壓，顯示的是舊值。",
                                      "This cycle's reply did not hold this cell's voltage; the value shown is older."};
inline constexpr Tri NeverReadTip{"尚未读取(%1)。", "尚未讀取（%1）。", "Not read yet (%1)."};

// Value fields of the pack information page, in page order.
enum Field {
    TotalVoltageField,
    CurrentField,
    AverageCellField,
    MaxCellField,
    MinCellField,
    DiffVoltageField,
    CycleCountField,
    NominalCapacityField,
    RemainingCapacityField,
    SoftwareVersionField,
    ProductionDateField,
    HardwareInfoField,
    FieldCount
};

struct FieldText {
    Tri label;
    const char* unit;
    const char* initial;
    // The caption before the first language switch, when it differs from the Simplified label.
    const char* firstCaption;
};

inline constexpr std::array<FieldText, FieldCount> Fields{{
    {{"总电压:", "總電壓:", "Voltage:"}, "V", "0.0", nullptr},
    {{"电流:", "電流:", "Current:"}, "A", "0.0", "  电流:"},
    {{"平均电压:", "平均電壓:", "Avg Cell:"}, "V", "0.0", nullptr},
    {{"最高电压:", "最高電壓:", "Max Cell:"}, "V", "0.0", nullptr},
    {{"最低电压:", "最低電壓:", "Min Cell:"}, "V", "0.0", nullptr},
    {{"压差:", "壓差:", "Diff Voltage:"}, "mV", "0", nullptr},
    {{"循环次数:", "循環次數:", "CycleCount:"}, "", "0", nullptr},
    {{"标称容量:", "標稱容量:", "FCC:"}, "mAH", "0", nullptr},
    {{"剩余容量:", "剩餘容量:", "RemainCap:"}, "mAH", "0", nullptr},
    {{"软件版本:", "軟件版本:", "Version:"}, "Hex", "", nullptr},
    {{"出厂日期:", "出廠日期:", "Date:"}, "", "2016-01-01", nullptr},
    {{"硬件信息:", "硬件信息:", "HardwareInfo:"}, "", "", "硬件版本:"},
}};

inline constexpr Tri ChargeFet{"充电开关:", "充電開關:", "CHG_FET:"};
inline constexpr Tri DischargeFet{"放电开关:", "放電開關:", "DSG_FET:"};

// What assistive technology reads: the names of the gauge and the cell table, and the states
// of the switch pictures and the protection lamps.
inline constexpr Tri GaugeName{"剩余电量", "剩餘電量", "State of charge"};
inline constexpr Tri CellTableName{"单体信息", "單體信息", "Cells"};
inline constexpr Tri FetOn{"开", "開", "on"};
inline constexpr Tri FetOff{"关", "關", "off"};
inline constexpr Tri LampOn{"亮", "亮", "on"};
inline constexpr Tri LampOff{"灭", "滅", "off"};

// Cell table columns: number, voltage, balance, temperature.
inline constexpr std::array<Tri, 4> Columns{{
    {"序号", "序號", "NO."},
    {"单体电压(V)", "單體電壓(V)", "Voltage)"},
    {"均衡功能", "均衡功能", "Balance"},
    {"温度(`C)", "溫度(`C)", "Temp(C)"},
}};
inline constexpr std::array<int, 4> ColumnWidths{40, 120, 120, 110};
inline constexpr const char* BalanceOn = "ON";

// Protection lamps, one per protection flag bit 0..14.
struct LampText {
    Tri label;
    const char* firstCaption; // before the first language switch, when different
};
inline constexpr std::array<LampText, 15> Lamps{{
    {{"单体过压保护:", "單體過壓保護:", "CELL OVP:"}, nullptr},
    {{"单体欠压保护:", "單體欠壓保護:", "CELL UVP:"}, nullptr},
    {{"整组过压保护:", "整組過壓保護:", "PACK OVP:"}, "Pack过压保护:"},
    {{"整组欠压保护:", "整組欠壓保護:", "PACK UVP:"}, "Pack欠压保护:"},
    {{"充电高温保护:", "充電高溫保護:", "CHG OTP:"}, nullptr},
    {{"充电低温保护:", "充電低溫保護:", "CHG UTP:"}, nullptr},
    {{"放电高温保护:", "放電高溫保護:", "DSG OTP:"}, nullptr},
    {{"放电低温保护:", "放電低溫保護:", "DSG UVP:"}, nullptr},
    {{"充电过流保护:", "充電過流保護:", "CHG OCP:"}, nullptr},
    {{"放电过流保护:", "放電過流保護:", "DSG OCP:"}, nullptr},
    {{"短路保护:", "短路保護:", "SHORT Circuit:"}, nullptr},
    {{"检测芯片错误:", "檢測芯片錯誤:", "AFE ERROR:"}, nullptr},
    {{"保护板锁定:", "保護板鎖定:", "SOFT LOCK:"}, nullptr},
    {{"充电时间过长:", "充電時間過長:", "CHGOVERTIME:"}, "充电超时锁定:"},
    {{"放电超时保护:", "放電超時保護:", "DSGOVERTIME:"}, "放电定时锁定:"},
}};

} // namespace kvtt::MonitorText
