// A failed request tells which request, what went wrong and what to do.
#include "protocol/FailureAdvice.h"
#include "upgrade/DownloadStage.h"

#include <gtest/gtest.h>

using namespace kvtt;

namespace {

// The request name in simplified Chinese, traditional Chinese and English, in the order the Tri
// takes them.
constexpr Tri Idle{"静态电流校准", "靜態電流校準", "IDLE current"};

// failureDetail joins the request name, the reason and the advice for that reason in the chosen
// language. Stopped and None give an empty text.
TEST(FailureAdvice, EachReasonComesWithWhatToDo)
{
    struct Case {
        LinkFailure failure;
        Language language;
        const char* text;
    };
    const Case cases[] = {
        {LinkFailure::NoReply, Language::English,
         "IDLE current: no reply. Check the cable, that the board is powered (and awake), and the port and baud rate, "
         "then try again."},
        {LinkFailure::Refused, Language::TraditionalChinese,
         "靜態電流校準：保護板拒絕了請求。保護板不接受這個請求：請檢查輸入的數值或密碼，以及保護板的狀態，然後重試。"},
        {LinkFailure::WrongReply, Language::SimplifiedChinese,
         "静态电流校准：应答错误(不是对此请求的应答)。线路上有其他数据（迟到的应答或干扰）：请稍等片刻后重试；如果反复出现，请检查波特率和连线。"},
        {LinkFailure::BadChecksum, Language::English,
         "IDLE current: checksum error. The reply was damaged on the way: check the cable and for interference nearby, "
         "then try again."},
        {LinkFailure::Stopped, Language::English, ""}, // the program stopped it: nothing to say
        {LinkFailure::None, Language::English, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureDetail(Idle, c.failure, c.language), c.text) << static_cast<int>(c.failure);
    // Every reason except Stopped and None has advice in all three languages.
    for (LinkFailure f : {LinkFailure::NotSent, LinkFailure::NoReply, LinkFailure::Incomplete, LinkFailure::WrongReply,
                          LinkFailure::BadChecksum, LinkFailure::Refused})
        for (Language l : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English})
            EXPECT_NE(std::string(failureAdvice(f).text(l)), "") << static_cast<int>(f);
    // The overload with a location puts its text between the name and the reason; rfind at
    // position 0 checks only the start of the text.
    EXPECT_EQ(failureDetail(Idle, "at register 0x11, ", LinkFailure::NoReply, Language::English).rfind(
                  "IDLE current: at register 0x11, no reply. Check", 0),
              0u);
}

TEST(FailureAdvice, AFailedDownloadSaysWhereItStoppedAndWhereThatLeftTheBoard)
{
    struct Case {
        DownloadStage stage;
        const char* text;
    };
    // Each stage names where the upgrade stopped and, except when the boot loader was never
    // reached, adds on a new line where that left the board. A failure at block 38 leaves 37 of
    // 157 written. The 157 and 38400 passed below are the block total and the baud the texts
    // quote.
    const Case cases[] = {
        {{0, 0, false},
         "Upgrade: the board did not go into its boot loader. Check the cable, that the board is powered, and the port "
         "settings, then try again."},
        {{3, 0, false},
         "Upgrade: the boot loader did not answer the handshake (38400 baud). Check the baud rate and the chip type "
         "chosen, then try again.\nWhere the board is now: the board has been asked to restart into its boot loader: it "
         "may stay there, without an application, until it is flashed again."},
        {{1, 38, false},
         "Upgrade: the boot loader did not confirm block 38 of 157. Run the upgrade again.\nWhere the board is now: the "
         "board is in its boot loader with 37 of 157 blocks written: without a complete application it stays in its "
         "boot loader until it is flashed again."},
        {{1, 157, true},
         "Upgrade: every block was written, but the boot loader did not confirm the end. Run the upgrade again.\nWhere "
         "the board is now: every block is written and the board is being told to start its new application: it may "
         "stay in its boot loader."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadFailureText(c.stage, 157, 38400, Language::English), c.text);
}

} // namespace
