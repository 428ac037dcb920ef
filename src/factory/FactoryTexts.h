#pragma once
#include "common/Tri.h"

// Labels and messages of the factory functions: device commands, the register test panel, the
// clock and the passwords. A text that exists in one language only is the same in all three.
namespace kvtt::FactoryText {

// The page's link messages.
inline constexpr Tri OpenFailed{"打开串口失败,请重试!", "打开串口失败,请重试!", "打开串口失败,请重试!"};
// The busy message of every request but the device commands (those use the link request's own,
// in the current language).
inline constexpr Tri PortOccupiedChinese{"串口已经被占用, 请重试!", "串口已经被占用, 请重试!", "串口已经被占用, 请重试!"};
inline constexpr Tri SetupRefused{"与BMS通讯失败，无法进入设置模式!", "與BMS通訊失敗，無法進入設定模式!",
                                  "Failed to communicate with BMS, unable to enter setup mode!"};

// Device commands.
inline constexpr Tri EditCapacityOk{"编辑容量成功", "編輯容量成功", "Edit capacity successfully"};
inline constexpr Tri EditCapacityFailed{"编辑容量错误!", "編輯容量錯誤！", "Edit capacity error!"};
inline constexpr Tri MosControlOk{"控制MOS管成功", "控制MOS管成功", "Control the success of the MOSFET"};
inline constexpr Tri MosControlFailed{"控制MOS管失败，请重试", "控制MOS管失敗，請重試",
                                      "Failed to control the MOSFET. Please try again"};
inline constexpr Tri BalanceOpenOk{"打开均衡成功", "打開均衡成功", "Open balanced success"};
inline constexpr Tri BalanceOpenFailed{"打开均衡失败", "打開均衡失敗", "Open balance failure"};
inline constexpr Tri BalanceCloseOk{"关闭均衡成功", "關閉均衡成功", "Shutdown balance success"};
inline constexpr Tri BalanceCloseFailed{"关闭均衡失败", "關閉均衡失敗", "Shutdown balance failure"};
inline constexpr Tri ExitOk{"退出成功", "退出成功", "Exit success"};
inline constexpr Tri ExitFailed{"退出失败", "退出失敗", "Exit failed"};
inline constexpr Tri CapacityTooLarge{"剩余容量数值超出范围最大655350!", "剩餘容量數值超出範圍最大655350!",
                                      "The remaining capacity value exceeds the maximum range 655350!"};
inline constexpr Tri ShipModeOk{"进入SHIPMODE成功，需要充电才会解除!", "进入SHIPMODE成功，需要充电才会解除!",
                                "进入SHIPMODE成功，需要充电才会解除!"};
inline constexpr Tri ShipModeFailed{"进入shipmode失败!", "进入shipmode失败!", "进入shipmode失败!"};

// Register test panel.
inline constexpr Tri WrongFunctionCode{"功能码不对，目前只支持0x03/06(查询命令)!",
                                       "功能码不对，目前只支持0x03/06(查询命令)!",
                                       "功能码不对，目前只支持0x03/06(查询命令)!"};
inline constexpr Tri SendFailed{"发送指令失败,请重试!", "发送指令失败,请重试!", "发送指令失败,请重试!"};
inline constexpr Tri NoReplyHeader{"读取长度失败,请重试!", "读取长度失败,请重试!", "读取长度失败,请重试!"};
// Followed by the exception code in hex, e.g. "(02)".
inline constexpr Tri ErrorCodeReturned{"返回错误代码", "返回錯誤代碼", "Error code returned"};
inline constexpr Tri ModbusChecksumError{"CrC校验错误,请确认", "CrC校驗錯誤，請確認", "CrC checksum error, please confirm"};
inline constexpr Tri ModbusShortReply{"读取数据失败,请重试!", "讀取數據失敗，請重試！", "Failed to read data. Please try again"};
inline constexpr Tri EchoMismatch{"回复与请求不一致,请确认", "回覆與請求不一致，請確認",
                                  "The reply does not match the request, please confirm"};

// Clock and passwords (Chinese only).
inline constexpr Tri ReadTimeFailed{"读取时间错误，请重试!", "读取时间错误，请重试!", "读取时间错误，请重试!"};
inline constexpr Tri SetTimeOk{"设置时间成功!", "设置时间成功!", "设置时间成功!"};
inline constexpr Tri SetTimeFailed{"设置时间错误，请重试!", "设置时间错误，请重试!", "设置时间错误，请重试!"};
inline constexpr Tri SetPasswordsOk{"修改密码成功!", "修改密码成功!", "修改密码成功!"};
inline constexpr Tri SetPasswordsFailed{"修改密码失败，请重试!", "修改密码失败，请重试!", "修改密码失败，请重试!"};
inline constexpr Tri PairOk{"密码正确!", "密码正确!", "密码正确!"};
inline constexpr Tri PairFailed{"密码错误，请重试!", "密码错误，请重试!", "密码错误，请重试!"};
inline constexpr Tri ChangeOk{"修改密码正确!", "修改密码正确!", "修改密码正确!"};
inline constexpr Tri ChangeFailed{"修改密码错误，请重试!", "修改密码错误，请重试!", "修改密码错误，请重试!"};
inline constexpr Tri ClearOk{"清除密码成功!", "清除密码成功!", "清除密码成功!"};
inline constexpr Tri ClearFailed{"清除密码失败，请重试!", "清除密码失败，请重试!", "清除密码失败，请重试!"};

inline constexpr Tri TimePasswordLength{"密码长度不对，请输入8位密码!", "密码长度不对，请输入8位密码!",
                                        "密码长度不对，请输入8位密码!"};
inline constexpr Tri PermissionPasswordLength{"权限密码长度不对，请输入8位密码!", "权限密码长度不对，请输入8位密码!",
                                              "权限密码长度不对，请输入8位密码!"};
inline constexpr Tri PasswordLength[5]{
    {"密码1长度不对，请输入8位密码!", "密码1长度不对，请输入8位密码!", "密码1长度不对，请输入8位密码!"},
    {"密码2长度不对，请输入8位密码!", "密码2长度不对，请输入8位密码!", "密码2长度不对，请输入8位密码!"},
    {"密码3长度不对，请输入8位密码!", "密码3长度不对，请输入8位密码!", "密码3长度不对，请输入8位密码!"},
    {"密码4长度不对，请输入8位密码!", "密码4长度不对，请输入8位密码!", "密码4长度不对，请输入8位密码!"},
    {"密码5长度不对，请输入8位密码!", "密码5长度不对，请输入8位密码!", "密码5长度不对，请输入8位密码!"},
};
inline constexpr Tri CurrentBluetoothLength{"当前密码长度不对，请输入6位密码!", "当前密码长度不对，请输入6位密码!",
                                            "当前密码长度不对，请输入6位密码!"};
inline constexpr Tri NewBluetoothLength{"新密长度不对，请输入6位密码!", "新密长度不对，请输入6位密码!",
                                        "新密长度不对，请输入6位密码!"};

// A password with a character the board's code page lacks (it would reach the board as '?'):
// %1 is the password's name.
inline constexpr Tri NotGbkPassword{"%1含有板子的字符集（GBK）无法表示的字符：未发送任何内容",
                                    "%1含有板子的字元集（GBK）無法表示的字元：未傳送任何內容",
                                    "%1 holds characters that the board's code page (GBK) cannot hold: nothing was sent"};
// The passwords' names in messages and prompts.
inline constexpr Tri TimePasswordName{"时间密码", "時間密碼", "Time password"};
inline constexpr Tri PermissionPasswordName{"权限密码", "權限密碼", "Permission password"};
inline constexpr Tri PasswordNames[5] = {{"密码1", "密碼1", "Password 1"},
                                         {"密码2", "密碼2", "Password 2"},
                                         {"密码3", "密碼3", "Password 3"},
                                         {"密码4", "密碼4", "Password 4"},
                                         {"密码5", "密碼5", "Password 5"}};
inline constexpr Tri CurrentBluetoothName{"当前蓝牙密码", "當前藍牙密碼", "Current Bluetooth password"};
inline constexpr Tri NewBluetoothName{"新蓝牙密码", "新藍牙密碼", "New Bluetooth password"};

// A field whose text is not a whole number in its range: %1 is the field's name, %2 the
// largest value it takes.
inline constexpr Tri NotANumber{"%1：请输入0到%2之间的整数!", "%1：請輸入0到%2之間的整數！",
                                "%1: please enter a whole number from 0 to %2."};

// Captions that change with the language.
inline constexpr Tri AddressCaption{"设备地址", "設備地址", "Address"};
inline constexpr Tri CodeCaption{"操作码", "操作碼", "Code"};
inline constexpr Tri RegisterCaption{"寄存器地址", "寄存器地址", "register"};
inline constexpr Tri DataLengthCaption{"数据长度", "數據長度", "Data Length"};
inline constexpr Tri SendButton{"发送", "發送", "Send"};
inline constexpr Tri EditCapacityButton{"编辑容量", "編輯容量", "EDIT RM"};
inline constexpr Tri MosControlButton{"MOS控制", "MOS控制", "MOS MODE"};
inline constexpr Tri OddBalanceButton{"奇数均衡", "奇數均衡", "OddBalance"};
inline constexpr Tri EvenBalanceButton{"偶数均衡", "偶數均衡", "EvenBalance"};
inline constexpr Tri CloseAllButton{"关闭均衡", "關閉均衡", "CloseAll"};
inline constexpr Tri ExitModeButton{"退出模式", "退出模式", "ExitMode"};
// The capacity field's name in messages (its only caption is its unit).
inline constexpr Tri CapacityName{"剩余容量", "剩餘容量", "Remaining capacity"};

// Captions that stay as they are in every language.
namespace Caption {
inline constexpr const char* MosGroup = "MOS Contorl";
inline constexpr const char* BalanceGroup = "Balance Mode";
inline constexpr const char* TimeGroup = "TimeSettings";
inline constexpr const char* ModbusGroup = "MODBUS TEST";
inline constexpr const char* BluetoothGroup = "蓝牙密码功能";
inline constexpr const char* ChargeOff = "CHG_OFF";
inline constexpr const char* DischargeOff = "DSG_OFF";
inline constexpr const char* ShipMode = "进入SHIPMODE";
inline constexpr const char* CapacityUnit = "mAH";
inline constexpr const char* TxData = "TX_DATA:";
inline constexpr const char* RxData = "RX_DATA:";
inline constexpr const char* SetTime = "设置时间";
inline constexpr const char* ReadTime = "读取时间";
inline constexpr const char* Hours = "小时";
inline constexpr const char* TimePassword = "密码";
inline constexpr const char* PermissionPassword = "权限密码";
inline constexpr const char* PasswordNumbers[5] = {"1.", "2.", "3.", "4.", "5."};
inline constexpr const char* SetPasswords = "设置密码";
inline constexpr const char* CurrentBluetooth = "原始密码";
inline constexpr const char* NewBluetooth = "新密码";
inline constexpr const char* Pair = "密码配对";
inline constexpr const char* Change = "修改密码";
inline constexpr const char* Clear = "清空密码";
} // namespace Caption

} // namespace kvtt::FactoryText
