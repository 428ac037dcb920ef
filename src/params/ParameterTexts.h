#pragma once
#include "common/Tri.h"
#include "params/ParameterFile.h"
#include "params/ParameterSet.h"

#include <string>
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

// The parameter page: buttons, group frames and the field labels the page shows.
inline constexpr Tri ReadButton{"读取参数", "讀取參數", "Read"};
inline constexpr Tri WriteButton{"写入参数", "寫入參數", "Write"};
inline constexpr Tri SaveFileButton{"导出参数", "導出參數", "SaveFile"};
inline constexpr Tri OpenFileButton{"导入参数", "導入參數", "OpenFile"};
inline constexpr Tri BasicProtection{"基本保护参数配置", "基本保護參數配置", "Basic protected parameter configuration"};
inline constexpr Tri AdvancedProtection{"高级保护", "高級保護", "Advanced protection"};
inline constexpr Tri FunctionConfiguration{"功能配置", "功能配置", "Function configuration"};
inline constexpr Tri NtcConfiguration{"NTC配置", "NTC配置", "NTC configuration"};
inline constexpr Tri BalanceConfiguration{"均衡配置", "均衡配置", "Balanced allocation"};
inline constexpr Tri OtherInformation{"其他信息配置", "其他信息配置", "Other information configuration"};
inline constexpr Tri CapacityConfiguration{"容量配置", "容量配置", "Capacity configuration"};
inline constexpr Tri ProtectionCount{"保护次数", "保護次數", "Protection Count"};
// The basic protection rows' second and third labels.
inline constexpr Tri ReleaseVoltage{"释放电压", "釋放電壓", "Release"};
inline constexpr Tri ReleaseTemperature{"释放温度", "釋放溫度", "Release"};
inline constexpr Tri ReleaseTime{"释放时间", "釋放時間", "ReleaseTime"};
inline constexpr Tri Delay{"延时", "延時", "Delay"};
inline constexpr const char* SwitchControlTime = "开关控制时间"; // the same in every language
} // namespace ParameterLabels

namespace ParameterMessages {
// The link stayed busy: the read's text, and the write dialog's (the same in every language).
inline constexpr Tri ReadPortBusy{"通讯口被暂用，稍后在重试！", "通訊口被暫用，稍後在重試！",
                                  "The communication port is temporary, try again later in the!"};
inline constexpr const char* WritePortBusy = "communication port is being occupied now, Please try again later.";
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
// Keys that do not match the fields one to one: a file like that is not written to a board.
inline constexpr Tri KeysMismatchRefused{"这个文件的键与参数不一一对应，不能写入板子。请先修正文件。",
                                         "這個文件的鍵與參數不一一對應，不能寫入板子。請先修正文件。",
                                         "The file's keys do not match the parameters one to one; it is not written "
                                         "to a board. Correct the file first."};
// The sequences.
inline constexpr Tri SetupRefused{"板子没有应答或拒绝进入设置模式，未读取或写入任何参数。",
                                  "板子沒有應答或拒絕進入設置模式，未讀取或寫入任何參數。",
                                  "The board did not answer or refused setup mode; nothing was read or written."};
inline constexpr Tri ReadStoppedLeft{"读取参数在寄存器%1处中止，已要求板子退出设置模式。",
                                     "讀取參數在寄存器%1處中止，已要求板子退出設置模式。",
                                     "The read stopped at register %1; the board was asked to leave setup mode."};
inline constexpr Tri ReadStoppedStaying{"读取参数在寄存器%1处中止，板子没有确认退出设置模式。",
                                        "讀取參數在寄存器%1處中止，板子沒有確認退出設置模式。",
                                        "The read stopped at register %1; the board did not confirm leaving setup "
                                        "mode."};
inline constexpr Tri WriteStoppedAt{
    "写入参数在寄存器%1处中止：之前的寄存器已写入，其余保持原值，板子可能仍在设置模式。",
    "寫入參數在寄存器%1處中止：之前的寄存器已寫入，其餘保持原值，板子可能仍在設置模式。",
    "Writing the parameters stopped at register %1: the registers before it were written, the others keep their "
    "old values; the board may still be in setup mode."};
// Reading back after a write.
inline constexpr Tri VerifySame{"校验：板子上的参数与写入的一致。", "校驗：板子上的參數與寫入的一致。",
                                "Verified: the board holds what was written."};
inline constexpr Tri VerifyDiffer{"校验：%1个参数与写入的不一致：", "校驗：%1個參數與寫入的不一致：",
                                  "Verify: %1 parameter(s) differ from what was written:"};
inline constexpr Tri VerifyWrittenBoard{"写入 %1，板子 %2", "寫入 %1，板子 %2", "written %1, board %2"};
inline constexpr Tri VerifyReadFailed{"校验未完成：回读参数在寄存器%1处中止。", "校驗未完成：回讀參數在寄存器%1處中止。",
                                      "Not verified: reading back stopped at register %1."};
// What stopping a write now would leave the board in (after "if it stops now, ").
inline constexpr Tri WriteNotStarted{"尚未写入任何参数：板子保持原有参数。", "尚未寫入任何參數：板子保持原有參數。",
                                     "nothing is written yet: the board keeps its parameters."};
inline constexpr Tri WriteInProgress{
    "板子处于设置模式，已写入%1/%2个参数帧：其余参数保持原值，板子停留在设置模式，直到重新写入或重启。",
    "板子處於設置模式，已寫入%1/%2個參數幀：其餘參數保持原值，板子停留在設置模式，直到重新寫入或重啟。",
    "the board is in setup mode with %1 of %2 parameter frames written: the others keep their old values, and the "
    "board stays in setup mode until it is written again or restarted."};
inline constexpr Tri WriteLeaving{"所有参数已写入，板子正在退出设置模式：板子可能停留在设置模式。",
                                  "所有參數已寫入，板子正在退出設置模式：板子可能停留在設置模式。",
                                  "every parameter is written and the board is leaving setup mode: it may stay in "
                                  "setup mode."};
// Asked when the write dialog is closed while the write runs; %1 one of the texts above.
inline constexpr Tri WriteCloseQuestion{"正在写入参数。如果现在停止：%1\n\n要停止写入并关闭吗？",
                                        "正在寫入參數。如果現在停止：%1\n\n要停止寫入並關閉嗎？",
                                        "The parameters are being written. If the write stops now, %1\n\nStop the "
                                        "write and close?"};
} // namespace ParameterMessages

// "0x25".
std::string registerName(int reg);

// What stopping a parameter write now would leave the board in, after `steps` progress
// reports of the write (one per frame: setup entry, the words, the texts, setup exit).
std::string writeStopState(int steps, Language language);

// What a loaded file's report means for the user, one line per finding; empty when the keys
// match the fields one to one and no text was cut. The page names each field as it shows it,
// in `language`, with the file's key beside it ("单体过压 (CellOverVoltage)"); the command
// line, which works with files, gives the keys alone.
enum class FieldNaming { Keys, NamesWithKeys };
std::string parameterFileReportText(const ParameterFileReport& report, Language language,
                                    FieldNaming naming = FieldNaming::Keys);
// Why a save did not happen, naming the file or the text field.
std::string parameterSaveProblemText(const ParameterSaveProblem& problem, const std::string& path,
                                     Language language);

} // namespace kvtt
