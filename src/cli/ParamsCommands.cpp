// kvtt params read | write | show | diff.
#include "cli/Commands.h"
#include "cli/CtrlC.h"
#include "cli/PortOptions.h"

#include "common/Gbk.h"
#include "common/Tri.h"
#include "params/PageValues.h"
#include "params/ParameterFile.h"
#include "params/ParameterSequences.h"
#include "params/ParameterTexts.h"
#include "protocol/Registers.h"
#include "protocol/SerialPort.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace kvtt::cli {
namespace {

namespace Msg {
constexpr Tri SetupRefused{"板子没有应答或拒绝进入设置模式，未读取或写入任何参数。",
                           "板子沒有應答或拒絕進入設置模式，未讀取或寫入任何參數。",
                           "The board did not answer or refused setup mode; nothing was read or written."};
constexpr Tri ReadStoppedAt{"（在寄存器%1处中止，板子可能仍在设置模式）", "（在寄存器%1處中止，板子可能仍在設置模式）",
                            "(stopped at register %1; the board may still be in setup mode)"};
constexpr Tri WriteStoppedAt{
    "写入参数在寄存器%1处中止：之前的寄存器已写入，其余保持原值，板子可能仍在设置模式。",
    "寫入參數在寄存器%1處中止：之前的寄存器已寫入，其餘保持原值，板子可能仍在設置模式。",
    "Writing the parameters stopped at register %1: the registers before it were written, the others keep their "
    "old values; the board may still be in setup mode."};
constexpr Tri Written{"参数写入成功。", "參數寫入成功。", "Parameters written."};
constexpr Tri Saved{"已保存%1", "已保存%1", "Saved %1"};
constexpr Tri Same{"板子与文件的参数一致。", "板子與文件的參數一致。", "The board and the file hold the same parameters."};
constexpr Tri Differ{"%1个参数不一致。", "%1個參數不一致。", "%1 parameter(s) differ."};
constexpr Tri Reading{"正在读取参数", "正在讀取參數", "Reading parameters"};
constexpr Tri Writing{"正在写入参数", "正在寫入參數", "Writing parameters"};
} // namespace Msg

struct ParamsOptions {
    PortOptions port;
    std::string lang = "en";
    std::string output;
    std::string file;
    bool json = false;

    Language language() const
    {
        if (lang == "zh-CN")
            return Language::SimplifiedChinese;
        if (lang == "zh-TW")
            return Language::TraditionalChinese;
        return Language::English;
    }
};

std::string fill(const Tri& pattern, Language language, const std::string& value)
{
    std::string out = pattern.text(language);
    if (auto p = out.find("%1"); p != std::string::npos)
        out.replace(p, 2, value);
    return out;
}

std::string hexRegister(int reg)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", reg);
    return text;
}

void error(const std::string& message)
{
    std::cerr << "kvtt: " << message << "\n";
}

// One line of the engineering view: the English label, the value with its unit, the key.
struct Row {
    std::string key;
    std::string label;
    std::string value;
};

std::string withUnit(const std::string& value, const char* unit)
{
    return *unit ? value + " " + unit : value;
}

std::string listValue(int index, std::span<const std::uint32_t> list, const char* unit)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return "index " + std::to_string(index) + " (not in the list)";
    return withUnit(std::to_string(list[static_cast<std::size_t>(index)]), unit);
}

std::string date(const PageValues& p)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", p.year, p.month, p.day);
    return text;
}

