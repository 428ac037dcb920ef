// kvtt-sim: a simulated protection board on a pseudo-terminal.
#include "Board.h"
#include "BoardStatus.h"
#include "BootLoader.h"
#include "CalibrationRegisters.h"
#include "FactoryCli.h"
#include "ModbusResponder.h"
#include "PackModel.h"
#include "ParameterRegisters.h"
#include "ProvisioningRegisters.h"
#include "PtyLine.h"

#include "common/StopSignal.h"
#include "protocol/BmsProtocol.h"
#include "protocol/PortTable.h"
#include "protocol/Registers.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sys/prctl.h>

namespace {

// Requested from the signal handler (async-signal-safe); the line's waits end at once.
kvtt::StopSignal stopRequested;

// Only requests the stop; all teardown happens in main after serve returns.
void onSignal(int)
{
    stopRequested.request();
}

// Parses with std::stoul in base 0, so "3", "0x03" and "003" all give register 3, and repeated
// numbers collapse in the set. Values above 0xFF throw CLI::ValidationError, and text that is not
// a number throws from std::stoul; main catches both as std::exception.
std::set<std::uint8_t> parseRegisters(const std::vector<std::string>& texts)
{
    std::set<std::uint8_t> regs;
    for (const auto& t : texts) {
        const unsigned long v = std::stoul(t, nullptr, 0);
        if (v > 0xFF)
            throw CLI::ValidationError("register", t + " is not a register number (0..0xFF)");
        regs.insert(static_cast<std::uint8_t>(v));
    }
    return regs;
}

} // namespace

