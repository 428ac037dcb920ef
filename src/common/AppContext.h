#pragma once
#include "common/Clock.h"
#include "common/Language.h"
#include "common/StopSignal.h"
#include "common/RecentFolders.h"
#include "common/WorkerSlot.h"
#include "monitor/PackStatus.h"
#include "protocol/CommSettings.h"
#include "protocol/LinkBusy.h"
#include "protocol/SerialPort.h"
#include "upgrade/UpgradeChoices.h"

#include <atomic>

namespace kvtt {

// Process-wide values, owned by main and passed by reference.
struct AppContext {
    AppContext() { serialPort.setStopSignal(&stopping); }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    // Set when the program is closing: every worker's reads, writes and waits end at once.
    StopSignal stopping;
    // The clock of every worker's waits and reply limits; it sees `stopping`.
    StoppableClock clock{stopping};

    Language language = Language::SimplifiedChinese;
    CommSettings commSettings;
    PackStatus packStatus;
    // The shared port; workers take copies, which carry the stop flag.
    SerialPort serialPort;
    LinkBusy linkBusy;
    WorkerSlot lastWorker;
    // The upgrade dialog's file, boot baud rate and chip, kept between its openings.
    UpgradeChoices upgradeChoices;
    // The folders the file dialogs used last, kept in the settings file.
    RecentFolders recentFolders;

    // Asks every running worker to end and waits for the last started one.
    void stopWorkers()
    {
        stopping.request();
        lastWorker.join();
    }
};

} // namespace kvtt
