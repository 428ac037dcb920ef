/*
 * Holds every user-facing text of MQTT publishing as a Tri of three forms, in the same order in
 * each entry: Simplified Chinese, Traditional Chinese, then English. Code picks one form with the
 * run's Language, either through text() or through fillText(), which puts its arguments into the
 * %1, %2 and %3 slots in order. The entries from Voltage to PacksAnswered are names without slots
 * except two. The entries from Connected on are notices and failure messages whose slots the
 * callers fill.
 */
#pragma once
#include "common/Tri.h"

// The texts of MQTT publishing: the names Home Assistant shows and the messages of kvtt publish.
namespace kvtt::PublishText {

inline constexpr Tri Voltage{"电压", "電壓",
                            "Voltage"};
inline constexpr Tri Current{"电流", "電流",
                            "Current"};
inline constexpr Tri Power{"功率", "功率",
                          "Power"};
inline constexpr Tri StateOfCharge{"剩余电量", "剩餘電量",
                                  "State of charge"};
inline constexpr Tri RemainingCapacity{"剩余容量", "剩餘容量",
                                      "Remaining capacity"};
inline constexpr Tri NominalCapacity{"标称容量", "標稱容量",
                                    "Nominal capacity"};
inline constexpr Tri Cycles{"循环次数", "循環次數",
                           "Cycles"};
// CellVoltage and Temperature are the only names with a %1 slot, so one entry serves every cell or
// sensor. A caller must supply that argument.
inline constexpr Tri CellVoltage{"单体%1电压", "單體%1電壓",
                                "Cell %1 voltage"};
inline constexpr Tri LowestCell{"最低单体电压", "最低單體電壓",
                               "Lowest cell voltage"};
inline constexpr Tri HighestCell{"最高单体电压", "最高單體電壓",
                                "Highest cell voltage"};
inline constexpr Tri CellDifference{"单体压差", "單體壓差",
                                   "Cell voltage difference"};
inline constexpr Tri Temperature{"温度%1", "溫度%1",
                                "Temperature %1"};
inline constexpr Tri ChargeFet{"充电MOS", "充電MOS",
                              "Charge FET"};
inline constexpr Tri DischargeFet{"放电MOS", "放電MOS",
                                 "Discharge FET"};
inline constexpr Tri Balancing{"均衡", "均衡",
                              "Balancing"};
inline constexpr Tri Protection{"保护", "保護",
                               "Protection"};
// These three entries name devices and models rather than readings.
inline constexpr Tri PackModel{"电池包保护板", "電池包保護板",
                              "Battery pack protection board"};
inline constexpr Tri BankDevice{"电池组", "電池組",
                               "Battery bank"};
inline constexpr Tri BankModel{"并联电池组", "並聯電池組",
                              "Packs in parallel"};
// These entries pair a bank-wide extreme with the pack that holds it, as their English forms say.
inline constexpr Tri LowestCellPack{"最低单体所在电池包", "最低單體所在電池包",
                                   "Pack with the lowest cell"};
inline constexpr Tri HighestCellPack{"最高单体所在电池包", "最高單體所在電池包",
                                    "Pack with the highest cell"};
inline constexpr Tri HighestTemperature{"最高温度", "最高溫度",
                                       "Highest temperature"};
inline constexpr Tri HighestTemperaturePack{"最高温度所在电池包", "最高溫度所在電池包",
                                           "Pack with the highest temperature"};
inline constexpr Tri PacksAnswered{"应答的电池包数", "應答的電池包數",
                                  "Packs answered"};
// connectedLocked gives this on a successful acknowledgement, with %1 the broker URL.
inline constexpr Tri Connected{"已连接到MQTT服务器%1", "已連接到MQTT服務器%1",
                              "connected to the broker %1"};
// In giveUp, %1 is the broker URL, %2 the failure text and %3 the whole seconds of the capped
// back-off. CannotReach is used when no connection had been acknowledged.
inline constexpr Tri CannotReach{"无法连接MQTT服务器%1（%2），%3秒后重试；读数在队列中等待", "無法連接MQTT服務器%1（%2），%3秒後重試；讀數在隊列中等待",
                                "cannot reach the broker %1 (%2); trying again in %3 s, the readings wait in the queue"};
// Takes the same three slots as CannotReach, but is chosen when an acknowledged connection was
// lost.
inline constexpr Tri ConnectionLost{"与MQTT服务器%1的连接中断（%2），%3秒后重试；读数在队列中等待", "與MQTT服務器%1的連接中斷（%2），%3秒後重試；讀數在隊列中等待",
                                   "lost the connection to the broker %1 (%2); trying again in %3 s, the readings wait in the queue"};
// Used without slots as the failure text after ConnAckLimit, so it appears as %2 inside
// CannotReach.
inline constexpr Tri NoConnAck{"MQTT服务器没有应答连接请求", "MQTT服務器沒有應答連接請求",
                              "the broker did not answer the connection request"};
// Set as failure_ for refusal codes 4 and 5, with %1 the URL and %2 the library's text. A
// non-empty failure_ stops run.
inline constexpr Tri RefusedLogin{"MQTT服务器%1拒绝了用户名或密码（%2）；不再重试。请检查 --user 和密码（--password-file 或 KVTT_MQTT_PASSWORD）", "MQTT服務器%1拒絕了用戶名或密碼（%2）；不再重試。請檢查 --user 和密碼（--password-file 或 KVTT_MQTT_PASSWORD）",
                                 "the broker %1 refused the user name or password (%2); no further attempt is made. Check --user and the password (--password-file or KVTT_MQTT_PASSWORD)"};
// Covers any refusal code other than 3, 4 and 5, and stops run in the same way.
inline constexpr Tri RefusedOther{"MQTT服务器%1拒绝了连接（%2）；不再重试", "MQTT服務器%1拒絕了連接（%2）；不再重試",
                                 "the broker %1 refused the connection (%2); no further attempt is made"};
// Used for a final failure from service, or from start when no CA file is set or the failure is
// flagged as a certificate failure.
inline constexpr Tri CertificateFailed{"MQTT服务器%1的证书无法验证（%2）；不再重试。请用 --ca-file 给出签发它的CA证书", "MQTT服務器%1的證書無法驗證（%2）；不再重試。請用 --ca-file 給出簽發它的CA證書",
                                      "the certificate of the broker %1 does not verify (%2); no further attempt is made. Give the CA that signed it with --ca-file"};
// Used for a final start failure while a CA file is set and the failure is not flagged as a
// certificate one. %1 is the file path.
inline constexpr Tri CaFileProblem{"无法使用CA证书文件%1：%2", "無法使用CA證書文件%1：%2",
                                  "cannot use the CA file %1: %2"};
// %1 is the total dropped so far. packDone repeats it only after that total has at least doubled.
inline constexpr Tri Dropped{"队列已满：至今已丢弃%1条读数（最早的先丢弃）", "隊列已滿：至今已丟棄%1條讀數（最早的先丟棄）",
                            "the queue is full: %1 readings dropped so far, the oldest first"};
// The three slots follow the order of the fields that Publisher::counts returns.
inline constexpr Tri Summary{"已发送%1条消息；MQTT服务器不可用期间丢弃%2条读数；%3条未能发送", "已發送%1條消息；MQTT服務器不可用期間丟棄%2條讀數；%3條未能發送",
                            "%1 messages sent; %2 readings dropped while the broker was away; %3 left unsent"};
inline constexpr Tri NoLibrary{"MQTT发布需要libmosquitto（Debian软件包libmosquitto1）：%1", "MQTT發佈需要libmosquitto（Debian軟件包libmosquitto1）：%1",
                              "MQTT publishing needs libmosquitto (the Debian package libmosquitto1): %1"};
// The Windows build's MqttLibrary::load returns this as its problem, with no slots.
inline constexpr Tri NotInThisBuild{"此版本不能发布MQTT：kvtt publish 只在Linux上可用", "此版本不能發佈MQTT：kvtt publish 只在Linux上可用",
                                   "this build cannot publish to MQTT: kvtt publish runs on Linux"};
// %1 is the pack name. %2 is the cycle's failure text, or "-" when the port was not opened.
inline constexpr Tri PackOffline{"%1 离线：%2", "%1 離線：%2",
                                "%1 offline: %2"};
// Given when a pack answers after being offline or unknown.
inline constexpr Tri PackOnline{"%1 在线", "%1 在線",
                               "%1 online"};
inline constexpr Tri BadBroker{"MQTT服务器的地址应为 mqtt://HOST[:PORT] 或 mqtts://HOST[:PORT]：%1", "MQTT服務器的地址應為 mqtt://HOST[:PORT] 或 mqtts://HOST[:PORT]：%1",
                              "the broker is given as mqtt://HOST[:PORT] or mqtts://HOST[:PORT]: %1"};
inline constexpr Tri BadPack{"--pack 应为 NAME=PORT（PORT为COM号或设备路径）：%1", "--pack 應為 NAME=PORT（PORT為COM號或設備路徑）：%1",
                            "--pack takes NAME=PORT (PORT: a COM number or a device path): %1"};
inline constexpr Tri SamePackName{"电池包名称%1重复", "電池包名稱%1重複",
                                 "the pack name %1 is given twice"};
// The two pack names come first, then the shared port.
inline constexpr Tri SamePort{"电池包%1和%2使用同一个串口%3", "電池包%1和%2使用同一個串口%3",
                             "the packs %1 and %2 are given the same port %3"};
// The reasons from topicPrefixProblem, such as "it is empty", read on after the colon in %2.
inline constexpr Tri BadPrefix{"主题前缀%1不可用：%2", "主題前綴%1不可用：%2",
                              "the topic prefix %1 cannot be used: %2"};
// %1 is the problem reported by loading or saving the list. After this notice the publisher stops
// keeping the list.
inline constexpr Tri StateFolder{"无法保存已发布的配置列表（%1）：删除的电池包的配置将不会被移除", "無法保存已發佈的配置列表（%1）：刪除的電池包的配置將不會被移除",
                                "cannot keep the list of announced configs (%1): the configs of packs removed later will not be removed"};
inline constexpr Tri PasswordFile{"无法读取密码文件%1：%2", "無法讀取密碼文件%1：%2",
                                 "cannot read the password file %1: %2"};
// finish gives this only with no connection up. %1 is the queue size and %2 the limit in whole
// seconds.
inline constexpr Tri Stopping{"正在停止：将剩余的%1条消息发送给MQTT服务器（最多%2秒）", "正在停止：將剩餘的%1條消息發送給MQTT服務器（最多%2秒）",
                             "stopping: sending the %1 messages left to the broker (at most %2 s)"};

} // namespace kvtt::PublishText
