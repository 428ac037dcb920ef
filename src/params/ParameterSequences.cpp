#include "params/ParameterSequences.h"

#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

namespace kvtt {
namespace {

void report(const ParameterProgress& progress, int position)
{
    if (progress)
        progress(position);
}

// Runs the frames of a sequence between open and close; returns the failed register or
// NoFailure.
template <typename Steps>
ParameterRunResult run(Port& port, const ParameterLink& link, Steps steps)
{
    ParameterRunResult result;
    if (!port.open(link.comNumber, link.baudRate, link.stopBitCode))
        return result;
    result.opened = true;
    result.failedRegister = steps();
    if (result.failedRegister == NoFailure)
        result.resultFlag = 1;
    port.close();
    return result;
}

} // namespace

namespace {

// The frames of a read between the setup-mode entry and its exit: the failed register or
// NoFailure.
int readRegisters(Port& port, ParameterSet& set, const ParameterProgress& progress, Clock& clock)
{
    for (int r = Reg::FirstParameter; r <= Reg::LastParameter; ++r) {
        const auto reg = static_cast<std::uint8_t>(r);
        std::uint32_t value = 0;
        if (!readWord(port, reg, value, clock))
            return reg;
        storeRegisterWord(set, reg, static_cast<std::uint16_t>(value));
        report(progress, r - Reg::FirstParameter + 2);
    }
    int position = 50;
    for (TextField t : AllTextFields) {
        RegisterBlock block{};
        if (!readRegister(port, textFieldRegister(t), block, clock))
            return textFieldRegister(t);
        storeTextBlock(set, t, block);
        report(progress, position++);
    }
    RegisterBlock counters{};
    if (!readRegister(port, Reg::ProtectionCounters, counters, clock))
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
    ParameterRunResult result = run(port, link, [&]() -> int {
        set = ParameterSet{};
        if (!enterFactoryMode(port, clock))
            return Reg::EnterSetup;
        report(progress, 1);
        if (const int failed = readRegisters(port, set, progress, clock); failed != NoFailure) {
            // Reading changes nothing on the board, so leaving setup mode is always safe.
            leftAfterFailure = exitFactoryMode(port, 0, clock);
            return failed;
        }
        if (!exitFactoryMode(port, 0, clock))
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
    return run(port, link, [&]() -> int {
        if (!enterFactoryMode(port, clock))
            return Reg::EnterSetup;
        waitMilliseconds(PauseAfterParameterWriteMs, clock);
        report(progress, 1);
        for (int r = Reg::FirstParameter; r <= Reg::LastParameter; ++r) {
            const auto reg = static_cast<std::uint8_t>(r);
            if (!writeWord(port, reg, registerWord(set, reg), clock))
                return reg;
            waitMilliseconds(PauseAfterParameterWriteMs, clock);
            report(progress, r - Reg::FirstParameter + 2);
        }
        int position = 50;
        for (TextField t : AllTextFields) {
            if (!writeRegister(port, textFieldRegister(t), textBlock(set, t), clock))
                return textFieldRegister(t);
            waitMilliseconds(PauseAfterParameterWriteMs, clock);
            report(progress, position++);
        }
        if (!exitFactoryMode(port, Reg::ExitAfterWrite, clock))
            return Reg::ExitSetup;
        waitMilliseconds(PauseAfterSetupExitMs, clock);
        report(progress, ParameterProgressRange);
        return NoFailure;
    });
}

} // namespace kvtt
