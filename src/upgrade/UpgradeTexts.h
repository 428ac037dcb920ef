#pragma once
#include "common/Tri.h"

namespace kvtt::UpgradeText {

// Captions.
inline constexpr Tri CaptionError{"Error", "Error", "Error"};
inline constexpr Tri CaptionErrorUpper{"错误", "錯誤", "ERROR"};
inline constexpr Tri CaptionOk{"OK", "OK", "OK"};

// The download button's checks.
inline constexpr Tri EmptyPath{"文件路径为空，请选择HEX文件!", "文件路徑為空，請選擇HEX文件!",
                               "The file path is empty. Please select the HEX file!"};
inline constexpr Tri ChipNotSupported{"目前暂时不支持此IC!", "目前暫時不支持此IC!",
                                      "This IC is not supported for the time being!"};
inline constexpr Tri ErrorOpeningFile{"打开文件错误!", "打開文件錯誤!", "Error opening file!"};
inline constexpr Tri ErrorReadFile{"读取文件错误!", "讀取文件錯誤!", "Error read file!"};
inline constexpr Tri WrongModel{"文件与选中型号不对应!", "文件與選中型號不對應!",
                                "The file does not correspond to the selected model!"};
inline constexpr Tri TooManyBlocks{"文件与芯片不符合，请选择正确文件或者芯片",
                                   "文件與芯片不符合，請選擇正確文件或者芯片",
                                   "The file does not match the chip. Please select the correct file or chip"};
// A file whose end record comes before any data: nothing to flash.
inline constexpr Tri NoFirmwareData{"文件中没有固件数据!", "文件中沒有固件數據!", "The file holds no firmware data!"};

// The download's outcome.
inline constexpr Tri UpgradeSuccess{"升级成功!", "升級成功!", "Upgrade success!"};
inline constexpr Tri FailedToOpenDevice{"打开设备失败!", "打開設備失敗!", "Failed to open device!"};
inline constexpr Tri UpgradeFailed{"升级失败，请重试!", "升級失敗，請重試!", "The upgrade failed. Please try again!"};
inline constexpr Tri IcTypeNotSupported{"目前不支持该IC类型，请确认!", "目前不支持該IC類型，請確認!",
                                        "The IC type is not supported at this time, please confirm!"};

// The link stayed busy while the upgrade waited for it.
inline constexpr Tri PortOccupied{"通讯端口被占用，请稍后重试.", "通訊端口被佔用，請稍後重試.",
                                  "The communication port is occupied. Please try again later."};

} // namespace kvtt::UpgradeText
