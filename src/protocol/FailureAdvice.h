#pragma once
#include "common/Language.h"
#include "common/Tri.h"
#include "protocol/BmsProtocol.h"

#include <string>

namespace kvtt {

// What the user can do after an exchange with the board failed this way (UTF-8).
const Tri& failureAdvice(LinkFailure failure);

// The paragraph the window adds below a failed request's own message: which request, what
// went wrong, what to do ("静态电流校准：无应答。请检查…" / "IDLE current: no reply. Check
// …"). Empty for a request the program stopped.
std::string failureDetail(const Tri& request, LinkFailure failure, Language language);

// The same with the stage named ("读取参数：在寄存器0x11处无应答。…"): `where` is put in after
// the request's name.
std::string failureDetail(const Tri& request, const std::string& where, LinkFailure failure, Language language);

// What to do when the serial line stayed busy with another request of this program.
inline constexpr Tri LinkBusyAdvice{
    "串口正被本程序的另一个请求使用（参数读写、固件升级，或另一页对没有应答的保护板的请求）。请等它结束后重试。",
    "串口正被本程序的另一個請求使用（參數讀寫、固件升級，或另一頁對沒有應答的保護板的請求）。請等它結束後重試。",
    "Another request of this program is using the serial line (a parameter read or write, a firmware download, or "
    "another page's request to a board that does not answer). Wait until it has ended, then try again."};

} // namespace kvtt
