#include "factory/DeviceCommands.h"

#include "factory/FactoryTexts.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

namespace kvtt {

bool capacityInRange(std::uint32_t capacityMah)
{
    return capacityMah <= MaxRemainingCapacityMah;
}

std::uint16_t capacityWord(std::uint32_t capacityMah)
{
    return static_cast<std::uint16_t>(capacityMah / 10);
}

std::uint16_t mosControlWord(bool chargeOff, bool dischargeOff)
{
    return static_cast<std::uint16_t>((chargeOff ? ChargeOffBit : 0) | (dischargeOff ? DischargeOffBit : 0));
}

DeviceCommandOutcome runDeviceCommand(Port& port, const DeviceCommandRequest& request, Clock& clock)
{
    if (!enterFactoryMode(port, clock))
        return DeviceCommandOutcome::SetupRefused;
    bool ok = false;
    switch (request.command) {
    case DeviceCommand::EditCapacity:
        ok = writeWord(port, Reg::CapacityEdit, capacityWord(request.capacityMah), clock);
        exitFactoryMode(port, 0, clock);
        break;
    case DeviceCommand::MosControl:
        ok = writeWord(port, Reg::MosfetControl, mosControlWord(request.chargeOff, request.dischargeOff), clock);
        exitFactoryMode(port, 0, clock);
        break;
    case DeviceCommand::OddBalance:
        ok = writeWord(port, Reg::BalanceMode, OddBalanceWord, clock);
        break;
    case DeviceCommand::EvenBalance:
        ok = writeWord(port, Reg::BalanceMode, EvenBalanceWord, clock);
        break;
    case DeviceCommand::CloseAll:
        ok = writeWord(port, Reg::BalanceMode, BalanceOffWord, clock);
        break;
    case DeviceCommand::ExitMode:
        ok = exitFactoryMode(port, 0, clock);
        break;
    }
    return ok ? DeviceCommandOutcome::Succeeded : DeviceCommandOutcome::Failed;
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
    case DeviceCommand::ExitMode: break;
    }
    return succeeded ? ExitOk : ExitFailed;
}

} // namespace kvtt
