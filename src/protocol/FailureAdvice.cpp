/*
 * Maps each failure of an exchange with the board to advice in three languages, and builds the
 * paragraph shown below a failed request's own message. failureAdvice picks the advice; both
 * failureDetail forms fill a template with the request's name, the failure's wording from
 * LinkText::failureText and that advice, all in one language. Stopped and None give no advice and
 * an empty paragraph, so a request that succeeded or was stopped adds nothing.
 */
#include "protocol/FailureAdvice.h"

#include "protocol/LinkTexts.h"

namespace kvtt {
namespace {

constexpr Tri NotSentAdvice{"请检查USB转串口适配器是否仍插着，然后重试。", "請檢查USB轉串口適配器是否仍插著，然後重試。",
                            "Check that the USB-to-UART adapter is still plugged in, then try again."};
constexpr Tri NoReplyAdvice{"请检查连线、保护板的电源（保护板是否已唤醒），以及串口和波特率的设置，然后重试。",
                            "請檢查連線、保護板的電源（保護板是否已喚醒），以及串口和波特率的設定，然後重試。",
                            "Check the cable, that the board is powered (and awake), and the port and baud rate, then "
                            "try again."};
constexpr Tri IncompleteAdvice{"线路可能接触不良或受到干扰：请检查连线，然后重试。",
                               "線路可能接觸不良或受到干擾：請檢查連線，然後重試。",
                               "The line may be loose or disturbed: check the cable, then try again."};
constexpr Tri WrongReplyAdvice{"线路上有其他数据（迟到的应答或干扰）：请稍等片刻后重试；如果反复出现，请检查波特率和连线。",
                               "線路上有其他數據（遲到的應答或干擾）：請稍等片刻後重試；如果反覆出現，請檢查波特率和連線。",
                               "Other data was on the line (a late reply or noise): wait a moment and try again; if it "
                               "keeps happening, check the baud rate and the cable."};
constexpr Tri ChecksumAdvice{"应答在传输中损坏：请检查连线和附近的干扰源，然后重试。",
                             "應答在傳輸中損壞：請檢查連線和附近的干擾源，然後重試。",
                             "The reply was damaged on the way: check the cable and for interference nearby, then try "
                             "again."};
constexpr Tri RefusedAdvice{"保护板不接受这个请求：请检查输入的数值或密码，以及保护板的状态，然后重试。",
                            "保護板不接受這個請求：請檢查輸入的數值或密碼，以及保護板的狀態，然後重試。",
                            "The board does not accept this request: check the values or password entered and the "
                            "board's state, then try again."};
// The empty advice, given for Stopped and None.
constexpr Tri None{"", "", ""};

// "%1：%2。%3" and its English form.
constexpr Tri Detail{"%1：%2。%3", "%1：%2。%3", "%1: %2. %3"};
// `where` fills %3, right after the request's name with no separator, so it must carry its own
// leading words.
constexpr Tri DetailAt{"%1：%2%3。%4", "%1：%2%3。%4", "%1: %2%3. %4"};

} // namespace

const Tri& failureAdvice(LinkFailure failure)
{
    switch (failure) {
    case LinkFailure::NotSent: return NotSentAdvice;
    case LinkFailure::NoReply: return NoReplyAdvice;
    case LinkFailure::Incomplete: return IncompleteAdvice;
    case LinkFailure::WrongReply: return WrongReplyAdvice;
    case LinkFailure::BadChecksum: return ChecksumAdvice;
    case LinkFailure::Refused: return RefusedAdvice;
    case LinkFailure::Stopped:
    case LinkFailure::None: break;
    }
    // Stopped and None come here and get the empty text.
    return None;
}

std::string failureDetail(const Tri& request, LinkFailure failure, Language language)
{
    // Without this return, a stopped request would show failureText's "stopped" wording followed
    // by empty advice.
    if (failure == LinkFailure::None || failure == LinkFailure::Stopped)
        return {};
    // %1 is the request, %2 what went wrong, %3 the advice: NoReply in English gives "<request>:
    // no reply. Check the cable, ...".
    return fillText(Detail, language, request.text(language), LinkText::failureText(failure).text(language),
                    failureAdvice(failure).text(language));
}

std::string failureDetail(const Tri& request, const std::string& where, LinkFailure failure, Language language)
{
    if (failure == LinkFailure::None || failure == LinkFailure::Stopped)
        return {};
    return fillText(DetailAt, language, request.text(language), where, LinkText::failureText(failure).text(language),
                    failureAdvice(failure).text(language));
}

} // namespace kvtt
