#pragma once
#include "common/Tri.h"
#include "common/Version.h"

#include <array>
#include <cerrno>

// Labels and messages of the main window.
namespace kvtt::AppText {

inline constexpr const char* WindowTitle = ProgramTitle;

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

// The tab strip's name for assistive technology.
inline constexpr Tri PagesName{"功能页面", "功能頁面", "Pages"};

inline constexpr Tri NotConnected{"未连接!", "未連接!", "Not connected!"};

inline constexpr Tri NoValidComPort{"无有效COM口,请检查串口设置", "無有效COM口，請檢查串口設定",
                                    "There is no valid COM port. Please check the serial port settings"};

// A data-log row that could not be written: logging stops with this message, the file and the
// cause beneath it (caption "Error", error icon).
inline constexpr Tri LogWriteFailed{"无法写入数据记录文件，数据记录已停止。", "無法寫入數據記錄文件，數據記錄已停止。",
                                    "Cannot write the data log file; logging has stopped."};
// Causes by error number; any other cause is the system's own (English) text. (Windows knows
// no disk quotas by error number.)
struct ErrorCause {
    int error;
    Tri text;
};
inline constexpr ErrorCause LogWriteCauses[] = {
    {ENOSPC, {"磁盘已满", "磁盤已滿", "The disk is full"}},
#ifdef EDQUOT
    {EDQUOT, {"磁盘配额已用完", "磁盤配額已用完", "The disk quota is used up"}},
#endif
    {EFBIG, {"文件超过允许的大小", "文件超過允許的大小", "The file is larger than allowed"}},
    {EACCES, {"没有写入权限", "沒有寫入權限", "No permission to write"}},
    {EPERM, {"没有写入权限", "沒有寫入權限", "No permission to write"}},
    {EROFS, {"磁盘为只读", "磁盤為只讀", "The disk is read-only"}},
    {EIO, {"输入/输出错误", "輸入/輸出錯誤", "Input/output error"}},
    {ENOENT, {"文件或其文件夹已不存在", "文件或其文件夾已不存在", "The file or its folder no longer exists"}},
    {EEXIST, // DataLog::ReplacedError
     {"另一个文件已占用此文件名（未改动它）", "另一個文件已佔用此文件名（未改動它）",
      "Another file has taken its name (it is left as it is)"}},
};
// The log's file was deleted or moved while logging: the rows go on in a new file of the same
// name (caption "Prompt", information icon). %1 the file.
inline constexpr Tri LogRestarted{"数据记录文件已被删除或移走，记录在同名的新文件中继续：\n%1",
                                  "數據記錄文件已被刪除或移走，記錄在同名的新文件中繼續：\n%1",
                                  "The data log file was deleted or moved; logging goes on in a new file of that "
                                  "name:\n%1"};
// The settings file cannot be used (a folder, a named pipe, a device, unreadable): at start the
// defaults apply, and a save leaves it as it is (caption "Error", error icon; the file and the
// cause follow).
inline constexpr Tri SettingsUnusable{"无法使用设置文件，使用默认设置：", "無法使用設置文件，使用默認設置：",
                                      "The settings file cannot be used; the default settings apply:"};
inline constexpr Tri SettingsNotSaved{"设置未能保存：", "設置未能保存：", "The settings could not be saved:"};
// The "Save Data" box's tooltip while logging: the file the rows go to and its data rows.
inline constexpr Tri LogFileTip{"记录文件: %1\n本文件已记录行数: %2", "記錄文件：%1\n本文件已記錄行數：%2",
                                "Log file: %1\nRows written to this file: %2"};

// Default extension of the data log's save dialog.
inline constexpr const char* DataLogSuffix = "xls";

} // namespace kvtt::AppText
