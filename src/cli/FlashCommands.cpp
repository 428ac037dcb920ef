// kvtt flash, kvtt hex-info.
#include "cli/BoardLink.h"
#include "cli/Commands.h"
#include "cli/CtrlC.h"
#include "upgrade/DownloadStage.h"
#include "cli/LanguageOption.h"
#include "cli/OptionChecks.h"

#include "common/FileKind.h"
#include "protocol/CommSettings.h"
#include "protocol/SerialPort.h"
#include "upgrade/DownloadCheck.h"
#include "upgrade/FirmwareDownload.h"
#include "upgrade/UpgradeTexts.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace kvtt::cli {
namespace {

// Lower-case chip names accepted by --chip. addChipOption's check admits these keys in any case,
// and chipOf looks the value up with at(), which throws std::out_of_range for any string that is
// not exactly one of these keys.
const std::map<std::string, ChipType> ChipNames{{"avr", ChipType::AVR}, {"stm8", ChipType::STM8},
                                                 {"stm32", ChipType::STM32}};

// The commands' own lines (the English labels carry their column padding).
namespace FlashText {
// Each Tri holds the simplified Chinese, traditional Chinese and English text, and text(lang)
// picks one of them. Placeholders are numbered, so the English line can put the port (%1) after
// the block count (%2) while fillText still fills them in argument order.
constexpr Tri Flashing{"正在通过%1升级%2个数据块", "正在通過%1升級%2個數據塊", "Flashing %2 blocks through %1"};
constexpr Tri Elapsed{"用时", "用時", "Elapsed"};
constexpr Tri File{"文件：", "文件：", "File:        "};
constexpr Tri Chip{"芯片：", "芯片：", "Chip:        "};
constexpr Tri AtMost{"（最多%1个%2字节的数据块）", "（最多%1個%2字節的數據塊）", " (at most %1 blocks of %2 bytes)"};
constexpr Tri Verdict{"结论：", "結論：", "Verdict:     "};
constexpr Tri Ready{"可以升级", "可以升級", "ready to flash"};
constexpr Tri Refused{"拒绝：", "拒絕：", "refused: "};
constexpr Tri BlocksUsed{"使用的数据块：", "使用的數據塊：", "Blocks used: "};
constexpr Tri Checksums{"数据块校验和（发送值）：", "數據塊校驗和（發送值）：", "Block checksums (as sent):"};
constexpr Tri Opening{"正在打开端口", "正在打開端口", "opening the port"};
constexpr Tri Entering{"正在进入引导程序（%1/3）", "正在進入引導程序（%1/3）", "entering boot loader (%1/3)"};
constexpr Tri Block{"数据块 %1/%2", "數據塊 %1/%2", "block %1/%2"};
constexpr Tri Finishing{"正在结束", "正在結束", "finishing"};
constexpr Tri Done{"完成", "完成", "done"};
constexpr Tri Stopped{"已停止", "已停止", "stopped"};
constexpr Tri Failed{"失败", "失敗", "failed"};
} // namespace FlashText

// bootBaud is limited to 9600, 19200 or 38400 by the option checks, and the port settings come
// from PortOptions::add.
struct FlashOptions {
    std::string file;
    std::string chip;
    std::uint32_t bootBaud = 38400;
    bool json = false;
    std::string lang = "en";
    PortOptions port;
};

struct HexInfoOptions {
    std::string file;
    std::string chip;
    bool json = false;
    std::string lang = "en";
};

// A path that names no regular file is refused before anything reads it (a named pipe
// would hold the command until someone writes to it).
bool refuseNonRegular(const std::string& path, Language language)
{
    // An empty message means the path is acceptable, so only a non-empty one stops the command.
    const std::string problem = notARegularFileMessage(path, language);
    if (problem.empty())
        return false;
    std::cerr << "kvtt: " << problem << "\n";
    return true;
}

ChipType chipOf(const std::string& name)
{
    return ChipNames.at(name);
}

int bootBaudIndex(std::uint32_t baud)
{
    // Maps the boot baud rate to the downloader's index: 9600 gives 0, 19200 gives 1, and any
    // other value gives 2. The option check leaves 38400 as the only other value.
    return baud == 9600 ? 0 : baud == 19200 ? 1 : 2;
}

std::string hex4(std::uint32_t v)
{
    std::ostringstream s;
    // Keeps only the low 16 bits and prints four upper-case, zero-padded hex digits. For example,
    // 0xA gives "000A" and 0x12345 gives "2345".
    s << std::uppercase << std::hex << std::setw(4) << std::setfill('0') << (v & 0xFFFF);
    return s.str();
}

// Loads and checks the file against the chip without touching a board. It prints a verdict as JSON
// or as text and returns ExitOk only when the check passed, otherwise ExitUsage. The block maximum
// is shown only when chipLayout knows the chip.
int runHexInfo(const HexInfoOptions& o)
{
    const Language lang = languageOf(o.lang);
    if (refuseNonRegular(o.file, lang))
        return ExitUsage;
    const ChipType chip = chipOf(o.chip);
    FirmwareImage image;
    const DownloadCheck check = checkDownload(o.file, chip, image);
    ChipLayout layout{};
    const bool known = chipLayout(chip, layout);
    if (o.json) {
        nlohmann::json j;
        j["file"] = o.file;
        j["chip"] = chipName(chip);
        j["ok"] = check.ok;
        // check.message is dereferenced only when ok is false, so every failed check must carry a
        // message.
        j["message"] = check.ok ? "" : check.message->text(lang);
        j["loadResult"] = static_cast<int>(check.load);
        j["blockCount"] = check.blockCount;
        if (known)
            j["maxBlocks"] = layout.maxBlocks;
        if (check.ok) {
            std::vector<std::uint16_t> sums;
            // Only the first blockCount checksums are reported, each cut to 16 bits as sent.
            for (unsigned i = 0; i < image.blockCount; ++i)
                sums.push_back(static_cast<std::uint16_t>(image.checksums[i] & 0xFFFF));
            j["checksums"] = sums;
        }
        std::cout << j.dump(2) << "\n";
    } else {
        namespace T = FlashText;
        std::cout << T::File.text(lang) << o.file << "\n" << T::Chip.text(lang) << chipName(chip);
        if (known)
            std::cout << fillText(T::AtMost, lang, std::to_string(layout.maxBlocks), std::to_string(FirmwareBlockSize));
        std::cout << "\n";
        if (!check.ok) {
            std::cout << T::Verdict.text(lang) << T::Refused.text(lang) << check.message->text(lang) << "\n";
            // The count of blocks used is still printed after a refusal when the file loaded,
            // unless the refusal is for the chip or for an empty path.
            if (check.load == HexLoadResult::Loaded && check.message != &UpgradeText::ChipNotSupported &&
                check.message != &UpgradeText::EmptyPath)
                std::cout << T::BlocksUsed.text(lang) << check.blockCount << "\n";
        } else {
            std::cout << T::Verdict.text(lang) << T::Ready.text(lang) << "\n"
                      << T::BlocksUsed.text(lang) << image.blockCount << "\n"
                      << T::Checksums.text(lang);
            // Checksums are printed eight to a row, each row opening with its first block index
            // right-aligned in three columns. For example, 20 blocks give rows starting at 0, 8
            // and 16, and the last row holds four.
            for (unsigned i = 0; i < image.blockCount; ++i) {
                if (i % 8 == 0)
                    std::cout << "\n  " << std::setw(3) << i << ":";
                std::cout << " " << hex4(image.checksums[i]);
            }
            std::cout << "\n";
        }
    }
    return check.ok ? ExitOk : ExitUsage;
}

// Redraws "[####....]  42 %   12 S" on the terminal while the download runs.
void drawProgress(int position, long seconds, const std::string& state)
{
    // The bar is 30 characters wide and the fill uses integer division. At 42 %, 42*30/100 gives
    // 12 '#' and 18 '.'. The leading "\r" redraws over the same line, and the state is
    // left-aligned in 28 columns so a shorter state overwrites a longer one. position is expected
    // to lie between 0 and 100.
    constexpr int Width = 30;
    const int filled = position * Width / 100;
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(Width - filled), '.') << "] " << std::setw(3) << position
              << " % " << std::setw(4) << seconds << " S  " << std::left << std::setw(28) << state << std::right
              << std::flush;
}

