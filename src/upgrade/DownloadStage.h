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

} // namespace kvtt
