#pragma once
#include "monitor/PackStatus.h"
#include "upgrade/UpgradeChoices.h"
#include "widgets/PageContext.h"

namespace kvtt {

// Process-wide values, owned by main and passed by reference: what the pages share, plus the
// main window's own record of the pack and the upgrade dialog's choices.
struct AppContext : PageContext {
    // The pack as the last monitoring cycles read it.
    PackStatus packStatus;
    // The upgrade dialog's file, boot baud rate and chip, kept between its openings.
    UpgradeChoices upgradeChoices;
};

} // namespace kvtt
