// kvtt status, kvtt monitor, kvtt ports.
#include "cli/BoardLink.h"
#include "cli/Commands.h"
#include "cli/OptionChecks.h"
#include "cli/CtrlC.h"
#include "cli/MonitorLine.h"
#include "cli/PackMonitor.h"
#include "cli/PortOptions.h"

#include "common/FileKind.h"
#include "common/Gbk.h"
#include "common/Platform.h"
#include "common/Utf8Path.h"
#include "monitor/DataLog.h"
#include "monitor/MonitorCycle.h"
#include "monitor/PackStatus.h"
#include "monitor/StatusJson.h"
#include "protocol/LinkTexts.h"
#include "protocol/PortCheck.h"
#include "protocol/PortPermission.h"
#include "protocol/PortTable.h"
#include "protocol/SerialPort.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

namespace kvtt::cli {
namespace {

// The status and monitor commands always word failures in English.
std::string failuresText(const MonitorCycleResult& r)
{
    return cycleFailuresText(r, Language::English);
}

// What the cycle read, and only that: a request that failed shows as not read, never as the
// zeros or old values its fields hold.
void printStatus(std::ostream& out, const PackStatus& s, const MonitorCycleResult& r)
{
    // Prints the part's failure in place of its values, so a missing part never shows stale or
    // zero fields.
    auto notRead = [&](StatusPart part) {
        out << "Not read:            " << partFailureText(part, r.failure(part), Language::English) << "\n";
    };
    // Basic info covers the summary, the FET and protection lines and the temperatures; without it
    // those lines are left out entirely rather than shown as off or zero.
    if (r.basicInfo) {
        out << "Pack voltage:        " << formatTotalVoltage(s.totalVoltage) << " V\n"
            << "Current:             " << formatCurrent(s.current) << " A\n"
            << "State of charge:     " << int(s.stateOfCharge) << " %\n"
            << "Remaining capacity:  " << formatCapacity(s.remainingCapacity) << " mAh\n"
            << "Nominal capacity:    " << formatCapacity(s.nominalCapacity) << " mAh\n"
            << "Cycles:              " << s.cycleCount << "\n"
            << "Production date:     " << formatProductionDate(s.productionDate) << "\n"
            << "Software version:    " << formatSoftwareVersion(s.softwareVersion) << "\n";
    } else {
        notRead(StatusPart::BasicInfo);
    }
    if (r.hardwareVersion)
        out << "Hardware version:    " << Gbk::toUtf8(hardwareVersionText(s)) << "\n";
    else
        notRead(StatusPart::HardwareVersion);
    if (r.basicInfo) {
        out << "Charge FET:          " << ((s.fetFlags & ChargeFetOn) ? "on" : "off") << "\n"
            << "Discharge FET:       " << ((s.fetFlags & DischargeFetOn) ? "on" : "off") << "\n"
            << "Protection:          " << protectionText(s.protectionFlags) << "\n";
    }
    if (r.cellVoltages) {
        // Without basic info the cell count is unknown, so the heading gives how many voltages
        // came back instead.
        if (r.basicInfo)
            out << "Cells (" << int(s.cellCount) << "):\n";
        else
            out << "Cells (" << r.cellVoltageCount << " voltages, count not known):\n";
        // Numbers below 10 get an extra space so "   1:" and "  10:" line up; bit i of
        // balanceFlags marks cell i + 1 as balancing, shown only when basic info, which holds
        // those flags, was read.
        for (std::size_t i = 0; i < cellsToShow(s, r); ++i)
            out << "  " << (i + 1 < 10 ? " " : "") << i + 1 << ": " << formatCellVoltage(s.cellVoltages[i]) << " V"
                << (r.basicInfo && (s.balanceFlags & (1u << i)) ? "  balancing" : "") << "\n";
    } else {
        notRead(StatusPart::CellVoltages);
    }
    if (r.basicInfo) {
        out << "Temperatures (" << int(s.temperatureCount) << "):\n";
        for (std::size_t i = 0; i < shownTemperatureCount(s); ++i)
            out << "  T" << i + 1 << ": " << formatTemperature(s.temperatures[i]) << " C\n";
    }
}

// One object serves both status and monitor; interval is in milliseconds and count 0 means no
// limit.
struct StatusOptions {
    PortOptions port;
    bool json = false;
    int interval = 1000;
    int count = 0;
    std::string logPath;
    bool overwrite = false;
    std::vector<std::string> packs; // --pack NAME=PORT: several packs side by side
};

int runStatus(const StatusOptions& o)
{
    // StopAtOnce lets Ctrl+C cut the cycle short instead of waiting for it to finish.
    BoardLink link(o.port, BoardLink::Interrupt::StopAtOnce);
    if (!link.resolved()) {
        std::cerr << "kvtt: " << link.usageError() << "\n";
        return ExitUsage;
    }
    PackStatus status;
    std::atomic<std::int32_t> state{MonitorIdle};
    const auto r = runMonitorCycle(link.serial(), link.comNumber(), link.baudRate(), link.stopBitCode(), status, state,
                                   {}, link.clock());
    // A cycle cut short is reported as interrupted before any of its results are looked at.
    if (link.stopped())
        return ExitInterrupted;
    if (!r.opened) {
        std::cerr << "kvtt: cannot open the port " << link.openFailure(Language::English) << "\n";
        return ExitCannotOpen;
    }
    // The hardware version alone is no reading of the pack.
    if (!r.answered()) {
        // With --json, a failed reading still prints what statusJson makes of it, after the
        // message on standard error.
        std::cerr << "kvtt: no reading from the board on " << link.name() << " at " << link.baudRate()
                  << " baud: " << failuresText(r) << "\n";
        if (o.json)
            std::cout << statusJson(status, r).dump() << std::endl;
        return ExitNoAnswer;
    }
    // The reading is printed first and the partial warning follows, so a partial reading still
    // shows every part that was read.
    if (o.json)
        std::cout << statusJson(status, r).dump() << std::endl;
    else
        printStatus(std::cout, status, r);
    if (!r.complete()) {
        std::cerr << "kvtt: a partial reading: " << failuresText(r) << "\n";
        return ExitPartial;
    }
    return ExitOk;
}

int runMonitor(const StatusOptions& o)
{
    // --pack hands the whole run to runPackMonitor, which takes each pack's port from its
    // NAME=PORT; a --port or --device beside it is refused.
    if (!o.packs.empty()) {
        if (!o.port.port.empty() || !o.port.device.empty()) {
            std::cerr << "kvtt: --pack names each pack's port: give it without --port or --device\n";
            return ExitUsage;
        }
        return runPackMonitor({o.packs, o.port.baud, o.port.stopBitCode(), o.json, o.interval, o.count, o.logPath,
                               o.overwrite});
    }
    // Ctrl+C ends the command within moments, even while a read waits on a silent board; the
    // cycle it cuts short is neither shown nor logged.
    BoardLink link(o.port, BoardLink::Interrupt::StopAtOnce);
    if (!link.resolved()) {
        std::cerr << "kvtt: " << link.usageError() << "\n";
        return ExitUsage;
    }
    DataLog log;
    if (!o.logPath.empty()) {
        // A log path that names something other than a regular file is refused before anything is
        // opened.
        if (const std::string problem = notARegularFileMessage(o.logPath, Language::English); !problem.empty()) {
            std::cerr << "kvtt: cannot log to " << problem << "\n";
            return ExitUsage;
        }
        std::error_code ec;
        // An existing log that holds data is refused without --overwrite; an empty one may be
        // reused.
        if (!o.overwrite && std::filesystem::exists(pathOf(o.logPath), ec) &&
            std::filesystem::file_size(pathOf(o.logPath), ec) > 0) {
            std::cerr << "kvtt: the log file " << o.logPath << " already holds data; choose another name or add --overwrite\n";
            return ExitUsage;
        }
        // An old log is replaced only once the first row is ready: when the port cannot be
        // opened or the board never answers, it keeps what it held.
        if (!log.open(o.logPath, DataLog::Replace::AtFirstRow)) {
            std::cerr << "kvtt: cannot write the log file " << o.logPath << "\n";
            return ExitUsage;
        }
    }
    PackStatus status;
    std::atomic<std::int32_t> state{MonitorIdle};
    int exitCode = ExitOk;
    int completed = 0;
    bool logFailed = false;
    // Runs until stopped or, with --count N, through cycle N.
    for (int cycle = 1; !link.stopped() && (o.count == 0 || cycle <= o.count); ++cycle) {
        const auto started = std::chrono::steady_clock::now();
        const auto r = runMonitorCycle(link.serial(), link.comNumber(), link.baudRate(), link.stopBitCode(), status,
                                       state, {}, link.clock());
        // A cycle cut short by Ctrl+C is dropped: it is not counted, shown or logged.
        if (link.stopped())
            break;
        ++completed;
        // A cycle shows what it read and nothing else: no value of an earlier cycle stands in
        // for one that failed.
        if (o.json) {
            // JSON lines carry the cycle number and whether the port opened, so every cycle,
            // failed or not, is still one line.
            nlohmann::json j = statusJson(status, r);
            j["cycle"] = cycle;
            j["opened"] = r.opened;
            std::cout << j.dump() << std::endl;
        } else if (!r.opened) {
            std::cout << "#" << cycle << "  cannot open " << link.openFailure(Language::English) << std::endl;
        } else if (!r.answered()) {
            std::cout << "#" << cycle << "  no reading: " << failuresText(r) << std::endl;
        } else {
            std::cout << "#" << cycle << "  " << monitorLine(status, r) << std::endl;
        }
        // Only cycles that answered become rows; a failed cycle leaves no row.
        if (log.isOpen() && r.answered()) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            // The row is stamped with local wall-clock time, not the steady clock that paces the
            // cycles.
            localtime_r(&now, &local);
            if (!log.appendRow(status, local)) {
                // ReplacedError means another file now holds the log's name; any other error is an
                // errno value put into words.
                const std::string cause = log.lastError() == DataLog::ReplacedError
                                              ? "another file has taken its name (it is left as it is)"
                                              : std::strerror(log.lastError());
                std::cerr << "kvtt: cannot write to the log file " << log.failedPath() << ": " << cause
                          << "; logging stopped at row " << cycle << std::endl;
                logFailed = true;
                // A log that cannot be written ends monitoring, and the command then returns
                // ExitFailure.
                break;
            }
            if (log.restarted())
                std::cerr << "kvtt: the log file " << log.currentPath()
                          << " was deleted or moved; the log goes on in a new file of that name, from cycle " << cycle
                          << std::endl;
        }
        // exitCode tracks only the latest cycle: a later good cycle clears an earlier failure.
        exitCode = !r.opened ? ExitCannotOpen : !r.answered() ? ExitNoAnswer : !r.complete() ? ExitPartial : ExitOk;
        // After the last counted cycle the loop ends without waiting out the interval.
        if (o.count != 0 && cycle == o.count)
            break;
        // Intervals run from cycle start to cycle start: with 1000 ms and a 300 ms cycle it sleeps
        // 700 ms, and a cycle longer than the interval is followed at once.
        const auto next = started + std::chrono::milliseconds(o.interval);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
        if (left.count() > 0)
            link.clock().sleep(static_cast<std::uint32_t>(left.count()));
    }
    if (logFailed)
        return ExitFailure;
    // Stopped before any cycle was done: nothing was read.
    return completed == 0 && link.stopped() ? ExitInterrupted : exitCode;
}

} // namespace

