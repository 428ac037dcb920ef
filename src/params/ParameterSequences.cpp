/*
 * Runs the serial sequences that read a whole parameter set from the board and write one back. run
 * opens the port, runs a step function that returns the failing register or NoFailure, and closes
 * the port. Both sequences enter setup mode, move the word registers 0x10..0x3F and the three text
 * registers, and leave setup mode again. Reading also fetches the counters. took turns each
 * frame's LinkResult into a bool and stores its failure reason in a shared LinkFailure, and
 * progress positions are reported after each step.
 */
#include "params/ParameterSequences.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

namespace kvtt {
namespace {

void report(const ParameterProgress& progress, int position)
{
    // The progress callback is optional; an empty function is skipped.
    if (progress)
        progress(position);
}

// Runs the frames of a sequence between open and close; the steps return the failed
// register or NoFailure, and say why in `failure`.
template <typename Steps>
ParameterRunResult run(Port& port, const ParameterLink& link, Steps steps)
{
    ParameterRunResult result;
    if (!port.open(link.comNumber, link.baudRate, link.stopBitCode))
        return result;
    result.opened = true;
    result.failedRegister = steps(result.failure);
    if (result.failedRegister == NoFailure)
        result.resultFlag = 1;
    // Reached after success and after any failed frame alike, so the port is closed whenever it
    // was opened.
    port.close();
    return result;
}

} // namespace

namespace {

// `result`'s failure into `why`: true when the frame succeeded.
bool took(LinkResult result, LinkFailure& why)
{
    // Overwritten on every frame, so after a failure it holds the reason of the frame that failed.
    why = result.failure();
    return result;
}

// The frames of a read between the setup-mode entry and its exit: the failed register or
// NoFailure.
int readRegisters(Port& port, ParameterSet& set, const ParameterProgress& progress, Clock& clock, LinkFailure& why)
{
    for (int r = Reg::FirstParameter; r <= Reg::LastParameter; ++r) {
        const auto reg = static_cast<std::uint8_t>(r);
        std::uint32_t value = 0;
        if (!took(readWord(port, reg, value, clock), why))
            return reg;
        storeRegisterWord(set, reg, static_cast<std::uint16_t>(value));
        // Register 0x10 reports 2 and 0x3F reports 0x3F - 0x10 + 2 = 49.
        report(progress, r - Reg::FirstParameter + 2);
    }
    // Text positions start at 50, so the three texts report 50 to 52 and the counters 53.
    int position = 50;
    for (TextField t : AllTextFields) {
        RegisterBlock block{};
        if (!took(readRegister(port, textFieldRegister(t), block, clock), why))
            return textFieldRegister(t);
        storeTextBlock(set, t, block);
        report(progress, position++);
    }
    RegisterBlock counters{};
    if (!took(readRegister(port, Reg::ProtectionCounters, counters, clock), why))
        return Reg::ProtectionCounters;
    storeCounterBlock(set, counters);
    report(progress, 53);
    return NoFailure;
}

} // namespace

ParameterRunResult readParameters(Port& port, const ParameterLink& link, ParameterSet& set,
                                  const ParameterProgress& progress, Clock& clock)
{
    bool leftAfterFailure = false;
    ParameterRunResult result = run(port, link, [&](LinkFailure& why) -> int {
        // Cleared only once the port is open, so a failed open leaves the caller's set untouched.
        set = ParameterSet{};
        if (!took(enterFactoryMode(port, clock), why))
            return Reg::EnterSetup;
        report(progress, 1);
        if (const int failed = readRegisters(port, set, progress, clock, why); failed != NoFailure) {
            // Reading changes nothing on the board, so leaving setup mode is always safe.
            leftAfterFailure = exitFactoryMode(port, 0, clock);
            return failed;
        }
        if (!took(exitFactoryMode(port, 0, clock), why))
            return Reg::ExitSetup;
        report(progress, 54);
        return NoFailure;
    });
    result.setupLeftAfterFailure = leftAfterFailure;
    return result;
}

ParameterRunResult writeParameters(Port& port, const ParameterLink& link, const ParameterSet& set,
                                   const ParameterProgress& progress, Clock& clock)
{
    return run(port, link, [&](LinkFailure& why) -> int {
        if (!took(enterFactoryMode(port, clock), why))
            return Reg::EnterSetup;
        // A 10 ms pause also follows the setup-mode entry, before the first register write.
        waitMilliseconds(PauseAfterParameterWriteMs, clock);
        report(progress, 1);
        for (int r = Reg::FirstParameter; r <= Reg::LastParameter; ++r) {
            const auto reg = static_cast<std::uint8_t>(r);
            if (!took(writeWord(port, reg, registerWord(set, reg), clock), why))
                return reg;
            waitMilliseconds(PauseAfterParameterWriteMs, clock);
            report(progress, r - Reg::FirstParameter + 2);
        }
        int position = 50;
        for (TextField t : AllTextFields) {
            if (!took(writeRegister(port, textFieldRegister(t), textBlock(set, t), clock), why))
                return textFieldRegister(t);
            waitMilliseconds(PauseAfterParameterWriteMs, clock);
            report(progress, position++);
        }
        // ExitAfterWrite replaces the 0 that a read's exit sends.
        if (!took(exitFactoryMode(port, Reg::ExitAfterWrite, clock), why))
            return Reg::ExitSetup;
        waitMilliseconds(PauseAfterSetupExitMs, clock);
        // Ends on 50, the top of the progress range, after the text positions 50 to 52.
        report(progress, ParameterProgressRange);
        return NoFailure;
    });
}

} // namespace kvtt
