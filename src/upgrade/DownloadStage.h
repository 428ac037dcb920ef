#pragma once
#include "common/Tri.h"
#include "upgrade/UpgradeTexts.h"

#include <string>

namespace kvtt {

// Where a firmware download stands, as its trace reports it.
struct DownloadStage {
    int handshake = 0;      // the boot loader's handshake attempt, 0 before it
    unsigned block = 0;     // the block being sent, counted from 1; 0 before the first
    bool finishing = false; // every block written, the finish frames under way
};

// What stopping the download now would leave the board in (after "if it stops now, ").
inline std::string downloadStopState(const DownloadStage& stage, unsigned blockCount, Language language)
{
    using namespace UpgradeText;
    if (stage.handshake == 0)
        return FlashNotStarted.text(language);
    if (stage.block == 0)
        return FlashEntering.text(language);
    if (stage.finishing)
        return FlashFinishing.text(language);
    return fillText(FlashBlocks, language, std::to_string(stage.block - 1), std::to_string(blockCount));
}

// Why a download failed, told from where it stopped, with what that left the board in and
// what to do; `bootBaud` is the boot loader's baud rate.
inline std::string downloadFailureText(const DownloadStage& stage, unsigned blockCount, unsigned bootBaud,
                                       Language language)
{
    static constexpr Tri NotIntoBootLoader{
        "升级：保护板没有转入引导程序。请检查连线、保护板的电源和串口设置，然后重试。",
        "升級：保護板沒有轉入引導程序。請檢查連線、保護板的電源和串口設定，然後重試。",
        "Upgrade: the board did not go into its boot loader. Check the cable, that the board is powered, and the port "
        "settings, then try again."};
    static constexpr Tri NoHandshake{
        "升级：引导程序没有应答握手（%1 波特）。请检查所选的波特率和芯片类型，然后重试。",
        "升級：引導程序沒有應答握手（%1 波特）。請檢查所選的波特率和芯片類型，然後重試。",
        "Upgrade: the boot loader did not answer the handshake (%1 baud). Check the baud rate and the chip type "
        "chosen, then try again."};
    static constexpr Tri BlockNotConfirmed{"升级：引导程序没有确认第 %1/%2 个数据块。请重新升级。",
                                           "升級：引導程序沒有確認第 %1/%2 個數據塊。請重新升級。",
                                           "Upgrade: the boot loader did not confirm block %1 of %2. Run the upgrade "
                                           "again."};
    static constexpr Tri EndNotConfirmed{"升级：所有数据块已写入，但引导程序没有确认结束。请重新升级。",
                                         "升級：所有數據塊已寫入，但引導程序沒有確認結束。請重新升級。",
                                         "Upgrade: every block was written, but the boot loader did not confirm the "
                                         "end. Run the upgrade again."};
    static constexpr Tri BoardNow{"保护板现在的状态：%1", "保護板現在的狀態：%1", "Where the board is now: %1"};
    std::string text;
    if (stage.handshake == 0)
        return NotIntoBootLoader.text(language);
    if (stage.block == 0)
        text = fillText(NoHandshake, language, std::to_string(bootBaud));
    else if (stage.finishing)
        text = EndNotConfirmed.text(language);
    else
        text = fillText(BlockNotConfirmed, language, std::to_string(stage.block), std::to_string(blockCount));
    return text + "\n" + fillText(BoardNow, language, downloadStopState(stage, blockCount, language));
}

} // namespace kvtt