// Both status and monitor parse into the same opts, and each callback holds a copy of the shared
// pointer, keeping it alive.
void addStatusCommands(CLI::App& app, CommandRegistry& registry)
{
    auto opts = std::make_shared<StatusOptions>();

    auto* status = app.add_subcommand("status", "Read the pack once (one monitoring cycle) and show it");
    // The port options are added to each subcommand separately, each time writing into the same
    // PortOptions.
    opts->port.add(status);
    status->add_flag("--json", opts->json, "Print one JSON object with the raw values");
    status->callback([opts, &registry] { registry.exitCode = runStatus(*opts); });

    auto* monitor = app.add_subcommand("monitor", "Read the pack repeatedly, one line a cycle, until Ctrl+C");
    opts->port.add(monitor);
    monitor->add_flag("--json", opts->json, "One JSON object a line");
    monitor->add_option("--interval", opts->interval, "Milliseconds from one cycle's start to the next")
        ->capture_default_str()->check(wholeNumber(100, 3600000));
    monitor->add_option("--count", opts->count, "Stop after N cycles (0 = until interrupted)")
        ->capture_default_str()->check(wholeNumber(0, 2147483647));
    monitor->add_option("--log", opts->logPath,
                        "Record every cycle that answered in FILE.xls (tab-separated, GBK; continues in 1#-FILE.xls "
                        "after 14400 rows)")
        ->check(fileName());
    monitor->add_flag("--overwrite", opts->overwrite, "Empty an existing log file instead of refusing it");
    // allow_extra_args(false) makes each --pack take one value, so several packs need several
    // --pack options.
    monitor->add_option("--pack", opts->packs,
                        std::string(PackOptionHelp) + ". Each pack has its own worker, and with --log its own log "
                        "(FILE-NAME.xls); lines start with the pack's name")
        ->type_name("NAME=PORT")
        ->allow_extra_args(false);
    monitor->callback([opts, &registry] { registry.exitCode = runMonitor(*opts); });

    auto* ports = app.add_subcommand("ports", "List the COM ports that can be opened now, with their devices");
    ports->callback([&registry] {
        // COM n, its device, and on Windows the name the system gives the port, when it has one.
        const PortSurvey survey = surveyPorts();
        // Each port that can be opened now is printed as COM n, a tab and its device path.
        for (const int n : survey.available) {
            const std::string device = PortTable::devicePath(n);
            const std::string name = PortTable::description(n);
            std::cout << "COM" << n << "\t" << device;
            // The system's name for the port is added only on Windows builds, and only when there
            // is one.
            if (WindowsBuild && !name.empty())
                std::cout << "\t" << name;
            std::cout << "\n";
        }
        const bool found = !survey.available.empty();
        if (!found) {
            // Say why: ports this user may not open are the usual cause on a fresh system.
            auto names = [](const std::vector<int>& numbers) {
                std::string list;
                for (int n : numbers)
                    list += (list.empty() ? "" : ", ") + portDisplayName(n, PortTable::devicePath(n));
                return list;
            };
            if (!survey.noPermission.empty())
                std::cerr << "kvtt: " << noPermissionMessage(names(survey.noPermission), Language::English) << "\n";
            if (!survey.busy.empty())
                std::cerr << "kvtt: in use by another program: " << names(survey.busy) << "\n";
            // Neither list holds anything, so no serial port was found at all.
            if (survey.noPermission.empty() && survey.busy.empty())
                std::cerr << "kvtt: no serial port can be opened (is the adapter plugged in?)\n";
        }
        // An empty list gives ExitCannotOpen, even though the survey itself worked.
        registry.exitCode = found ? ExitOk : ExitCannotOpen;
    });
}

} // namespace kvtt::cli
