/*
 * Checks entry lengths, builds the byte blocks written to the board and runs the hour, password
 * and Bluetooth operations over the port. The page calls a check first and builds the block only
 * when the check returns nullptr. It passes the block to runClockOperation, which picks the
 * register through clockRegister, and then shows clockMessage for the outcome.
 */
#include "factory/ClockPasswords.h"

#include "factory/FactoryTexts.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Registers.h"

namespace kvtt {

const Tri* checkSetTime(const std::string& timePassword)
{
    return timePassword.size() == TimePasswordBytes ? nullptr : &FactoryText::TimePasswordLength;
}

const Tri* checkSetPasswords(const PasswordSet& passwords)
{
    // Slot 0 is the permission password, with its own message; slots 1 to 5 map to
    // PasswordLength[0] to [4].
    if (passwords[0].size() != PasswordBytes)
        return &FactoryText::PermissionPasswordLength;
    for (std::size_t i = 1; i < passwords.size(); ++i)
        if (passwords[i].size() != PasswordBytes)
            return &FactoryText::PasswordLength[i - 1];
    return nullptr;
}

const Tri* checkBluetoothPair(const std::string& current)
{
    // An empty or shorter current password passes; the block pads it with zero bytes.
    return current.size() <= BluetoothPasswordBytes ? nullptr : &FactoryText::CurrentBluetoothLength;
}

const Tri* checkBluetoothChange(const std::string& current, const std::string& next)
{
    if (current.size() > BluetoothPasswordBytes)
        return &FactoryText::CurrentBluetoothLength;
    if (next.size() != BluetoothPasswordBytes)
        return &FactoryText::NewBluetoothLength;
    return nullptr;
}

bool isValidClearCode(const std::string& code)
{
    if (code.size() != ClearCodeLength)
        return false;
    for (char c : code) {
        // ASCII ranges only, so any byte of a multi-byte GBK character fails.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum)
            return false;
    }
    return true;
}

namespace {

void appendPadded(std::vector<std::uint8_t>& block, const std::string& text, std::size_t length)
{
    // Writes exactly `length` bytes: longer text is cut and shorter text is padded with zeros,
    // which keeps every field at a fixed offset.
    for (std::size_t i = 0; i < length; ++i)
        block.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

} // namespace

std::vector<std::uint8_t> setTimeBlock(std::uint32_t hours, const std::string& timePassword)
{
    // The count byte 0x0A is 10: two hour bytes plus the 8-byte password. Hours 0x12345 give the
    // bytes 0x23 0x45; the bits above 16 are dropped.
    std::vector<std::uint8_t> block{0x0A, static_cast<std::uint8_t>((hours >> 8) & 0xFF),
                                    static_cast<std::uint8_t>(hours & 0xFF)};
    appendPadded(block, timePassword, TimePasswordBytes);
    return block;
}

std::vector<std::uint8_t> setPasswordsBlock(const PasswordSet& passwords)
{
    // 0x30 is 48: six passwords of 8 bytes each.
    std::vector<std::uint8_t> block{0x30};
    for (const std::string& p : passwords)
        appendPadded(block, p, PasswordBytes);
    return block;
}

std::vector<std::uint8_t> bluetoothPairBlock(const std::string& current)
{
    std::vector<std::uint8_t> block{0x06};
    appendPadded(block, current, BluetoothPasswordBytes);
    return block;
}

std::vector<std::uint8_t> bluetoothChangeBlock(const std::string& current, const std::string& next)
{
    // 0x0C is 12: the current and the new password of 6 bytes each.
    std::vector<std::uint8_t> block{0x0C};
    appendPadded(block, current, BluetoothPasswordBytes);
    appendPadded(block, next, BluetoothPasswordBytes);
    return block;
}

std::vector<std::uint8_t> bluetoothClearBlock(const std::string& clearCode)
{
    std::vector<std::uint8_t> block{0x06};
    appendPadded(block, clearCode, ClearCodeLength);
    return block;
}

std::uint8_t clockRegister(ClockOperation operation)
{
    switch (operation) {
    case ClockOperation::ReadTime:
    case ClockOperation::SetTime:
    // The hour read, the hour write and pairing share one register. Clearing writes the device-key
    // register, which the return after the switch supplies.
    case ClockOperation::BluetoothPair: return Reg::TimeValue;
    case ClockOperation::SetPasswords:
    case ClockOperation::BluetoothChange: return Reg::Passwords;
    case ClockOperation::BluetoothClear: break;
    }
    return Reg::DeviceKey;
}

LinkResult runClockOperation(Port& port, ClockOperation operation, const std::vector<std::uint8_t>& block,
                             std::uint16_t& hours, Clock& clock)
{
    if (operation == ClockOperation::ReadTime) {
        std::uint32_t value = 0;
        // `block` is ignored here. The word read is narrowed to its low 16 bits, and `hours`
        // changes only when the read succeeded.
        const LinkResult read = readWord(port, Reg::TimeValue, value, clock);
        if (read)
            hours = static_cast<std::uint16_t>(value);
        return read;
    }
    return writeRegister(port, clockRegister(operation), block, clock);
}

const Tri* clockMessage(ClockOperation operation, bool succeeded)
{
    using namespace FactoryText;
    switch (operation) {
    case ClockOperation::ReadTime: return succeeded ? nullptr : &ReadTimeFailed;
    case ClockOperation::SetTime: return succeeded ? &SetTimeOk : &SetTimeFailed;
    case ClockOperation::SetPasswords: return succeeded ? &SetPasswordsOk : &SetPasswordsFailed;
    case ClockOperation::BluetoothPair: return succeeded ? &PairOk : &PairFailed;
    case ClockOperation::BluetoothChange: return succeeded ? &ChangeOk : &ChangeFailed;
    case ClockOperation::BluetoothClear: break;
    }
    return succeeded ? &ClearOk : &ClearFailed;
}

} // namespace kvtt
