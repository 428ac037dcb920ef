/*
 * Turns factory-page commands into register writes. runDeviceCommand enters setup mode, writes the
 * one word the command needs, and for the capacity edit and switch control exits setup mode again.
 * Its result keeps whether the command write was confirmed and why the failing step failed.
 * deviceCommandResultText turns that result into the message shown.
 */
#include "factory/DeviceCommands.h"

#include "factory/FactoryTexts.h"
#include "protocol/BmsProtocol.h"
#include "protocol/LinkTexts.h"
#include "protocol/Registers.h"

namespace kvtt {

bool capacityInRange(std::uint32_t capacityMah)
{
    // The limit is inclusive: 655350 / 10 is 65535, the largest 16-bit word.
    return capacityMah <= MaxRemainingCapacityMah;
}

std::uint16_t capacityWord(std::uint32_t capacityMah)
{
    // For example, 1234 mAh gives 123, and the remaining 4 mAh are dropped.
    return static_cast<std::uint16_t>(capacityMah / 10);
}

std::uint16_t mosControlWord(bool chargeOff, bool dischargeOff)
{
    // Both off gives 0x0003, and neither gives 0.
    return static_cast<std::uint16_t>((chargeOff ? ChargeOffBit : 0) | (dischargeOff ? DischargeOffBit : 0));
}

DeviceCommandResult runDeviceCommand(Port& port, const DeviceCommandRequest& request, Clock& clock)
{
    DeviceCommandResult result;
    // When setup mode is refused, nothing is written and commandWritten stays false.
    if (const LinkResult entered = enterFactoryMode(port, clock); !entered) {
        result.outcome = DeviceCommandOutcome::SetupRefused;
        result.failure = entered.failure();
        return result;
    }
    LinkResult written;
    bool leaveSetup = false;
    switch (request.command) {
    case DeviceCommand::EditCapacity:
        written = writeWord(port, Reg::CapacityEdit, capacityWord(request.capacityMah), clock);
        leaveSetup = true;
        break;
    case DeviceCommand::MosControl:
        written = writeWord(port, Reg::MosfetControl, mosControlWord(request.chargeOff, request.dischargeOff), clock);
        leaveSetup = true;
        break;
    case DeviceCommand::OddBalance:
        written = writeWord(port, Reg::BalanceMode, OddBalanceWord, clock);
        break;
    case DeviceCommand::EvenBalance:
        written = writeWord(port, Reg::BalanceMode, EvenBalanceWord, clock);
        break;
    case DeviceCommand::CloseAll:
        written = writeWord(port, Reg::BalanceMode, BalanceOffWord, clock);
        break;
    case DeviceCommand::ExitMode:
        // This write is the exit itself, so leaveSetup stays false.
        written = exitFactoryMode(port, 0, clock);
        break;
    }
    result.commandWritten = written;
    result.failure = written.failure();
    // The command write's failure is kept unless the closing exit fails and replaces it below.
    result.outcome = written ? DeviceCommandOutcome::Succeeded : DeviceCommandOutcome::Failed;
    if (leaveSetup) {
        // The exit is tried even when the command write failed.
        if (const LinkResult left = exitFactoryMode(port, 0, clock); !left) {
            result.outcome = DeviceCommandOutcome::StayedInSetup;
            result.failure = left.failure();
        }
    }
    return result;
}

bool enterShipMode(Port& port, Clock& clock)
{
    return writeWord(port, Reg::ShipMode, ShipModeWord, clock);
}

const Tri& deviceCommandMessage(DeviceCommand command, bool succeeded)
{
    using namespace FactoryText;
    switch (command) {
    case DeviceCommand::EditCapacity: return succeeded ? EditCapacityOk : EditCapacityFailed;
    case DeviceCommand::MosControl: return succeeded ? MosControlOk : MosControlFailed;
    case DeviceCommand::OddBalance:
    case DeviceCommand::EvenBalance: return succeeded ? BalanceOpenOk : BalanceOpenFailed;
    case DeviceCommand::CloseAll: return succeeded ? BalanceCloseOk : BalanceCloseFailed;
    // ExitMode takes the exit messages below.
    case DeviceCommand::ExitMode: break;
    }
    return succeeded ? ExitOk : ExitFailed;
}

std::string deviceCommandResultText(DeviceCommand command, const DeviceCommandResult& result, Language language,
                                    const std::string& exitHint)
{
    if (result.outcome == DeviceCommandOutcome::SetupRefused)
        return FactoryText::SetupRefused.text(language);
    // This uses commandWritten rather than the outcome, so a confirmed write that left the board
    // in setup mode still shows its success text before the setup notice.
    const std::string own = deviceCommandMessage(command, result.commandWritten).text(language);
    if (result.outcome != DeviceCommandOutcome::StayedInSetup)
        return own;
    // Appends, on a new line, the stayed-in-setup text filled with the failure's text and the exit
    // hint.
    return own + "\n" + fillText(LinkText::StayedInSetup, language, LinkText::failureText(result.failure).text(language),
                                 exitHint);
}

} // namespace kvtt
