#pragma once
#include "common/Clock.h"
#include "common/Language.h"
#include "common/RecentFolders.h"
#include "common/StopSignal.h"
#include "common/WorkerSlot.h"
#include "protocol/CommSettings.h"
#include "protocol/LinkBusy.h"
#include "protocol/SerialPort.h"

namespace kvtt {

// What every page and dialog shares: the language, the serial link and its settings, the one
// worker that uses the link at a time, the stop signal that ends its waits, and the folders
// the file dialogs used last. Owned by main (inside PageContext) and passed by reference.
struct PageContext {
    PageContext() { serialPort.setStopSignal(&stopping); }
    PageContext(const PageContext&) = delete;
    PageContext& operator=(const PageContext&) = delete;

    // Set when the program is closing: every worker's reads, writes and waits end at once.
    StopSignal stopping;
    // The clock of every worker's waits and reply limits; it sees `stopping`.
    StoppableClock clock{stopping};

    Language language = Language::SimplifiedChinese;
    CommSettings commSettings;
    // The shared port; workers take copies, which carry the stop signal.
    SerialPort serialPort;
    LinkBusy linkBusy;
    WorkerSlot lastWorker;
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