// The image is checked first, then the port is resolved, and only after that does the download run
// under runWatched. Live state is gathered from trace callbacks, and the outcome is mapped to a
// message and an exit code: ExitOk, ExitCannotOpen, ExitUsage, ExitFailure, or ExitInterrupted
// when the user stopped a download that did not succeed.
int runFlash(const FlashOptions& o)
{
    const Language lang = languageOf(o.lang);
    if (refuseNonRegular(o.file, lang))
        return ExitUsage;
    const ChipType chip = chipOf(o.chip);
    FirmwareImage image;
    const DownloadCheck check = checkDownload(o.file, chip, image);
    // A refused image ends the command before any port is opened.
    if (!check.ok) {
        std::cerr << check.message->text(lang) << "\n";
        return ExitUsage;
    }

    // The link is created with Interrupt::AskFirst. An unresolved port is a usage error and ends
    // the command before downloading.
    BoardLink link(o.port, BoardLink::Interrupt::AskFirst);
    if (!link.resolved()) {
        std::cerr << "kvtt flash: " << link.usageError() << "\n";
        return ExitUsage;
    }
    const std::string& name = link.name();
    CommSettings settings;
    // comNumber is one-based and portIndex zero-based.
    settings.portIndex = link.comNumber() - 1;
    settings.baudRate = static_cast<std::int32_t>(link.baudRate());
    settings.stopBitIndex = link.stopBitCode();

    // The progress bar is drawn only for text output on a terminal. Otherwise a plain elapsed-time
    // line is printed at the end.
    const bool terminal = !o.json && ::isatty(STDERR_FILENO);
    if (!o.json)
        std::cerr << fillText(FlashText::Flashing, lang, name, std::to_string(image.blockCount)) << " ("
                  << chipName(chip) << ", " << o.bootBaud << " baud)\n";

    // The progress and trace callbacks write these values while the redraw and stop-message
    // lambdas read them, possibly from another thread, so they are atomics.
    std::atomic<int> position{0};
    std::atomic<unsigned> block{0};
    std::atomic<int> handshake{0};
    std::atomic<bool> finishing{false};
    DownloadResult result = DownloadResult::Failed;
    const auto start = std::chrono::steady_clock::now();
    DownloadTrace trace;
    trace.handshake = [&](int attempt) { handshake = attempt; };
    // block stores j + 1, so 0 means no block has been sent yet. state() and boardState() both
    // rely on that.
    trace.block = [&](unsigned j, int) { block = j + 1; };
    trace.finishing = [&] { finishing = true; };
    const auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    };
    // The phase is chosen in order. A handshake of 0 means the port is still opening. A non-zero
    // handshake with block 0 means the board is entering the boot loader, so handshake 2 shows
    // "entering boot loader (2/3)". Finishing comes next, and otherwise the current block out of
    // the total is shown.
    const auto state = [&]() -> std::string {
        if (handshake == 0)
            return FlashText::Opening.text(lang);
        if (block == 0)
            return fillText(FlashText::Entering, lang, std::to_string(handshake.load()));
        if (finishing)
            return FlashText::Finishing.text(lang);
        return fillText(FlashText::Block, lang, std::to_string(block.load()), std::to_string(image.blockCount));
    };
    // What the board is left with if the download stops now.
    const auto boardState = [&]() -> std::string {
        return downloadStopState({handshake.load(), block.load(), finishing.load()}, image.blockCount, lang);
    };
    // The first lambda runs the download, the second says what the board is left with if stopped
    // now, and the third redraws the progress bar whenever runWatched calls it.
    runWatched(
        *link.guard(),
        [&] {
            result = downloadFirmware(link.serial(), settings, image, bootBaudIndex(o.bootBaud), chip,
                                      [&](int p) { position = p; }, link.clock(), static_cast<std::uint32_t>(::getpid()),
                                      trace);
        },
        [&] { return fillText(StopText::IfStoppedNow, lang, boardState()); },
        [&] {
            if (terminal)
                drawProgress(position, static_cast<long>(elapsed()), state());
        });
    // Fractional seconds for the JSON output and the elapsed line. The bar itself shows whole
    // seconds.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool stopped = link.stopped();
    if (terminal) {
        // A last redraw replaces the phase with done, stopped or failed, and the newline then
        // keeps the bar on screen.
        drawProgress(position, static_cast<long>(elapsed()),
                     (result == DownloadResult::Success ? FlashText::Done
                      : stopped                         ? FlashText::Stopped
                                                        : FlashText::Failed)
                         .text(lang));
        std::cerr << "\n";
    }

    // These defaults serve DownloadResult::Failed, whose case changes nothing.
    const Tri* message = &UpgradeText::UpgradeFailed;
    int exitCode = ExitFailure;
    switch (result) {
    case DownloadResult::Success:
        message = &UpgradeText::UpgradeSuccess;
        exitCode = ExitOk;
        break;
    case DownloadResult::CannotOpenPort:
        message = &UpgradeText::FailedToOpenDevice;
        exitCode = ExitCannotOpen;
        break;
    case DownloadResult::Failed:
        break;
    case DownloadResult::ChipNotSupported:
        message = &UpgradeText::IcTypeNotSupported;
        exitCode = ExitUsage;
        break;
    }
    // A user stop overrides every outcome but success. For example, CannotOpenPort after a stop
    // exits with ExitInterrupted rather than ExitCannotOpen.
    if (stopped && result != DownloadResult::Success)
        exitCode = ExitInterrupted;
    if (o.json) {
        nlohmann::json j;
        j["result"] = static_cast<int>(result);
        j["message"] = message->text(lang);
        j["blocks"] = image.blockCount;
        j["seconds"] = seconds;
        if (exitCode == ExitInterrupted)
            j["stopped"] = fillText(StopText::Stopped, lang, boardState());
        std::cout << j.dump(2) << "\n";
    } else {
        // After a stop, the stop text below takes the place of the result message. Success goes to
        // stdout and every other message to stderr.
        if (exitCode != ExitInterrupted)
            (result == DownloadResult::Success ? std::cout : std::cerr) << message->text(lang) << "\n";
        if (result == DownloadResult::CannotOpenPort)
            std::cerr << link.openFailure(lang) << "\n";
        if (exitCode == ExitInterrupted)
            std::cerr << fillText(StopText::Stopped, lang, boardState()) << "\n";
        // Without a progress bar, the elapsed time is printed once, with one decimal.
        if (!terminal)
            std::cerr << FlashText::Elapsed.text(lang) << ": " << std::fixed << std::setprecision(1) << seconds
                      << " s\n";
    }
    return exitCode;
}

