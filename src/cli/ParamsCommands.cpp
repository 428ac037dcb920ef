// kvtt params read | write | show | diff.
#include "cli/Commands.h"
#include "cli/LanguageOption.h"
#include "cli/CtrlC.h"
#include "cli/PortOptions.h"

#include "common/Gbk.h"
#include "common/Tri.h"
#include "params/PageValues.h"
#include "params/ParameterFile.h"
#include "params/ParameterReport.h"
#include "params/ParameterSequences.h"
#include "protocol/LinkTexts.h"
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

// The register a run stopped at, and why: "0x24 (no reply)".
std::string failedFrame(const ParameterRunResult& r, Language lang)
{
    // Traditional Chinese gets full-width brackets. Simplified Chinese gets ASCII brackets with no
    // space; English gets " (".
    std::string text = registerName(r.failedRegister);
    if (r.failure != LinkFailure::None)
        text += std::string(lang == Language::English ? " (" : (lang == Language::TraditionalChinese ? "（" : "(")) +
                LinkText::failureText(r.failure).text(lang) + (lang == Language::TraditionalChinese ? "）" : ")");
    return text;
}

namespace Msg {
// Each Tri holds the Simplified Chinese, Traditional Chinese and English text, in that order.
// fillText fills %1 and %2.
constexpr Tri Written{"参数写入成功。", "參數寫入成功。", "Parameters written."};
constexpr Tri Saved{"已保存%1", "已保存%1", "Saved %1"};
constexpr Tri Same{"板子与文件的参数一致。", "板子與文件的參數一致。", "The board and the file hold the same parameters."};
constexpr Tri Differ{"%1个参数不一致。", "%1個參數不一致。", "%1 parameter(s) differ."};
constexpr Tri Reading{"正在读取参数", "正在讀取參數", "Reading parameters"};
constexpr Tri Writing{"正在写入参数", "正在寫入參數", "Writing parameters"};
constexpr Tri Verifying{"正在校验", "正在校驗", "Verifying"};
constexpr Tri BoardFile{"板子 %1，文件 %2", "板子 %1，文件 %2", "board %1, file %2"};
} // namespace Msg

// A single instance is bound to the options of all four subcommands, so fields a subcommand does
// not set keep their defaults.
struct ParamsOptions {
    PortOptions port;
    std::string lang = "en";
    std::string output;
    std::string file;
    bool json = false;
    bool verify = false;

    Language language() const { return languageOf(lang); }
};

void error(const std::string& message)
{
    std::cerr << "kvtt: " << message << "\n";
}

