// kvtt calibrate cells | temps | current.
#include "cli/Commands.h"
#include "cli/LanguageOption.h"
#include "cli/PortOptions.h"

#include "calibration/CalibrationRequest.h"
#include "calibration/CalibrationTexts.h"
#include "monitor/PackStatus.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>
#include <regex>
#include <set>

namespace kvtt::cli {
namespace {

// Options of every calibrate subcommand, filled by CLI11 while parsing. Only the one subcommand
// that runs reads them, so a single entries list and a single referenceMa serve them all.
struct CalibrateOptions {
    PortOptions port;
    std::string lang = "en";
    bool json = false;
    std::vector<std::string> entries; // N=VALUE
    // The MA argument of charge or discharge; the callback copies it into the job's matching
    // reference.
    std::uint32_t referenceMa = 0;

    Language language() const { return languageOf(lang); }
};

void error(const std::string& message)
{
    std::cerr << "kvtt: " << message << "\n";
}

// Splits "N=VALUE" with N from 1 to `last`; each N once.
bool splitEntry(const std::string& entry, int last, std::set<int>& seen, int& index, std::string& value)
{
    const auto eq = entry.find('=');
    std::uint32_t n = 0;
    // Refuses a missing '=', an empty N ("=5"), a non-number N, N above last and N = 0. For
    // example "3=3312" with last 32 gives index 3 and value "3312".
    if (eq == std::string::npos || eq == 0 || !parseUnsignedEntry(entry.substr(0, eq), static_cast<std::uint32_t>(last), n) ||
        n == 0) {
        error("'" + entry + "' is not N=VALUE with N from 1 to " + std::to_string(last));
        return false;
    }
    index = static_cast<int>(n);
    // seen covers all entries of one command, so "3=1 3=2" fails on the second entry with "3 is
    // given twice".
    if (!seen.insert(index).second) {
        error(std::to_string(index) + " is given twice");
        return false;
    }
    // The value may be empty ("3="); each caller refuses that case itself.
    value = entry.substr(eq + 1);
    return true;
}

bool takeCells(const CalibrateOptions& o, CalibrationJob& job)
{
    std::set<int> seen;
    for (const auto& entry : o.entries) {
        int cell = 0;
        std::string value;
        if (!splitEntry(entry, static_cast<int>(CalibrationCellCount), seen, cell, value))
            return false;
        // Cell N lands at index N-1, and cells not named keep what CalibrationJob{} gave them.
        auto& target = job.cellTargets[static_cast<std::size_t>(cell - 1)];
        // An empty value, a non-number or a value above MaxCellTargetMv is refused with the page's
        // own message, naming the field "CellN".
        if (value.empty() || !parseUnsignedEntry(value, MaxCellTargetMv, target)) {
            error(fillText(CalibrationText::NotAWholeNumber, o.language(), "Cell" + std::to_string(cell),
                           std::to_string(MaxCellTargetMv)));
            return false;
        }
    }
    return true;
}

bool takeTemperatures(const CalibrateOptions& o, CalibrationJob& job)
{
    // The page reads any text leniently; a command line takes only a number.
    static const std::regex number(R"(\s*[+-]?\d+(\.\d*)?\s*)");
    std::set<int> seen;
    for (const auto& entry : o.entries) {
        int row = 0;
        std::string value;
        if (!splitEntry(entry, static_cast<int>(CalibrationSensorCount), seen, row, value))
            return false;
        // The pattern allows surrounding spaces, a sign and a fraction after a dot. So "25.3", "
        // -10.5 " and "25." pass, but ".5" and an empty value do not.
        if (!std::regex_match(value, number)) {
            error("'" + value + "' is not a temperature in degrees Celsius (such as 25.3 or -10.5)");
            return false;
        }
        const std::int32_t tenths = parseTemperatureEntry(value);
        // The range is checked on the parsed value after the pattern has matched, and the message
        // names the row "NTCn".
        if (!temperatureInRange(tenths)) {
            error(fillText(CalibrationText::TemperatureOutOfRange, o.language(), "NTC" + std::to_string(row)));
            return false;
        }
        job.temperatureTargets[static_cast<std::size_t>(row - 1)] = tenths;
    }
    return true;
}

const char* requestName(CalibrationRequest request)
{
    // VoltageTemperature breaks out of the switch and reaches the final return, as does any value
    // the switch does not list.
    switch (request) {
    case CalibrationRequest::IdleCurrent: return "idle";
    case CalibrationRequest::ChargeCurrent: return "charge";
    case CalibrationRequest::DischargeCurrent: return "discharge";
    case CalibrationRequest::VoltageTemperature: break;
    }
    return "voltage-temperature";
}

int run(const CalibrateOptions& o, const CalibrationJob& job)
{
    const Language lang = o.language();
    // The reference checks need no board.
    if (job.request == CalibrationRequest::ChargeCurrent || job.request == CalibrationRequest::DischargeCurrent) {
        const std::uint32_t reference =
            job.request == CalibrationRequest::ChargeCurrent ? job.chargeReference : job.dischargeReference;
        const auto check = job.request == CalibrationRequest::ChargeCurrent ? checkChargeCalibration
                                                                            : checkDischargeCalibration;
        // With no live reading (std::nullopt) only the reference itself is judged. Such a refusal
        // ends the command before any port is resolved or opened.
        if (const CurrentRefusal r = check(reference, std::nullopt); r != CurrentRefusal::None) {
            error(currentRefusalText(r).text(lang));
            return ExitFailure;
        }
    }

    SerialPort serial;
    int com = 0;
    std::string name, problem;
    // A port that cannot be resolved is a usage error (exit 2). An open failure adds the port name
    // and the serial layer's reason (exit 3).
    if (!o.port.resolve(serial, com, name, problem)) {
        error(problem);
        return ExitUsage;
    }
    if (!serial.open(com, o.port.baud, o.port.stopBitCode())) {
        error(std::string(CalibrationText::OpenFailed.text(lang)) + " (" + name + "): " + openFailureReason(serial, lang));
        return ExitCannotOpen;
    }
    // The direction checks look at the pack's current now; a board that does not report it
    // is not held back here (the calibration itself then tells).
    if (job.request == CalibrationRequest::ChargeCurrent || job.request == CalibrationRequest::DischargeCurrent) {
        RegisterBlock block{};
        std::optional<std::int32_t> live;
        // live stays empty when either the read or the decode fails, and the check below then runs
        // without a live current.
        if (PackStatus status; readRegister(serial, Reg::BasicInfo, block) && decodeBasicInfo(block, status))
            live = liveCurrentMilliamps(status);
        const CurrentRefusal r = job.request == CalibrationRequest::ChargeCurrent
                                     ? checkChargeCalibration(job.chargeReference, live)
                                     : checkDischargeCalibration(job.dischargeReference, live);
        if (r != CurrentRefusal::None) {
            // The port is closed before returning, as on the normal path after runCalibration.
            serial.close();
            error(std::string(currentRefusalText(r).text(lang)) + " (" + std::to_string(*live) + " mA)");
            return ExitFailure;
        }
    }
    // The port is open only while runCalibration runs and is closed before anything is printed.
    const CalibrationOutcome outcome = runCalibration(serial, job);
    serial.close();

    // When setup mode was never entered, only SetupFailed is reported. Otherwise "kvtt factory
    // exit" is passed as the way to leave setup mode.
    const std::string message = outcome.setupEntered ? calibrationMessage(outcome, lang, "kvtt factory exit")
                                                     : CalibrationText::SetupFailed.text(lang);
    // With --json the object goes to stdout whether or not the calibration succeeded. Without it,
    // success goes to stdout and failure to stderr.
    if (o.json) {
        nlohmann::ordered_json j;
        j["request"] = requestName(job.request);
        j["requestCode"] = static_cast<int>(job.request);
        j["setupEntered"] = outcome.setupEntered;
        j["sensorMaskRead"] = outcome.maskRead;
        j["sensorMask"] = outcome.sensorMask;
        j["resultCode"] = static_cast<int>(outcome.result);
        j["writeCount"] = outcome.writeCount;
        j["successful"] = outcome.successful();
        j["message"] = message;
        std::cout << j.dump(2) << std::endl;
    } else if (outcome.successful()) {
        std::cout << message << std::endl;
    }
    if (!outcome.successful() && !o.json)
        error(message);
    // Not entering setup mode is checked before success and always gives ExitNoAnswer.
    if (!outcome.setupEntered)
        return ExitNoAnswer;
    return outcome.successful() ? ExitOk : ExitFailure;
}

} // namespace

void addCalibrateCommands(CLI::App& app, CommandRegistry& registry)
{
    // Held in a shared_ptr so the options outlive this function: CLI11 fills them while parsing,
    // and the callbacks read them afterwards.
    auto opts = std::make_shared<CalibrateOptions>();
    auto* calibrate = app.add_subcommand("calibrate", "Calibrate the board's cell voltages, temperatures and current");
    calibrate->require_subcommand(1);
    calibrate->footer(
        "Each calibration enters setup mode, writes the references and leaves setup mode with the word 0x2828.\n"
        "Exit codes: 0 \"Calibration successful!\"; 1 a reference refused by the checks, a write that failed, or "
        "nothing to write; 2 bad arguments; 3 the port could not be opened; 4 the board gave no answer or refused "
        "setup mode.");
    // common captures by reference and is only called within this function.
    auto common = [&](CLI::App* c) {
        opts->port.add(c);
        addLanguageOption(c, opts->lang);
        c->add_flag("--json", opts->json, "Print the result as JSON (result code, write count, message)");
    };
    // start stores the exit code in registry, which must outlive parsing. A failing take function
    // gives ExitUsage without touching the board, and a null take, as the current commands pass,
    // skips entry parsing.
    auto start = [opts, &registry](CalibrationJob job, bool (*take)(const CalibrateOptions&, CalibrationJob&)) {
        if (take && !take(*opts, job)) {
            registry.exitCode = ExitUsage;
            return;
        }
        registry.exitCode = run(*opts, job);
    };

    auto* cells = calibrate->add_subcommand("cells", "Teach cell voltages: N=MV for cell N (1..32), in mV");
    cells->add_option("entries", opts->entries, "Cell references, e.g. 3=3312 7=3298 (0 leaves a cell as it is)")
        ->required();
    common(cells);
    // Cells and temps start from a default job and only fill its targets; the request stays as
    // CalibrationJob{} sets it.
    cells->callback([start] { start(CalibrationJob{}, takeCells); });

    auto* temps = calibrate->add_subcommand(
        "temps", "Teach temperatures: N=DEGREES for the N-th fitted sensor (the N-th temperature the pack reports)");
    temps->add_option("entries", opts->entries, "Temperature references in degrees Celsius, e.g. 1=25.3 2=-10.5")
        ->required();
    common(temps);
    temps->callback([start] { start(CalibrationJob{}, takeTemperatures); });

    auto* current = calibrate->add_subcommand("current", "Teach the current: the zero point, a charge or a discharge current");
    current->require_subcommand(1);
    auto* idle = current->add_subcommand("idle", "No current flows now: this is the zero point");
    common(idle);
    idle->callback([start] {
        CalibrationJob job;
        job.request = CalibrationRequest::IdleCurrent;
        // Idle carries no reference, so start runs the job with only its request set.
        start(job, nullptr);
    });
    auto* charge = current->add_subcommand("charge", "The pack is charging now with MA mA (at least 100)");
    charge->add_option("MA", opts->referenceMa, "Charge current in mA")->required();
    common(charge);
    charge->callback([start, opts] {
        CalibrationJob job;
        job.request = CalibrationRequest::ChargeCurrent;
        // referenceMa is read when the callback runs, after CLI11 has parsed MA.
        job.chargeReference = opts->referenceMa;
        start(job, nullptr);
    });
    auto* discharge = current->add_subcommand("discharge", "The pack is discharging now with MA mA (a positive number)");
    discharge->add_option("MA", opts->referenceMa, "Discharge current in mA")->required();
    common(discharge);
    discharge->callback([start, opts] {
        CalibrationJob job;
        job.request = CalibrationRequest::DischargeCurrent;
        job.dischargeReference = opts->referenceMa;
        start(job, nullptr);
    });
    for (CLI::App* c : {charge, discharge})
        c->get_option("MA")->check(CLI::Range(0u, MaxCurrentReferenceMa));
}

} // namespace kvtt::cli
