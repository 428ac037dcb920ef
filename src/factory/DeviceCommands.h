#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Port.h"

#include <cstdint>
#include <string>

namespace kvtt {

// The factory page's device commands, in the order of their codes.
enum class DeviceCommand : int {
    EditCapacity = 0,
    MosControl = 1,
    OddBalance = 2,
    EvenBalance = 3,
    CloseAll = 4,
    ExitMode = 5,
};

// The largest remaining capacity the board takes, in mAh (written as 65535 x 10 mAh).
inline constexpr std::uint32_t MaxRemainingCapacityMah = 655350;

// Words of the command registers.
inline constexpr std::uint16_t OddBalanceWord = 1;
inline constexpr std::uint16_t EvenBalanceWord = 2;
inline constexpr std::uint16_t BalanceOffWord = 3;
inline constexpr std::uint16_t ShipModeWord = 0x5D17;
inline constexpr std::uint16_t ChargeOffBit = 0x0001;
inline constexpr std::uint16_t DischargeOffBit = 0x0002;

// What one device command sends: the command and the page's entries it uses.
struct DeviceCommandRequest {
    DeviceCommand command = DeviceCommand::ExitMode;
    std::uint32_t capacityMah = 0; // EditCapacity
    bool chargeOff = false;        // MosControl
    bool dischargeOff = false;     // MosControl
};

enum class DeviceCommandOutcome {
    SetupRefused,  // setup mode could not be entered: the command was not sent
    Succeeded,
    Failed,        // the command's own write failed
    StayedInSetup, // the closing exit-setup write failed: the board is still in setup mode
};

struct DeviceCommandResult {
    DeviceCommandOutcome outcome = DeviceCommandOutcome::Failed;
    bool commandWritten = false;              // the command's own write was confirmed
    LinkFailure failure = LinkFailure::None;  // why the step that failed failed
    bool operator==(DeviceCommandOutcome other) const { return outcome == other; }
};

bool capacityInRange(std::uint32_t capacityMah);
// Register 0xE0's word: the capacity in 10 mAh, remainder dropped.
std::uint16_t capacityWord(std::uint32_t capacityMah);
// Register 0xE1's word: bit 0 charge switch off, bit 1 discharge switch off.
std::uint16_t mosControlWord(bool chargeOff, bool dischargeOff);

// Enters setup mode and sends the command on the open port. The capacity edit and the switch
// control leave setup mode afterwards whatever their result, and when that closing write fails
// the outcome is StayedInSetup, whatever the command did: a board left in setup mode is no
// success. The balance commands leave the board in setup mode until ExitMode.
DeviceCommandResult runDeviceCommand(Port& port, const DeviceCommandRequest& request, Clock& clock = steadyClock());

// Ship mode: the one word to register 0xE3, without setup mode.
bool enterShipMode(Port& port, Clock& clock = steadyClock());

// The message shown after a command that reached the board.
const Tri& deviceCommandMessage(DeviceCommand command, bool succeeded);
// The whole message for a result (UTF-8): the command's own message, and for a board left in
// setup mode what happened, why, and what to do.
// `exitHint` names how the user leaves setup mode here (the ExitMode button, `kvtt factory exit`).
std::string deviceCommandResultText(DeviceCommand command, const DeviceCommandResult& result, Language language,
                                    const std::string& exitHint);

} // namespace kvtt