std::vector<Row> rows(const PageValues& p)
{
    namespace L = ParameterLists;
    std::vector<Row> out;
    auto add = [&](const char* key, const std::string& value) {
        const FieldLabel* l = fieldLabel(key);
        out.push_back({key, l->label.en, withUnit(value, l->unit)});
    };
    auto num = [&](const char* key, std::int64_t v) { add(key, std::to_string(v)); };
    auto part = [&](const char* key, const Tri& label, const std::string& value) {
        out.push_back({key, label.en, value});
    };
    num("DesignCapacity", p.DesignCapacity);
    num("CycleCapacity", p.CycleCapacity);
    num("FullChargeVol", p.FullChargeVol);
    num("ChargeEndVol", p.ChargeEndVol);
    add("DischargingRate", p.DischargingRate);
    add("ManufactureDate", date(p));
    num("SerialNumber", p.SerialNumber);
    num("CycleCount", p.CycleCount);
    num("ChgOverTemp", p.ChgOverTemp);
    num("ChgOTRelease", p.ChgOTRelease);
    num("ChgLowTemp", p.ChgLowTemp);
    num("ChgUTRelease", p.ChgUTRelease);
    num("DisOverTemp", p.DisOverTemp);
    num("DsgOTRelease", p.DsgOTRelease);
    num("DisLowTemp", p.DisLowTemp);
    num("DsgUTRelease", p.DsgUTRelease);
    num("PackOverVoltage", p.PackOverVoltage);
    num("PackOVRelease", p.PackOVRelease);
    num("PackUnderVoltage", p.PackUnderVoltage);
    num("PackUVRelease", p.PackUVRelease);
    num("CellOverVoltage", p.CellOverVoltage);
    num("CellOVRelease", p.CellOVRelease);
    num("CellUnderVoltage", p.CellUnderVoltage);
    num("CellUVRelease", p.CellUVRelease);
    num("OverChargeCurrent", p.OverChargeCurrent);
    num("OverDisCurrent", p.OverDisCurrent);
    num("BalanceStartVoltage", p.BalanceStartVoltage);
    num("BalanceWindow", p.BalanceWindow);
    add("SenseResistor", p.SenseResistor);
    std::string functions;
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        if (p.functions[static_cast<std::size_t>(b)])
            functions += (functions.empty() ? "" : ", ") + std::string(ParameterLabels::FunctionBoxes[b]);
    add("BatteryConfig", functions.empty() ? "none" : functions);
    std::string ntc;
    for (int b = 0; b < NtcCount; ++b)
        if (p.ntc[static_cast<std::size_t>(b)])
            ntc += (ntc.empty() ? "NTC" : ", NTC") + std::to_string(b + 1);
    add("NtcConfig", ntc.empty() ? "none" : ntc);
    const int cells = p.packNumberIndex + L::FirstPackNumber;
    add("PackNum", p.packNumberIndex >= 0 && p.packNumberIndex < L::PackNumberCount
                       ? std::to_string(cells) + " cells"
                       : std::to_string(cells) + " cells (not in the list 3 to 30)");
    num("fet_ctrl_time_set", p.fet_ctrl_time_set);
    num("led_disp_time_set", p.led_disp_time_set);
    num("VoltageCap80", p.VoltageCap80);
    num("VoltageCap60", p.VoltageCap60);
    num("VoltageCap40", p.VoltageCap40);
    num("VoltageCap20", p.VoltageCap20);
    num("HardCellOverVoltage", p.HardCellOverVoltage);
    num("HardCellUnderVoltage", p.HardCellUnderVoltage);
    part("HardChgOverCurrent", ParameterLabels::ShortCircuit, listValue(p.shortCircuitIndex, L::ShortCircuitMv, "mV"));
    part("HardChgOverCurrent", ParameterLabels::ShortCircuitDelay,
         listValue(p.shortCircuitDelayIndex, L::ShortCircuitDelayUs, "us"));
    out.push_back({"HardChgOverCurrent", ParameterLabels::Doubling, p.doubling ? "on" : "off"});
    part("HardDsgOverCurrent", ParameterLabels::OverCurrent2, listValue(p.overCurrent2Index, L::OverCurrent2Mv, "mV"));
    part("HardDsgOverCurrent", ParameterLabels::OverCurrent2Delay,
         listValue(p.overCurrent2DelayIndex, L::OverCurrent2DelayMs, "ms"));
    part("HardTime", ParameterLabels::OverVoltageDelay, listValue(p.overVoltageDelayIndex, L::OverVoltageDelayS, "S"));
    part("HardTime", ParameterLabels::UnderVoltageDelay, listValue(p.underVoltageDelayIndex, L::UnderVoltageDelayS, "S"));
    add("SCReleaseTime", p.scReleaseIndex >= 0 && p.scReleaseIndex < L::ScReleaseCount
                             ? std::to_string(p.scReleaseIndex)
                             : std::to_string(p.scReleaseIndex) + " (not in the list 0 to 199)");
    num("ChgUTDelay", p.ChgUTDelay);
    num("ChgOTDelay", p.ChgOTDelay);
    num("DsgUTDelay", p.DsgUTDelay);
    num("DsgOTDelay", p.DsgOTDelay);
    num("PackUVDelay", p.PackUVDelay);
    num("PackOVDelay", p.PackOVDelay);
    num("CellUVDelay", p.CellUVDelay);
    num("CellOVDelay", p.CellOVDelay);
    num("ChgOCDelay", p.ChgOCDelay);
    num("ChgOCRDelay", p.ChgOCRDelay);
    num("DsgOCDelay", p.DsgOCDelay);
    num("DsgOCRDelay", p.DsgOCRDelay);
    add("ManufacturerName", Gbk::toUtf8(p.ManufacturerName));
    add("DeviceName", Gbk::toUtf8(p.DeviceName));
    add("BarCode", Gbk::toUtf8(p.BarCode));
    return out;
}

