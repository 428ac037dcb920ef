#pragma once
#include "upgrade/HexImage.h"

#include <string>

namespace kvtt {

// What the upgrade dialog remembers between its openings while the program runs: the last
// HEX file chosen, the boot-loader baud index (0/1/2 = 9600/19200/38400) and the chip.
struct UpgradeChoices {
    std::string lastHexPath;
    int bootBaudIndex = 2;
    ChipType chip = ChipType::AVR;
};

} // namespace kvtt