// Order matters: the pseudo-terminal and the COM entry exist before the board is built, handlers
// are installed in a fixed sequence, and the device path is printed only after the status file
// holds the first state.
int main(int argc, char** argv)
{
    CLI::App app{"kvtt-sim: a simulated battery protection board on a pseudo-terminal.\n"
                 "Prints the device path on its first line of output and serves until interrupted."};
    int com = 0;
    std::string link;
    kvtt::sim::PackOptions pack;
    kvtt::sim::Faults faults;
    std::vector<std::string> refuse, corrupt, mute;
    bool wireSpeed = false;
    kvtt::sim::BootLoaderOptions boot;
    std::string bootChip = "avr";
    std::vector<unsigned> refuseBlocks;
    std::string stateFile;
    std::string statusFile;
    std::string requestLog;
    std::uint64_t killAfterBytes = 0;
    kvtt::sim::FactorySetup factory;

    app.add_option("--com", com, "Publish the board as COM N (1..256) in the port folder")->check(CLI::Range(1, 256));
    app.add_option("--link", link, "Also make PATH a link to the board's device");
    app.add_option("--cells", pack.cells, "Number of cells (1..32)")->check(CLI::Range(1, 32))->capture_default_str();
    app.add_option("--sensors", pack.sensors, "Number of temperature sensors (0..8)")->check(CLI::Range(0, 8))->capture_default_str();
    app.add_option("--hardware-version", pack.hardwareVersion, "Hardware version text")->capture_default_str();
    app.add_flag("--still", pack.still, "The pack does not change over time (every reading is the same)");
    app.add_flag("--silent", faults.silent, "Fault: never answer");
    app.add_option("--refuse", refuse, "Fault: refuse these registers (status bit 7), e.g. --refuse 0x03")->take_all();
    app.add_option("--corrupt", corrupt, "Fault: answer these registers with a wrong checksum")->take_all();
    app.add_flag("--corrupt-all", faults.corruptAll, "Fault: every reply has a wrong checksum");
    app.add_option("--mute", mute, "Fault: never answer these registers")->take_all();
    app.add_option("--late", faults.lateMs, "Fault: wait MS milliseconds before every reply");
    app.add_option("--pieces", faults.pieceGapMs, "Fault: reply in pieces of 1-3 bytes with MS milliseconds between");
    app.add_flag("--wire-speed", wireSpeed, "Pace bytes at 10 bits a byte of the line's baud rate");
    app.add_option("--chip", bootChip, "Boot loader's chip: avr or stm8")->check(CLI::IsMember({"avr", "stm8"}))->capture_default_str();
    app.add_option("--image-out", boot.imageOut, "Write the flashed image (the whole flash) to FILE after each download");
    app.add_option("--boot-baud", boot.baud, "Boot loader listens only at this baud rate (default: whatever the line has)");
    app.add_flag("--no-boot-loader", boot.absent, "Fault: the board has no boot loader");
    app.add_option("--lose-reply", boot.loseReplies, "Fault: leave these boot-loader status queries unanswered (1 = the first)")->take_all();
    app.add_option("--refuse-block", refuseBlocks, "Fault: refuse this block once each time it is named (e.g. 3 3 refuses block 3 twice)")->take_all();
    app.add_option("--state", stateFile, "Keep the board's parameters in FILE across runs (created on the first write)");
    app.add_option("--status-file", statusFile,
                   "Report the board's state in FILE (setup mode, boot loader, blocks written), rewritten whole on every change");
    app.add_option("--request-log", requestLog,
                   "Append a line to FILE for every request frame that arrives: \"read 0x03\", \"write 0x10\"");
    app.add_option("--kill-after-bytes", killAfterBytes,
                   "Fault: end abruptly (SIGKILL) once N bytes have arrived, before answering the request they complete");
    kvtt::sim::addFactoryOptions(app, factory);
    // On --help or bad options, CLI11_PARSE returns from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);
    boot.verbose = true;
    boot.chip = bootChip == "stm8" ? kvtt::ChipType::STM8 : kvtt::ChipType::AVR;
    // Each mention adds one refusal, so "--refuse-block 3 3" leaves refuseBlock[3] at 2.
    for (unsigned b : refuseBlocks)
        ++boot.refuseBlock[b];
    try {
        faults.refuse = parseRegisters(refuse);
        faults.corrupt = parseRegisters(corrupt);
        faults.mute = parseRegisters(mute);
    } catch (const std::exception& e) {
        std::cerr << "kvtt-sim: bad register number: " << e.what() << "\n";
        // Bad register lists exit with 2, unlike the 1 used when the line, port or files cannot be
        // set up.
        return 2;
    }

    kvtt::sim::PtyLine line;
    // The line is opened first, because both the published entry and the printed path name its
    // device.
    if (!line.open(link)) {
        std::cerr << "kvtt-sim: cannot create the pseudo-terminal" << (link.empty() ? "" : " or the link " + link) << "\n";
        return 1;
    }
    // Skipped when --com was not given and com is still 0.
    if (std::string problem; com && !kvtt::PortTable::publish(com, line.devicePath(), &problem)) {
        std::cerr << "kvtt-sim: cannot publish COM" << com << " in " << kvtt::PortTable::overrideFolder()
                  << (problem.empty() ? "" : ": " + problem) << "\n";
        return 1;
    }

    kvtt::sim::Board board;
    kvtt::sim::PackModel model(pack);
    model.install(board);
    kvtt::sim::BootLoader bootLoader(boot);
    bootLoader.lineBaudRate = [&line] { return line.lineBaudRate(); };
    // The boot loader gets a function rather than a number, so each call returns the rate the tool
    // has set by then.
    bootLoader.install(board);
    kvtt::sim::ParameterRegisters parameters;
    // The sensors the pack reports are the fitted ones (a state file keeps its own word).
    constexpr std::size_t NtcWord = kvtt::Reg::NtcConfiguration - kvtt::Reg::FirstParameter;
    // One bit per fitted sensor: 3 sensors give 0b111 = 7, and 0 sensors give 0.
    parameters.words[NtcWord] = static_cast<std::uint16_t>((1u << pack.sensors) - 1);
    // Runs only with --state. A missing file is accepted, while an unreadable or malformed one
    // ends the program with its message.
    if (std::string error; !stateFile.empty() && !parameters.useStateFile(stateFile, error)) {
        std::cerr << "kvtt-sim: " << error << "\n";
        return 1;
    }
    parameters.install(board);
    // Given a function rather than the current value, so each call yields what the NTC word holds
    // at that moment, including later setup writes.
    kvtt::sim::CalibrationRegisters calibration(model, [&parameters] { return parameters.words[NtcWord]; });
    calibration.install(board);
    kvtt::sim::FactoryRegisters factoryRegisters(model, factory.factory);
    factoryRegisters.install(board);
    kvtt::sim::ModbusResponder modbus(static_cast<std::uint8_t>(factory.modbusAddress));
    modbus.install(board);
    // After the factory registers: the key register is shared with their Bluetooth clear.
    kvtt::sim::ProvisioningRegisters provisioning;
    provisioning.install(board);

    // Replies and paced bytes leave on time, not up to the kernel's default 50 us late.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // All three signals end serve the same way, so the unpublish after it still runs.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);

    std::ofstream requests;
    if (!requestLog.empty()) {
        // Opened for appending, so lines from earlier runs stay. Each line is flushed at once, so
        // another process can follow the log while the board runs.
        requests.open(requestLog, std::ios::app);
        if (!requests) {
            std::cerr << "kvtt-sim: cannot write the request log " << requestLog << "\n";
            return 1;
        }
        board.onRequest = [&requests](std::uint8_t command, std::uint8_t reg) {
            char line[32];
            // A read of register 3 logs "read 0x03"; any command other than CommandRead is logged
            // as a write.
            std::snprintf(line, sizeof line, "%s 0x%02X\n", command == kvtt::CommandRead ? "read" : "write", reg);
            requests << line << std::flush;
        };
    }

    // The status file holds the board's first state before anyone is told where the board is.
    std::optional<kvtt::sim::BoardStatusReport> report;
    // Takes a fresh snapshot of setup mode, boot-loader state and blocks written each time it is
    // called.
    const auto current = [&] {
        return kvtt::sim::BoardStatus{board.setupMode(), bootLoader.active(), bootLoader.blocksWritten()};
    };
    if (!statusFile.empty()) {
        report.emplace(statusFile);
        // If the first state cannot be written, the program ends before the path is printed.
        if (!report->update(current())) {
            std::cerr << "kvtt-sim: cannot write the status file " << statusFile << "\n";
            return 1;
        }
        // Captures `current` by value and `report` by reference, and runs after every batch of
        // input the board has consumed.
        line.afterInput = [&report, current] { report->update(current()); };
    }

    // The only line written to stdout; std::endl flushes it so a parent reading the pipe learns
    // the path at once, while everything else goes to stderr.
    std::cout << line.devicePath() << std::endl;
    std::cerr << "kvtt-sim: board with " << pack.cells << " cells and " << pack.sensors << " sensors on "
              << line.devicePath();
    if (com)
        std::cerr << " (COM" << com << ")";
    std::cerr << "; Ctrl+C ends it." << std::endl;

    line.killAfterBytes = killAfterBytes;
    // Blocks until a signal requests the stop.
    line.serve(board, faults, wireSpeed, stopRequested);
    // `line` is declared before `report` and so is destroyed after it; dropping the callback first
    // leaves `line` holding no function that refers to `report`.
    line.afterInput = nullptr;
    // Our own link only: another board may have been published as the same COM number since.
    if (com)
        kvtt::PortTable::unpublish(com, line.devicePath());
    return 0;
}