void addChipOption(CLI::App* command, std::string& chip)
{
    // The keys of ChipNames are the allowed values, matched ignoring case.
    command->add_option("--chip", chip, "Chip family: avr, stm8 (stm32 is refused)")
        ->required()
        ->transform(CLI::IsMember(ChipNames, CLI::ignore_case));
}

} // namespace

// Each option struct is held by a shared_ptr that its callback captures, so the fields CLI11
// writes into stay alive after this function returns. Each callback stores the command's exit code
// in the registry.
void addFlashCommands(CLI::App& app, CommandRegistry& registry)
{
    auto flash = std::make_shared<FlashOptions>();
    auto* f = app.add_subcommand("flash", "Load an Intel-HEX file into the board through its boot loader");
    f->add_option("file", flash->file, "Firmware file (.hex)")->required()->check(fileName());
    addChipOption(f, flash->chip);
    // Both checks apply: a whole number in range, and then one of the three supported rates.
    f->add_option("--boot-baud", flash->bootBaud, "Boot loader's baud rate")
        ->check(wholeNumber(9600, 38400))
        ->check(CLI::IsMember({9600u, 19200u, 38400u}))
        ->capture_default_str();
    f->add_flag("--json", flash->json, "Print the outcome as JSON");
    addLanguageOption(f, flash->lang);
    flash->port.add(f);
    f->callback([flash, &registry] { registry.exitCode = runFlash(*flash); });

    auto info = std::make_shared<HexInfoOptions>();
    auto* h = app.add_subcommand("hex-info", "Check an Intel-HEX file for a chip: verdict, blocks, checksums");
    h->add_option("file", info->file, "Firmware file (.hex)")->required()->check(fileName());
    addChipOption(h, info->chip);
    h->add_flag("--json", info->json, "Print as JSON");
    addLanguageOption(h, info->lang);
    h->callback([info, &registry] { registry.exitCode = runHexInfo(*info); });
}

} // namespace kvtt::cli
