/*
 * Holds the fixed texts of the firmware upgrade dialog, each a Tri of three constant strings:
 * message box captions, the refusals of the download button's checks, the download's outcomes, and
 * the question asked when the dialog is closed during a download. Where the three entries differ,
 * they run Simplified Chinese, Traditional Chinese, English. The four Flash texts are not whole
 * sentences. Each one goes in place of %1 in DownloadCloseQuestion, which is why the English ones
 * begin in lower case and end with the full stop of that question's first sentence.
 */
#pragma once
#include "common/Tri.h"

namespace kvtt::UpgradeText {

// Captions.
inline constexpr Tri CaptionError{"Error", "Error", "Error"};
// Unlike CaptionError, whose three entries are all the same English word, this caption has Chinese
// entries and an upper-case English one, so which of the two a message box uses changes what
// Chinese readers see.
inline constexpr Tri CaptionErrorUpper{"错误", "錯誤", "ERROR"};
inline constexpr Tri CaptionOk{"OK", "OK", "OK"};

// The download button's checks.
inline constexpr Tri EmptyPath{"文件路径为空，请选择HEX文件!", "文件路徑為空，請選擇HEX文件！",
                               "The file path is empty. Please select the HEX file!"};
inline constexpr Tri ChipNotSupported{"目前暂时不支持此IC!", "目前暫時不支持此IC!",
                                      "This IC is not supported for the time being!"};
inline constexpr Tri ErrorOpeningFile{"打开文件错误!", "打開文件錯誤！", "Error opening file!"};
inline constexpr Tri ErrorReadFile{"读取文件错误!", "讀取文件錯誤！", "Error read file!"};
inline constexpr Tri WrongModel{"文件与选中型号不对应!", "文件與選中型號不對應！",
                                "The file does not correspond to the selected model!"};
inline constexpr Tri TooManyBlocks{"文件与芯片不符合，请选择正确文件或者芯片",
                                   "文件與芯片不符合，請選擇正確文件或者芯片",
                                   "The file does not match the chip. Please select the correct file or chip"};
// A file whose end record comes before any data: nothing to flash.
inline constexpr Tri NoFirmwareData{"文件中没有固件数据!", "文件中沒有固件數據！", "The file holds no firmware data!"};

// The download's outcome.
inline constexpr Tri UpgradeSuccess{"升级成功!", "升級成功！", "Upgrade success!"};
// This is the outcome when the port could not be opened at all. PortOccupied covers a different
// case: the link stays busy through the wait before the download.
inline constexpr Tri FailedToOpenDevice{"打开设备失败!", "打開設備失敗！", "Failed to open device!"};
inline constexpr Tri UpgradeFailed{"升级失败，请重试!", "升級失敗，請重試！", "The upgrade failed. Please try again!"};
inline constexpr Tri IcTypeNotSupported{"目前不支持该IC类型，请确认!", "目前不支持該IC類型，請確認！",
                                        "The IC type is not supported at this time, please confirm!"};

// The link stayed busy while the upgrade waited for it.
inline constexpr Tri PortOccupied{"通讯端口被占用，请稍后重试.", "通訊端口被佔用，請稍後重試。",
                                  "The communication port is occupied. Please try again later."};

// What stopping a download now would leave the board in (after "if it stops now, ").
inline constexpr Tri FlashNotStarted{"尚未要求板子重启：板子仍在运行原有程序。", "尚未要求板子重啟：板子仍在運行原有程序。",
                                     "the board has not been asked to restart: it still runs its application."};
// This is the second of the four stage texts, which follow the board's order: not started,
// entering the boot loader, writing blocks, finishing. Keep the entries of each stage saying the
// same thing, since only one language is shown.
inline constexpr Tri FlashEntering{
    "已要求板子重启进入引导程序：板子可能停留在引导程序中，没有可运行的程序，直到重新升级。",
    "已要求板子重啟進入引導程序：板子可能停留在引導程序中，沒有可運行的程序，直到重新升級。",
    "the board has been asked to restart into its boot loader: it may stay there, without an application, until it "
    "is flashed again."};
// %1 and %2 are placeholders still to be filled: going by the English wording, the blocks written
// and the blocks in all. The whole text then takes the place of %1 in DownloadCloseQuestion.
inline constexpr Tri FlashBlocks{
    "板子处于引导程序中，已写入%1/%2个数据块：没有完整的程序，板子将停留在引导程序中，直到重新升级。",
    "板子處於引導程序中，已寫入%1/%2個數據塊：沒有完整的程序，板子將停留在引導程序中，直到重新升級。",
    "the board is in its boot loader with %1 of %2 blocks written: without a complete application it stays in its "
    "boot loader until it is flashed again."};
// This is the last stage, so it carries no count: every block has already been written.
inline constexpr Tri FlashFinishing{"所有数据块已写入，正在通知板子启动新程序：板子可能停留在引导程序中。",
                                    "所有數據塊已寫入，正在通知板子啟動新程序：板子可能停留在引導程序中。",
                                    "every block is written and the board is being told to start its new application: "
                                    "it may stay in its boot loader."};
// Asked when the upgrade dialog is closed while the download runs; %1 one of the texts above.
inline constexpr Tri DownloadCloseQuestion{"正在升级固件。如果现在停止：%1\n\n要停止升级并关闭吗？",
                                           "正在升級固件。如果現在停止：%1\n\n要停止升級並關閉嗎？",
                                           "The firmware is being downloaded. If the download stops now, %1\n\nStop "
                                           "the download and close?"};

} // namespace kvtt::UpgradeText
