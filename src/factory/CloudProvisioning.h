#pragma once
#include "protocol/BmsProtocol.h"
#include "common/Clock.h"
#include "factory/CloudReplies.h"
#include "factory/WebClient.h"
#include "protocol/Port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvtt {

// Device provisioning: log in to the provisioning service (which also loads the providers),
// create the device for a provider and a model (the service returns its serial number and
// key), and write both into the board (registers 0x08 and 0x09, no setup mode).
//
// The messages exist in Simplified Chinese only and are shown as they are in every language.
namespace CloudText {
inline constexpr const char* EmptyAccount = "账户为空，请重新输入！";
inline constexpr const char* EmptyPassword = "密码或者确认密码为空！";
inline constexpr const char* PasswordMismatch = "两次输入密码不一直\n请确认！";
inline constexpr const char* LoginFailed = "注册失败，请检查网络链接";
inline constexpr const char* ProvidersFailed = "获取服务商信息失败！";
inline constexpr const char* LoginOk = "注册成功";
inline constexpr const char* NoProvider = "没有获取到正确的服务厂商";
inline constexpr const char* CreationFailed = "创建服务链接失败";
inline constexpr const char* CreationStatus = "创建服务链接失败，返回代码"; // followed by the status
inline constexpr const char* CreationOk = "创建服务链接成功";
inline constexpr const char* NothingCreated = "没有创建SN码和KEY码！";
inline constexpr const char* SerialNumberWriteFailed = "写入SN失败!";
inline constexpr const char* KeyWriteFailed = "写入KEY码失败，请重试!";
inline constexpr const char* WriteOk = "写入成功";
inline constexpr const char* PortOccupied = "串口已经被占用, 请重试!";
inline constexpr const char* OpenFailed = "打开串口失败,请重试!";
// Refusals of what could not be used as it is (followed by the detail).
inline constexpr const char* BadServiceAddress = "服务地址无效，须以 http:// 或 https:// 开头：";
inline constexpr const char* ValueTooLong = "创建服务链接失败：%1超过保护板能保存的99字节";
inline constexpr const char* ValueNotGbk = "创建服务链接失败：%1含有保护板字符集（GBK）无法表示的字符";
inline constexpr const char* SerialNumberName = "SN码";
inline constexpr const char* DeviceKeyName = "KEY码";

// The group's captions, the same in every language.
inline constexpr const char* GroupCaption = "网络注册功能";
inline constexpr const char* AccountCaption = "账      号";
inline constexpr const char* PasswordCaption = "密      码";
inline constexpr const char* ConfirmationCaption = "确认密码";
inline constexpr const char* LoginButton = "注册";
inline constexpr const char* ProviderCaption = "服务商";
inline constexpr const char* ModelCaption = "型号";
inline constexpr const char* CreateButton = "创建链接";
inline constexpr const char* SaveButton = " 保存SN码     保护板";

inline constexpr const char* CaptionError = "ERROR";
inline constexpr const char* CaptionOk = "OK";
} // namespace CloudText

// What the group shows when an operation ends: caption, text and whether the icon is the
// error icon (otherwise the information icon).
struct CloudMessage {
    const char* caption = CloudText::CaptionOk;
    std::string text;
    bool error = false;
};

// The group's defaults: an account that is clearly a placeholder for the technician's own.
inline constexpr const char* DefaultCloudAccount = "kvttop";
inline constexpr const char* DefaultCloudPassword = "123456";
// The service address when the settings file names none: nothing real listens there.
inline constexpr const char* DefaultCloudService = "http://127.0.0.1:8080";

struct CloudAccount {
    std::string user;
    std::string password;
    std::string confirmation;
};

// The refusal of the login entries (caption "ERROR"), or nothing when they may be sent.
std::optional<CloudMessage> checkLoginEntries(const CloudAccount& account);

// Whether the service address says how to reach the service: "http://" or "https://" (in any
// case) followed by a host. Requests to any other address are refused before anything is sent.
bool serviceAddressValid(const std::string& service);

// The requests' addresses: the service address (a trailing "/" dropped) followed by the path,
// with every query value percent-encoded.
std::string loginUrl(const std::string& service, const std::string& user, const std::string& password);
std::string providerListUrl(const std::string& service);
std::string creationUrl(const std::string& service, const std::string& model, const std::string& providerId);

struct LoginOutcome {
    bool ok = false;
    CloudMessage message;
    bool loggedIn = false;      // the login request itself succeeded
    std::string loginReply;     // its reply (for the received-bytes field)
    std::string providerReply;  // the provider list's reply, raw
    std::vector<Provider> providers;
    WebResult failedResult = WebResult::Success; // the result of the request that failed
    std::string error;                            // what went wrong, for the command line
};

// Posts the login, waits 6 ms, gets the provider list. Any reply to the login counts as a
// login (unless its HTTP status is 400 or above). The entries are checked first.
LoginOutcome runLogin(WebClient& client, const std::string& service, const CloudAccount& account,
                      Clock& clock = steadyClock());

struct CreationOutcome {
    bool ok = false;
    CloudMessage message;
    std::string serialNumber; // both set only when ok
    std::string deviceKey;
    std::string reply;
    WebResult result = WebResult::Success;
    std::string error;
};

// Refuses an empty provider id; otherwise asks the service to create the device. A failed
// request, a status other than 0, a reply without a serial number or without a key, or one
// whose serial number or key the board cannot hold as it is (over 99 bytes in its code page,
// or characters the code page lacks) is a failure, and nothing of it is kept.
CreationOutcome runCreation(WebClient& client, const std::string& service, const std::string& model,
                            const std::string& providerId);

// The board's field for a serial number or key: a count byte and the text in the board's
// code page. Nothing when the text does not fit (more than 99 bytes) or has characters the
// code page lacks.
inline constexpr std::size_t MaxBoardTextBytes = 99;
std::optional<std::vector<std::uint8_t>> boardTextBlock(const std::string& utf8);

enum class SaveResult { Written, SerialNumberFailed, KeyFailed };
// Writes the serial number to 0x08 and, when that succeeded, the key to 0x09. `why`, when
// given, says why a write failed.
SaveResult writeProvisioning(Port& port, const std::string& serialNumber, const std::string& deviceKey,
                             Clock& clock = steadyClock(), LinkFailure* why = nullptr);
const char* saveResultText(SaveResult result);

} // namespace kvtt