// The label padded to `width` terminal columns (Chinese characters take two).
std::string padded(const std::string& label, std::size_t width = 26)
{
    std::size_t columns = 0;
    for (std::size_t i = 0; i < label.size();) {
        const auto b = static_cast<unsigned char>(label[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return label + std::string(columns < width ? width - columns : 1, ' ');
}

void printRows(const std::vector<Row>& list)
{
    for (const auto& r : list)
        std::cout << padded(r.label) << " " << r.value << "\n";
}

void printCounters(const PageValues& p)
{
    std::cout << "Protection Count\n";
    for (std::size_t i = 0; i < ProtectionCountCount; ++i)
        std::cout << "  " << padded(ParameterLabels::Counters[i].en, 24) << " " << p.counts[i] << "\n";
}

// One object keyed by the parameter file's keys, each with its page value.
nlohmann::ordered_json toJson(const ParameterSet& set, bool withCounters)
{
    const PageValues p = pageValuesFromSet(set);
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    const std::map<std::string, nlohmann::json> pageForms{
        {"DesignCapacity", p.DesignCapacity},         {"CycleCapacity", p.CycleCapacity},
        {"DischargingRate", p.DischargingRate},       {"ManufactureDate", date(p)},
        {"ChgOverTemp", p.ChgOverTemp},               {"ChgOTRelease", p.ChgOTRelease},
        {"ChgLowTemp", p.ChgLowTemp},                 {"ChgUTRelease", p.ChgUTRelease},
        {"DisOverTemp", p.DisOverTemp},               {"DsgOTRelease", p.DsgOTRelease},
        {"DisLowTemp", p.DisLowTemp},                 {"DsgUTRelease", p.DsgUTRelease},
        {"PackOverVoltage", p.PackOverVoltage},       {"PackOVRelease", p.PackOVRelease},
        {"PackUnderVoltage", p.PackUnderVoltage},     {"PackUVRelease", p.PackUVRelease},
        {"OverChargeCurrent", p.OverChargeCurrent},   {"OverDisCurrent", p.OverDisCurrent},
        {"SenseResistor", p.SenseResistor},           {"PackNum", p.packNumberIndex + ParameterLists::FirstPackNumber},
    };
    for (const NumericField& f : numericFields()) {
        if (auto it = pageForms.find(f.key); it != pageForms.end())
            j[f.key] = it->second;
        else if (f.slot == FieldSlot::Word)
            j[f.key] = f.get(set) & 0xFFFF; // shown as it is
        else
            j[f.key] = f.get(set) & 0xFF;   // byte fields: seconds, list indices and bit sets
    }
    for (TextField t : AllTextFields)
        j[textFieldKey(t)] = Gbk::toUtf8(parameterText(set, t));
    if (withCounters)
        j["ProtectionCounts"] = std::vector<std::uint32_t>(set.ProtectionCounts.begin(), set.ProtectionCounts.end());
    return j;
}

// Shows progress on a terminal only.
ParameterProgress terminalProgress(const Tri& what, Language language)
{
    if (!::isatty(STDERR_FILENO))
        return {};
    const std::string title = what.text(language);
    return [title](int position) {
        const int shown = std::min(position, ParameterProgressRange);
        std::cerr << "\r" << title << " [" << std::string(static_cast<std::size_t>(shown / 2), '#')
                  << std::string(static_cast<std::size_t>((ParameterProgressRange - shown) / 2), '.') << "] "
                  << shown * 100 / ParameterProgressRange << "%" << std::flush;
    };
}

void endProgress()
{
    if (::isatty(STDERR_FILENO))
        std::cerr << "\n";
}

bool openBoard(const ParamsOptions& o, SerialPort& serial, ParameterLink& link, std::string& name)
{
    std::string problem;
    if (!o.port.resolve(serial, link.comNumber, name, problem)) {
        error(problem);
        return false;
    }
    link.baudRate = o.port.baud;
    link.stopBitCode = o.port.stopBitCode();
    return true;
}

// Reads the board; prints the failure and returns its exit code, or ExitOk.
int readBoard(const ParamsOptions& o, ParameterSet& set)
{
    const Language lang = o.language();
    SerialPort serial;
    ParameterLink link;
    std::string name;
    if (!openBoard(o, serial, link, name))
        return ExitUsage;
    const auto r = readParameters(serial, link, set, terminalProgress(Msg::Reading, lang));
    endProgress();
    if (!r.opened) {
        error(std::string(ParameterMessages::ReadOpenFailed) + " (" + name + ")");
        return ExitCannotOpen;
    }
    if (r.ok())
        return ExitOk;
    if (r.failedRegister == 0x00) {
        error(std::string(ParameterMessages::ReadError.text(lang)) + "\n" + Msg::SetupRefused.text(lang));
        return ExitNoAnswer;
    }
    error(std::string(ParameterMessages::ReadError.text(lang)) + " " + fill(Msg::ReadStoppedAt, lang, hexRegister(r.failedRegister)));
    return ExitFailure;
}

// Loads a parameter file; prints the failure and returns its exit code, or ExitOk.
int loadFile(const ParamsOptions& o, ParameterSet& set)
{
    set = ParameterSet{};
    switch (readParameterFile(o.file, set)) {
    case ParameterFileResult::Ok: return ExitOk;
    case ParameterFileResult::CannotOpen:
        error(std::string(ParameterMessages::OpenFailed.text(o.language())) + ": " + o.file);
        return ExitUsage;
    case ParameterFileResult::WrongType: break;
    }
    error(std::string(ParameterMessages::WrongFileType.text(o.language())) + " (" + o.file + ")");
    return ExitUsage;
}

int runRead(const ParamsOptions& o)
{
    ParameterSet set;
    if (const int code = readBoard(o, set); code != ExitOk)
        return code;
    if (o.json) {
        std::cout << toJson(set, true).dump(2) << std::endl;
    } else {
        const PageValues p = pageValuesFromSet(set);
        printRows(rows(p));
        printCounters(p);
    }
    // Saved after showing, so that a file that cannot be written loses nothing that was read.
    if (!o.output.empty()) {
        if (!writeParameterFile(o.output, set)) {
            error(std::string(ParameterMessages::SaveOpenFailed) + ": " + o.output);
            return ExitFailure;
        }
        std::cerr << fill(Msg::Saved, o.language(), o.output) << "\n";
    }
    return ExitOk;
}

int runShow(const ParamsOptions& o)
{
    ParameterSet set;
    if (const int code = loadFile(o, set); code != ExitOk)
        return code;
    if (o.json)
        std::cout << toJson(set, false).dump(2) << std::endl;
    else
        printRows(rows(pageValuesFromSet(set)));
    return ExitOk;
}

int runWrite(const ParamsOptions& o)
{
    const Language lang = o.language();
    ParameterSet fromFile;
    if (const int code = loadFile(o, fromFile); code != ExitOk)
        return code;
    // The file's values pass the same gate as the page's before anything is sent.
    ParameterSet set;
    const CollectResult checked = collectParameters(pageValuesFromSet(fromFile), lang, set);
    if (!checked) {
        error(checked.message);
        return ExitFailure;
    }
    // Values the page cannot hold exactly (a temperature off the whole-degree grid, an
    // over-temperature below 0 C) reach the board as the page shows them: say so.
    for (const NumericField& f : numericFields()) {
        const std::uint32_t before = f.slot == FieldSlot::Word ? f.get(fromFile) & 0xFFFF : f.get(fromFile) & 0xFF;
        const std::uint32_t after = f.slot == FieldSlot::Word ? f.get(set) & 0xFFFF : f.get(set) & 0xFF;
        if (before != after)
            std::cerr << "kvtt: note: " << f.key << " " << before << " is written as " << after << "\n";
    }
    SerialPort serial;
    ParameterLink link;
    std::string name;
    if (!openBoard(o, serial, link, name))
        return ExitUsage;
    // Ctrl+C: the first one says what stopping would leave the board in, the second stops
    // the write before its next frame.
    CtrlC guard(CtrlC::Mode::AskFirst);
    serial.setStopFlag(&guard.stopFlag());
    StoppableClock clock(guard.stopFlag());
    std::atomic<int> steps{0}; // setup entry, 48 words, 3 texts, setup exit
    constexpr int Frames = Reg::LastParameter - Reg::FirstParameter + 1 + static_cast<int>(std::size(AllTextFields));
    const auto boardState = [&]() -> std::string {
        const int done = steps.load();
        if (done == 0)
            return StopText::WriteNotStarted.text(lang);
        if (done <= Frames)
            return fillText(StopText::WriteInProgress, lang, std::to_string(done - 1), std::to_string(Frames));
        return StopText::WriteLeaving.text(lang);
    };
    const ParameterProgress shown = terminalProgress(Msg::Writing, lang);
    ParameterRunResult r;
    runWatched(
        guard,
        [&] {
            r = writeParameters(
                serial, link, set,
                [&](int position) {
                    ++steps;
                    if (shown)
                        shown(position);
                },
                clock);
        },
        [&] { return fillText(StopText::IfStoppedNow, lang, boardState()); });
    endProgress();
    if (guard.stopped() && !r.ok()) {
        error(fillText(StopText::Stopped, lang, boardState()));
        return ExitInterrupted;
    }
    if (!r.opened) {
        error(std::string(ParameterMessages::WriteOpenFailed) + " (" + name + ")");
        return ExitCannotOpen;
    }
    if (r.failedRegister == 0x00) {
        error(Msg::SetupRefused.text(lang));
        return ExitNoAnswer;
    }
    if (!r.ok()) {
        error(fill(Msg::WriteStoppedAt, lang, hexRegister(r.failedRegister)));
        return ExitFailure;
    }
    std::cout << Msg::Written.text(lang) << std::endl;
    return ExitOk;
}

int runDiff(const ParamsOptions& o)
{
    ParameterSet file;
    if (const int code = loadFile(o, file); code != ExitOk)
        return code;
    ParameterSet board;
    if (const int code = readBoard(o, board); code != ExitOk)
        return code;
    const auto boardRows = rows(pageValuesFromSet(board));
    const auto fileRows = rows(pageValuesFromSet(file));
    int differences = 0;
    for (std::size_t i = 0; i < boardRows.size(); ++i) {
        if (boardRows[i].value == fileRows[i].value)
            continue;
        ++differences;
        std::cout << padded(boardRows[i].label) << " board " << boardRows[i].value << ", file "
                  << fileRows[i].value << "\n";
    }
    // Raw values that differ where the engineering view cannot tell them apart.
    for (const NumericField& f : numericFields()) {
        if (f.get(board) == f.get(file))
            continue;
        bool shown = false;
        for (std::size_t i = 0; i < boardRows.size(); ++i)
            shown = shown || (boardRows[i].key == f.key && boardRows[i].value != fileRows[i].value);
        if (!shown) {
            ++differences;
            std::cout << padded(f.key) << " board raw " << f.get(board) << ", file raw "
                      << f.get(file) << "\n";
        }
    }
    if (differences == 0) {
        std::cout << Msg::Same.text(o.language()) << "\n";
        return ExitOk;
    }
    std::cout << fill(Msg::Differ, o.language(), std::to_string(differences)) << "\n";
    return ExitFailure;
}

} // namespace

void addParamsCommands(CLI::App& app, CommandRegistry& registry)
{
    auto opts = std::make_shared<ParamsOptions>();
    auto* params = app.add_subcommand("params", "Read, write, show and compare the board's parameters (.fig files)");
    params->require_subcommand(1);
    params->footer(
        "Exit codes: 0 done (diff: no difference); 1 failed: a value refused by the checks, a sequence that stopped "
        "at a register, a file that could not be saved (diff: differences found); 2 bad arguments or parameter file; "
        "3 the port could not be opened; 4 the board gave no answer or refused setup mode.");
    auto addLang = [&](CLI::App* c) {
        c->add_option("--lang", opts->lang, "Language of messages")
            ->check(CLI::IsMember({"zh-CN", "zh-TW", "en"}))
            ->capture_default_str();
    };

    auto* read = params->add_subcommand("read", "Read every parameter and the protection counters from the board");
    opts->port.add(read);
    read->add_option("-o,--output", opts->output, "Also save them to this parameter file (.fig)");
    read->add_flag("--json", opts->json, "Print one JSON object keyed by the parameter file's keys");
    addLang(read);
    read->callback([opts, &registry] { registry.exitCode = runRead(*opts); });

    auto* write = params->add_subcommand("write", "Check a parameter file's values and write them to the board");
    opts->port.add(write);
    write->add_option("file", opts->file, "Parameter file (.fig)")->required();
    addLang(write);
    write->callback([opts, &registry] { registry.exitCode = runWrite(*opts); });

    auto* show = params->add_subcommand("show", "Show a parameter file in engineering units");
    show->add_option("file", opts->file, "Parameter file (.fig)")->required();
    show->add_flag("--json", opts->json, "Print one JSON object keyed by the parameter file's keys");
    addLang(show);
    show->callback([opts, &registry] { registry.exitCode = runShow(*opts); });

    auto* diff = params->add_subcommand("diff", "Compare the board's parameters with a parameter file, field by field");
    opts->port.add(diff);
    diff->add_option("file", opts->file, "Parameter file (.fig)")->required();
    addLang(diff);
    diff->callback([opts, &registry] { registry.exitCode = runDiff(*opts); });
}

} // namespace kvtt::cli