// The label padded to `width` terminal columns (Chinese characters take two).
std::string padded(const std::string& label, std::size_t width = 26)
{
    std::size_t columns = 0;
    // Columns are counted from each UTF-8 lead byte: 1- and 2-byte characters take one column, 3-
    // and 4-byte ones take two. A 6-byte label of two Chinese characters is 4 columns and gets 22
    // spaces at width 26.
    for (std::size_t i = 0; i < label.size();) {
        const auto b = static_cast<unsigned char>(label[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    // At least one space is always added, even when the label is as wide as `width` or wider.
    return label + std::string(columns < width ? width - columns : 1, ' ');
}

void printRows(const std::vector<ParameterRow>& list)
{
    for (const auto& r : list)
        std::cout << padded(r.label) << " " << r.value << "\n";
}

void printCounters(const PageValues& p, Language language)
{
    std::cout << ParameterLabels::ProtectionCount.text(language) << "\n";
    for (std::size_t i = 0; i < ProtectionCountCount; ++i)
        std::cout << "  " << padded(ParameterLabels::Counters[i].text(language), 24) << " " << p.counts[i] << "\n";
}

// One object keyed by the parameter file's keys, each with its page value.
nlohmann::ordered_json toJson(const ParameterSet& set, bool withCounters)
{
    // Keys listed in pageForms are shown in page units. Every other numeric key is shown raw,
    // masked to its slot's width.
    const PageValues p = pageValuesFromSet(set);
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    const std::map<std::string, nlohmann::json> pageForms{
        {"DesignCapacity", p.DesignCapacity},         {"CycleCapacity", p.CycleCapacity},
        {"DischargingRate", p.DischargingRate},       {"ManufactureDate", productionDate(p)},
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
        // ordered_json keeps insertion order, so the output follows numericFields' order, not the
        // map's alphabetical order.
        if (auto it = pageForms.find(f.key); it != pageForms.end())
            j[f.key] = it->second;
        else if (f.slot == FieldSlot::Word)
            j[f.key] = f.get(set) & 0xFFFF; // shown as it is
        else
            j[f.key] = f.get(set) & 0xFF;   // byte fields: seconds, list indices and bit sets
    }
    // The board keeps texts in GBK; JSON needs UTF-8.
    for (TextField t : AllTextFields)
        j[textFieldKey(t)] = Gbk::toUtf8(parameterText(set, t));
    // Only a board read passes true; a file shown by `show` has no counters.
    if (withCounters)
        j["ProtectionCounts"] = std::vector<std::uint32_t>(set.ProtectionCounts.begin(), set.ProtectionCounts.end());
    return j;
}

// Shows progress on a terminal only.
ParameterProgress terminalProgress(const Tri& what, Language language)
{
    // When stderr is a pipe or a file, an empty function comes back, so no carriage-return bar is
    // written there.
    if (!::isatty(STDERR_FILENO))
        return {};
    const std::string title = what.text(language);
    return [title](int position) {
        // The position is clamped to the range. Each character of the bar covers two positions, so
        // at half the range the bar is half '#' and reads 50%.
        const int shown = std::min(position, ParameterProgressRange);
        std::cerr << "\r" << title << " [" << std::string(static_cast<std::size_t>(shown / 2), '#')
                  << std::string(static_cast<std::size_t>((ParameterProgressRange - shown) / 2), '.') << "] "
                  << shown * 100 / ParameterProgressRange << "%" << std::flush;
    };
}

void endProgress()
{
    // The newline is written only on a terminal, the same test terminalProgress uses, so it ends
    // the bar's line.
    if (::isatty(STDERR_FILENO))
        std::cerr << "\n";
}

bool openBoard(const ParamsOptions& o, SerialPort& serial, ParameterLink& link, std::string& name)
{
    std::string problem;
    // resolve fills the COM number and the port's name used in later messages. Its failure counts
    // as a bad argument.
    if (!o.port.resolve(serial, link.comNumber, name, problem)) {
        error(problem);
        return false;
    }
    link.baudRate = o.port.baud;
    link.stopBitCode = o.port.stopBitCode();
    return true;
}

// Reads the board; prints the failure and returns its exit code, or ExitOk.
int readBoard(const ParamsOptions& o, ParameterSet& set, const Tri& what = Msg::Reading)
{
    const Language lang = o.language();
    SerialPort serial;
    ParameterLink link;
    std::string name;
    if (!openBoard(o, serial, link, name))
        return ExitUsage;
    const auto r = readParameters(serial, link, set, terminalProgress(what, lang));
    endProgress();
    // A port that would not open gives ExitCannotOpen, ahead of any register failure.
    if (!r.opened) {
        error(std::string(ParameterMessages::ReadOpenFailed) + " (" + name + "): " + openFailureReason(serial, lang));
        return ExitCannotOpen;
    }
    if (r.ok())
        return ExitOk;
    // A failure at register 0x00 is reported as a refused setup mode with ExitNoAnswer; a failure
    // at any later register gives ExitFailure.
    if (r.failedRegister == 0x00) {
        error(std::string(ParameterMessages::ReadError.text(lang)) + "\n" + ParameterMessages::SetupRefused.text(lang));
        return ExitNoAnswer;
    }
    // setupLeftAfterFailure chooses between the message that the board left setup mode and the one
    // that it is still in it.
    const Tri& stopped = r.setupLeftAfterFailure ? ParameterMessages::ReadStoppedLeft
                                                 : ParameterMessages::ReadStoppedStaying;
    error(std::string(ParameterMessages::ReadError.text(lang)) + "\n" +
          fillText(stopped, lang, failedFrame(r, lang)));
    return ExitFailure;
}

// Loads a parameter file; prints the failure and returns its exit code, or ExitOk. What the
// keys looked like is left in `report`.
int loadFile(const ParamsOptions& o, ParameterSet& set, ParameterFileReport& report)
{
    const Language lang = o.language();
    // The set is reset so that values from an earlier load cannot survive keys this file lacks.
    set = ParameterSet{};
    switch (readParameterFile(o.file, set, &report)) {
    case ParameterFileResult::Ok: return ExitOk;
    case ParameterFileResult::CannotOpen:
        error(std::string(ParameterMessages::OpenFailed.text(lang)) + ": " + o.file);
        return ExitUsage;
    case ParameterFileResult::NotAFile:
        error(notARegularFileText(o.file, report.kind, lang));
        return ExitUsage;
    // WrongType leaves the switch and falls through to the message below, as does any result not
    // listed.
    case ParameterFileResult::WrongType: break;
    }
    error(std::string(ParameterMessages::WrongFileType.text(lang)) + " (" + o.file + ")");
    return ExitUsage;
}

// A file that loads with findings: they are shown, the file is still used.
void noteFileReport(const ParamsOptions& o, const ParameterFileReport& report)
{
    const std::string text = parameterFileReportText(report, o.language());
    if (!text.empty())
        std::cerr << "kvtt: note: " << o.file << ":\n" << text << "\n";
}

// Reads the board, then shows it as JSON or rows plus counters, then saves it to -o if given.
int runRead(const ParamsOptions& o)
{
    const Language lang = o.language();
    ParameterSet set;
    if (const int code = readBoard(o, set); code != ExitOk)
        return code;
    if (o.json) {
        std::cout << toJson(set, true).dump(2) << std::endl;
    } else {
        const PageValues p = pageValuesFromSet(set);
        printRows(parameterRows(p, lang));
        printCounters(p, lang);
    }
    // Saved after showing, so that a file that cannot be written loses nothing that was read.
    if (!o.output.empty()) {
        ParameterSaveProblem problem;
        if (!writeParameterFile(o.output, set, &problem)) {
            error(std::string(ParameterMessages::SaveOpenFailed) + ": " + parameterSaveProblemText(problem, o.output, lang));
            return ExitFailure;
        }
        // The confirmation goes to stderr, so stdout holds only the shown parameters, JSON
        // included.
        std::cerr << fillText(Msg::Saved, lang, o.output) << "\n";
    }
    return ExitOk;
}

int runShow(const ParamsOptions& o)
{
    ParameterSet set;
    ParameterFileReport report;
    if (const int code = loadFile(o, set, report); code != ExitOk)
        return code;
    noteFileReport(o, report);
    if (o.json)
        std::cout << toJson(set, false).dump(2) << std::endl;
    else
        printRows(parameterRows(pageValuesFromSet(set), o.language()));
    return ExitOk;
}

// d.first fills %1 and d.second fills %2. runDiff passes the board first; runWrite passes the
// written set first.
void printDifferences(const std::vector<ParameterDifference>& differences, const Tri& pattern, Language language)
{
    for (const auto& d : differences)
        std::cout << padded(d.label) << " " << fillText(pattern, language, d.first, d.second) << "\n";
}

int runWrite(const ParamsOptions& o)
{
    const Language lang = o.language();
    ParameterSet fromFile;
    ParameterFileReport report;
    if (const int code = loadFile(o, fromFile, report); code != ExitOk)
        return code;
    // A misspelled, missing or doubled key would send 0 or the wrong line unseen.
    if (!report.keysMatch()) {
        // The file is refused before the port is touched.
        error(o.file + ":\n" + parameterFileReportText(report, lang) + "\n" +
              ParameterMessages::KeysMismatchRefused.text(lang));
        return ExitUsage;
    }
    // The file's values pass the same gate as the page's before anything is sent.
    ParameterSet set;
    // collectParameters rebuilds the set from the page values, so `set` can differ from `fromFile`
    // where the page cannot hold a value exactly. A value it refuses gives ExitFailure.
    const CollectResult checked = collectParameters(pageValuesFromSet(fromFile), lang, set);
    if (!checked) {
        error(checked.message);
        return ExitFailure;
    }
    // Values the page cannot hold exactly (a temperature off the whole-degree grid, an
    // over-temperature below 0 C) reach the board as the page shows them, and texts longer
    // than the board keeps are cut: say so.
    for (const NumericField& f : numericFields()) {
        // Both values are masked to the slot's width, as toJson does. Each changed field gets a
        // note, and the write goes on.
        const std::uint32_t before = f.slot == FieldSlot::Word ? f.get(fromFile) & 0xFFFF : f.get(fromFile) & 0xFF;
        const std::uint32_t after = f.slot == FieldSlot::Word ? f.get(set) & 0xFFFF : f.get(set) & 0xFF;
        if (before != after)
            std::cerr << "kvtt: note: " << f.key << " " << before << " is written as " << after << "\n";
    }
    // The inner loop finds the text field of each cut key, so the note can show the text as
    // written.
    for (const auto& key : report.cutTexts) {
        for (TextField t : AllTextFields)
            if (key == textFieldKey(t))
                std::cerr << "kvtt: note: " << key << " is longer than " << MaxParameterTextBytes
                          << " bytes and is written as \"" << Gbk::toUtf8(parameterText(set, t)) << "\"\n";
    }
    SerialPort serial;
    ParameterLink link;
    std::string name;
    // The port is opened only after every check of the file has passed.
    if (!openBoard(o, serial, link, name))
        return ExitUsage;
    // Ctrl+C: the first one says what stopping would leave the board in, the second stops
    // the write before its next frame.
    CtrlC guard(CtrlC::Mode::AskFirst);
    serial.setStopFlag(&guard.stopFlag());
    StoppableClock clock(guard.stopFlag());
    // The step count is atomic because boardState reads it from the Ctrl+C prompt while the write
    // advances it.
    std::atomic<int> steps{0}; // setup entry, 48 words, 3 texts, setup exit
    constexpr int Frames = Reg::LastParameter - Reg::FirstParameter + 1 + static_cast<int>(std::size(AllTextFields));
    // With Frames = 51: zero steps means not started; a count of 10 says 9 of 51 frames were
    // written; a count above 51 means the board is leaving setup mode.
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
    // runWatched runs the write under the guard. The last lambda gives the text shown at the first
    // Ctrl+C.
    runWatched(
        guard,
        [&] {
            r = writeParameters(
                serial, link, set,
                [&](int position) {
                    // The step is counted even when no bar is shown, so boardState stays right
                    // without a terminal.
                    ++steps;
                    if (shown)
                        shown(position);
                },
                clock);
        },
        [&] { return fillText(StopText::IfStoppedNow, lang, boardState()); });
    endProgress();
    // A Ctrl+C counts only when the write did not complete; a write that finished anyway is
    // reported as done.
    if (guard.stopped() && !r.ok()) {
        error(fillText(StopText::Stopped, lang, boardState()));
        return ExitInterrupted;
    }
    if (!r.opened) {
        error(std::string(ParameterMessages::WriteOpenFailed) + " (" + name + "): " + openFailureReason(serial, lang));
        return ExitCannotOpen;
    }
    if (r.failedRegister == 0x00) {
        error(ParameterMessages::SetupRefused.text(lang));
        return ExitNoAnswer;
    }
    if (!r.ok()) {
        error(fillText(ParameterMessages::WriteStoppedAt, lang, failedFrame(r, lang)));
        return ExitFailure;
    }
    std::cout << Msg::Written.text(lang) << std::endl;
    if (!o.verify)
        return ExitOk;
    // Read back and compare, field by field.
    ParameterSet board;
    // Verification reuses readBoard, so its failures return the read's exit codes.
    if (const int code = readBoard(o, board, Msg::Verifying); code != ExitOk)
        return code;
    // The comparison uses the set actually sent, not the file, so values changed by collection
    // (already noted above) are not counted as differences.
    const auto differences = compareParameters(set, board, lang);
    if (differences.empty()) {
        std::cout << ParameterMessages::VerifySame.text(lang) << "\n";
        return ExitOk;
    }
    std::cout << fillText(ParameterMessages::VerifyDiffer, lang, std::to_string(differences.size())) << "\n";
    printDifferences(differences, ParameterMessages::VerifyWrittenBoard, lang);
    // A board that differs from what was written gives ExitFailure.
    return ExitFailure;
}

int runDiff(const ParamsOptions& o)
{
    ParameterSet file;
    ParameterFileReport report;
    if (const int code = loadFile(o, file, report); code != ExitOk)
        return code;
    noteFileReport(o, report);
    ParameterSet board;
    if (const int code = readBoard(o, board); code != ExitOk)
        return code;
    // The board comes first, matching the pattern "board %1, file %2".
    const auto differences = compareParameters(board, file, o.language());
    if (differences.empty()) {
        std::cout << Msg::Same.text(o.language()) << "\n";
        return ExitOk;
    }
    printDifferences(differences, Msg::BoardFile, o.language());
    // The count follows the list here, while --verify prints the count first.
    std::cout << fillText(Msg::Differ, o.language(), std::to_string(differences.size())) << "\n";
    return ExitFailure;
}

} // namespace

void addParamsCommands(CLI::App& app, CommandRegistry& registry)
{
    // The shared options outlive this function through the callbacks' copies of the pointer;
    // `registry` is captured by reference and must outlive parsing.
    auto opts = std::make_shared<ParamsOptions>();
    auto* params = app.add_subcommand("params", "Read, write, show and compare the board's parameters (.fig files)");
    // Exactly one of read, write, show or diff must be given.
    params->require_subcommand(1);
    params->footer(
        "Exit codes: 0 done (diff: no difference); 1 failed: a value refused by the checks, a sequence that stopped "
        "at a register, a file that could not be saved (diff: differences found); 2 bad arguments or parameter file; "
        "3 the port could not be opened; 4 the board gave no answer or refused setup mode.");
    auto addLang = [&](CLI::App* c) {
        addLanguageOption(c, opts->lang);
    };

    auto* read = params->add_subcommand("read", "Read every parameter and the protection counters from the board");
    opts->port.add(read);
    read->add_option("-o,--output", opts->output, "Also save them to this parameter file (.fig)");
    read->add_flag("--json", opts->json, "Print one JSON object keyed by the parameter file's keys");
    addLang(read);
    // The callback runs after parsing and leaves the subcommand's exit code in the registry.
    read->callback([opts, &registry] { registry.exitCode = runRead(*opts); });

    auto* write = params->add_subcommand("write", "Check a parameter file's values and write them to the board");
    opts->port.add(write);
    write->add_option("file", opts->file, "Parameter file (.fig)")->required();
    write->add_flag("--verify", opts->verify,
                    "Read the parameters back after writing and list every field that differs (exit 1 if any)");
    addLang(write);
    write->callback([opts, &registry] { registry.exitCode = runWrite(*opts); });

    // show reads only a file, so it gets no port options.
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
