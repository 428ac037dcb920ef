// kvtt monitor --pack NAME=PORT ...: several packs read side by side.
#include "cli/PackMonitor.h"

#include "cli/Commands.h"
#include "cli/CtrlC.h"
#include "cli/MonitorLine.h"

#include "common/FileKind.h"
#include "common/Platform.h"
#include "monitor/DataLog.h"
#include "monitor/PackRounds.h"
#include "monitor/StatusJson.h"
#include "protocol/PortTable.h"
#include "publish/PublishNames.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

namespace kvtt::cli {
namespace {

// The device a port resolves to, for telling two packs on one device apart.
std::string deviceKey(const SerialPort& serial, int comNumber)
{
    // The device is looked up in order: the port's explicit device path, then the path the port
    // table gives for the COM number, and "COMn" as text when neither is known.
    std::string path = serial.devicePathOverride();
    if (path.empty())
        path = PortTable::devicePath(comNumber);
    if (path.empty())
        return "COM" + std::to_string(comNumber);
    // weakly_canonical resolves symbolic links and relative parts, so two spellings of one device
    // compare equal; if it fails, the path is compared as given.
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// Only ASCII A–Z are lowered; every other byte, UTF-8 included, is left as it is.
std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A higher rank is worse. A code not listed here, such as ExitUsage or ExitInterrupted, ranks 1:
// above success, below a partial reading.
int rank(int code)
{
    switch (code) {
    case ExitFailure: return 5;
    case ExitCannotOpen: return 4;
    case ExitNoAnswer: return 3;
    case ExitPartial: return 2;
    case ExitOk: return 0;
    }
    return 1;
}

} // namespace

int worseExitCode(int a, int b)
{
    // On equal rank `a` is kept. For example, worseExitCode(ExitPartial, ExitNoAnswer) gives
    // ExitNoAnswer, because rank 3 beats rank 2.
    return rank(a) >= rank(b) ? a : b;
}

bool preparePacks(const std::vector<std::string>& items, std::vector<PackSetup>& packs, std::string& error)
{
    // On failure `packs` still holds the items accepted before the bad one.
    packs.clear();
    for (const std::string& item : items) {
        const auto eq = item.find('=');
        // This refuses an item with no '=', an empty name ("=COM3") and an empty port ("A="). Only
        // the first '=' splits, so the name never holds one but the port may.
        if (eq == std::string::npos || eq == 0 || eq + 1 == item.size()) {
            error = "--pack takes NAME=PORT (PORT: a COM number or a device path): '" + item + "'";
            return false;
        }
        PackSetup pack;
        pack.name = item.substr(0, eq);
        if (const std::string problem = packNameProblem(pack.name); !problem.empty()) {
            error = "--pack " + item + ": " + problem;
            return false;
        }
        // The name check ignores case: "a=COM3" followed by "A=COM4" is refused, because their log
        // files would clash on a case-insensitive file system.
        for (const PackSetup& other : packs)
            if (lowered(other.name) == lowered(pack.name)) {
                error = "the pack name " + pack.name + " is given twice";
                return false;
            }
        const std::string port = item.substr(eq + 1);
        PortOptions options;
        // Any '/' or '\' makes the port a device path; anything else goes to the port option, as
        // in "COM3".
        if (port.find_first_of("/\\") != std::string::npos)
            options.device = port;
        else
            options.port = port;
        // The SerialPort is held by pointer so its address stays fixed while PackSetup moves into
        // the vector. PackPort and the stop signal keep raw pointers to it.
        pack.serial = std::make_unique<SerialPort>();
        if (!options.resolve(*pack.serial, pack.comNumber, pack.portName, error)) {
            // `error` was filled by resolve and is rewritten here with the item in front.
            error = "--pack " + item + ": " + error;
            return false;
        }
        // The device check runs after resolve so that it compares the resolved devices. Each new
        // pack is checked against every earlier one.
        const std::string key = deviceKey(*pack.serial, pack.comNumber);
        for (const PackSetup& other : packs)
            if (deviceKey(*other.serial, other.comNumber) == key) {
                error = "the packs " + other.name + " and " + pack.name + " are given the same port " + pack.portName;
                return false;
            }
        packs.push_back(std::move(pack));
    }
    return true;
}

std::string packLogPath(const std::string& path, const std::string& pack)
{
    // The extension is looked for only after the last path separator, so a dot in a folder name
    // does not count: "logs.d/pack" with pack A gives "logs.d/pack-A".
    const auto folderEnd = path.find_last_of(PathSeparators);
    const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size(); // no extension (a leading dot names a hidden file)
    // The name goes before the last dot: "a.b.c" gives "a.b-A.c", and ".hidden" gives ".hidden-A".
    return path.substr(0, dot) + "-" + pack + path.substr(dot);
}

int runPackMonitor(const PackMonitorOptions& o)
{
    std::vector<PackSetup> packs;
    std::string error;
    if (!preparePacks(o.packs, packs, error)) {
        std::cerr << "kvtt: " << error << "\n";
        return ExitUsage;
    }
    std::vector<DataLog> logs(packs.size());
    if (!o.logPath.empty()) {
        // Every pack's path is checked before any file is opened, so a refusal for a later pack
        // leaves no log file of an earlier pack opened.
        for (std::size_t i = 0; i < packs.size(); ++i) {
            const std::string path = packLogPath(o.logPath, packs[i].name);
            if (const std::string problem = notARegularFileMessage(path, Language::English); !problem.empty()) {
                std::cerr << "kvtt: cannot log to " << problem << "\n";
                return ExitUsage;
            }
            std::error_code ec;
            // An existing empty file is accepted. With --overwrite the check is skipped.
            if (!o.overwrite && std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) {
                std::cerr << "kvtt: the log file " << path << " already holds data; choose another name or add --overwrite\n";
                return ExitUsage;
            }
        }
        for (std::size_t i = 0; i < packs.size(); ++i) {
            const std::string path = packLogPath(o.logPath, packs[i].name);
            if (!logs[i].open(path, DataLog::Replace::AtFirstRow)) {
                std::cerr << "kvtt: cannot write the log file " << path << "\n";
                return ExitUsage;
            }
        }
    }

    // The guard exists before any worker starts, so a Ctrl+C at any point of the run is seen.
    CtrlC guard(CtrlC::Mode::StopAtOnce);
    std::vector<PackPort> ports;
    for (PackSetup& p : packs)
        ports.push_back({p.name, p.serial.get(), p.comNumber, o.baud, o.stopBitCode});
    PackRounds rounds(ports, std::chrono::milliseconds(o.intervalMs), o.count);
    // Each port waits on the rounds' stop signal, so stop() also ends a read that hangs on a
    // silent board.
    for (PackSetup& p : packs)
        p.serial->setStopSignal(&rounds.stopSignal());

    // `output` serializes stdout and the shared lastCode, cycles and logFailed between pack
    // reports. The log append runs before the lock because each pack writes only its own log.
    std::mutex output;
    // lastCode starts at ExitOk, so a pack that never reports adds nothing to the worst code.
    std::vector<int> lastCode(packs.size(), ExitOk);
    // cycles keeps each pack's last cycle number; if they sum to zero, no cycle reported at all.
    std::vector<int> cycles(packs.size(), 0);
    bool logFailed = false;
    PackRounds::Reports reports;
    reports.done = [&](const PackCycle& c) {
        const PackSetup& pack = packs[c.pack];
        const MonitorCycleResult& r = c.result;
        std::string line;
        if (o.json) {
            nlohmann::json j = statusJson(c.status, r);
            j["pack"] = pack.name;
            j["cycle"] = c.cycle;
            j["opened"] = r.opened;
            line = j.dump();
        } else {
            line = pack.name + "  #" + std::to_string(c.cycle) + "  ";
            if (!r.opened)
                line += "cannot open " + pack.portName + ": " + openFailureReason(*pack.serial);
            else if (!r.answered())
                line += "no reading: " + cycleFailuresText(r, Language::English);
            else
                line += monitorLine(c.status, r);
        }
        bool failedRow = false;
        // A row is logged only for a cycle that answered; failed cycles leave no row.
        if (logs[c.pack].isOpen() && r.answered()) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            failedRow = !logs[c.pack].appendRow(c.status, local);
        }
        std::lock_guard lock(output);
        std::cout << line << std::endl;
        cycles[c.pack] = c.cycle;
        // Only the pack's last cycle counts, chosen in this order: not opened, then no answer,
        // then incomplete, then success.
        lastCode[c.pack] = !r.opened ? ExitCannotOpen : !r.answered() ? ExitNoAnswer : !r.complete() ? ExitPartial : ExitOk;
        // A failed row stops every pack, and the run then ends with ExitFailure.
        if (failedRow) {
            std::cerr << "kvtt: cannot write to the log file " << logs[c.pack].failedPath() << ": "
                      << std::strerror(logs[c.pack].lastError()) << "; logging stopped at row " << c.cycle << std::endl;
            logFailed = true;
            rounds.stop();
        } else if (logs[c.pack].isOpen() && r.answered() && logs[c.pack].restarted()) {
            std::cerr << "kvtt: " << pack.name << ": the log file " << logs[c.pack].currentPath()
                      << " was deleted or moved; the log goes on in a new file of that name, from cycle " << c.cycle
                      << std::endl;
        }
    };
    std::thread worker([&] { rounds.run(reports); });
    // Ctrl+C (or SIGTERM) stops every pack's worker, also those waiting on a silent board.
    std::atomic<bool> ended{false};
    // The watcher polls the guard every 50 ms and turns a Ctrl+C into rounds.stop(). Once the
    // worker ends, `ended` lets it leave within one poll.
    std::thread watcher([&] {
        while (!ended.load()) {
            if (guard.stopped()) {
                rounds.stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The worker is joined first, then `ended` is set, then the watcher is joined; a watcher still
    // looping would otherwise never end.
    worker.join();
    ended = true;
    watcher.join();
    // A failed log outranks every pack's code.
    if (logFailed)
        return ExitFailure;
    int code = ExitOk;
    int done = 0;
    for (std::size_t i = 0; i < packs.size(); ++i) {
        code = worseExitCode(code, lastCode[i]);
        done += cycles[i];
    }
    // Interrupted is returned only when Ctrl+C came before any cycle reported. Otherwise the worst
    // last code wins: pack A last ok and pack B partial gives ExitPartial.
    return done == 0 && guard.stopped() ? ExitInterrupted : code;
}

} // namespace kvtt::cli
