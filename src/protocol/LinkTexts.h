#pragma once
#include "common/Tri.h"
#include "protocol/BmsProtocol.h"

// What the user is told about a failed exchange with the board.
namespace kvtt::LinkText {

inline constexpr Tri NotSent{"请求无法发送(串口已关闭或线路故障)", "請求無法發送（串口已關閉或線路故障）",
                             "the request could not be sent (the port closed or the line failed)"};
inline constexpr Tri NoReply{"无应答", "無應答", "no reply"};
inline constexpr Tri Incomplete{"应答不完整", "應答不完整", "incomplete reply"};
inline constexpr Tri WrongReply{"应答错误(不是对此请求的应答)", "應答錯誤（不是對此請求的應答）",
                                "wrong reply (not an answer to this request)"};
inline constexpr Tri BadChecksum{"校验和错误", "校驗和錯誤", "checksum error"};
inline constexpr Tri Refused{"保护板拒绝了请求", "保護板拒絕了請求", "the board refused the request"};
inline constexpr Tri Stopped{"已停止", "已停止", "stopped"};

// After a command whose closing exit-setup write failed; %1 says why, %2 how to leave setup
// mode (the page's button, the command line's command).
inline constexpr Tri StayedInSetup{
    "保护板仍处于设置模式: 退出设置模式失败(%1)。请用%2再次退出,或给保护板重新上电。",
    "保護板仍處於設定模式：退出設定模式失敗（%1）。請用%2再次退出，或給保護板重新上電。",
    "The board stayed in setup mode: leaving setup mode failed (%1). Leave it with %2, or power the board off and on."};

inline const Tri& failureText(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::NotSent: return NotSent;
    case LinkFailure::NoReply: return NoReply;
    case LinkFailure::Incomplete: return Incomplete;
    case LinkFailure::WrongReply: return WrongReply;
    case LinkFailure::BadChecksum: return BadChecksum;
    case LinkFailure::Refused: return Refused;
    case LinkFailure::Stopped:
    case LinkFailure::None: break;
    }
    return Stopped;
}

// A stable word for scripts (JSON): "notSent", "noReply", ...
inline const char* failureKey(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::None: return "none";
    case LinkFailure::NotSent: return "notSent";
    case LinkFailure::NoReply: return "noReply";
    case LinkFailure::Incomplete: return "incomplete";
    case LinkFailure::WrongReply: return "wrongReply";
    case LinkFailure::BadChecksum: return "badChecksum";
    case LinkFailure::Refused: return "refused";
    case LinkFailure::Stopped: return "stopped";
    }
    return "none";
}

} // namespace kvtt::LinkText
