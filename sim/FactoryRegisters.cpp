/*
 * Serves the factory registers as Board handlers acting on a shared PackModel and on the hour
 * value, passwords and Bluetooth password kept here. The word registers for capacity, switch
 * control and balance mode are setup-only and write straight into the model. The block registers
 * 0x06, 0x07 and 0x09 tell requests apart by their length and leading count byte and refuse every
 * other shape. Ship mode replaces the board's line protocol with a sleeping one. The handlers
 * capture both this object and the board, so both must outlive the board's use of them.
 */
#include "FactoryRegisters.h"

#include "factory/ClockPasswords.h"
#include "factory/DeviceCommands.h"
#include "protocol/Registers.h"

#include <algorithm>

namespace kvtt::sim {
namespace {

// Copies at most six characters: a shorter text is zero-padded, a longer one cut at six.
std::array<std::uint8_t, 6> sixBytes(const std::string& text)
{
    std::array<std::uint8_t, 6> bytes{};
    for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

// True only for an exact byte match of equal length, so a prefix of the password fails.
bool same(std::span<const std::uint8_t> data, const std::string& text)
{
    return data.size() == text.size() && std::equal(data.begin(), data.end(), text.begin(),
                                                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

} // namespace

FactoryRegisters::FactoryRegisters(PackModel& model, FactoryOptions options)
    : model_(model), options_(std::move(options))
{
    // An empty clear code could never equal the six bytes of a clear block, so the default is
    // used.
    if (options_.clearCode.empty())
        options_.clearCode = DefaultBluetoothClearCode;
    hours_ = options_.hours;
    bluetooth_ = sixBytes(options_.bluetoothPassword);
    // All five passwords start as PasswordBytes '0' characters until a write with the permission
    // password replaces them.
    passwords_.fill(std::string(PasswordBytes, '0'));
}

void FactoryRegisters::install(Board& board)
{
    const RegisterOptions setupOnly{true};
    board.onWriteWord(Reg::CapacityEdit, [this](std::uint16_t word) {
        model_.remainingCapacity = word;
        return true;
    }, setupOnly);
    board.onWriteWord(Reg::MosfetControl, [this](std::uint16_t word) {
        // Any bit besides the two switch bits refuses the whole word, leaving both switches as
        // they were.
        if (word & ~(ChargeOffBit | DischargeOffBit))
            return false;
        model_.chargeFetForcedOff = word & ChargeOffBit;
        model_.dischargeFetForcedOff = word & DischargeOffBit;
        return true;
    }, setupOnly);
    board.onWriteWord(Reg::BalanceMode, [this](std::uint16_t word) {
        if (word != OddBalanceWord && word != EvenBalanceWord && word != BalanceOffWord)
            return false;
        model_.balanceMode = static_cast<std::uint8_t>(word);
        return true;
    }, setupOnly);
    // Unlike the other word registers here, this one also answers outside setup mode.
    board.onWriteWord(Reg::ShipMode, [this, &board](std::uint16_t word) {
        if (word != ShipModeWord)
            return false;
        enterShipMode(board);
        return true;
    });
    board.onReadWord(Reg::TimeValue, [this] { return std::optional<std::uint16_t>(hours_); });
    board.onWrite(Reg::TimeValue, [this](std::span<const std::uint8_t> data) { return writeTimeRegister(data); });
    board.onWrite(Reg::Passwords, [this](std::span<const std::uint8_t> data) { return writePasswordRegister(data); });
    board.onWrite(Reg::DeviceKey, [this](std::span<const std::uint8_t> data) { return writeClearRegister(data); });
}

void FactoryRegisters::enterShipMode(Board& board)
{
    // The reply to this request still goes out; from the next byte on the board sleeps.
    shipMode_ = true;
    model_.shipMode = true;
    board.setSetupMode(false);
    // Without a charger every chunk is thrown away and false returned. With one, the first bytes
    // end ship mode and remove this handler, leaving the input in place.
    board.setLineProtocol([this, &board](Bytes& input, Bytes&) {
        if (!options_.charger) {
            input.clear();
            return false;
        }
        shipMode_ = false;
        model_.shipMode = false;
        board.setLineProtocol(nullptr);
        return true;
    });
}

bool FactoryRegisters::writeTimeRegister(std::span<const std::uint8_t> data)
{
    // Count 10: hours (2 bytes) and the time password; count 6: a Bluetooth password check.
    if (data.size() == 11 && data[0] == 10) {
        if (!same(data.subspan(3, TimePasswordBytes), options_.timePassword))
            return false;
        hours_ = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
        return true;
    }
    if (data.size() == 7 && data[0] == 6)
        return std::equal(bluetooth_.begin(), bluetooth_.end(), data.begin() + 1);
    return false;
}

bool FactoryRegisters::writePasswordRegister(std::span<const std::uint8_t> data)
{
    // Count 48: the permission password and five passwords; count 12: Bluetooth change.
    if (data.size() == 49 && data[0] == 48) {
        if (!same(data.subspan(1, PasswordBytes), options_.permissionPassword))
            return false;
        for (std::size_t i = 0; i < passwords_.size(); ++i) {
            const auto p = data.subspan(1 + PasswordBytes * (i + 1), PasswordBytes);
            passwords_[i].assign(p.begin(), p.end());
        }
        return true;
    }
    // The current Bluetooth password is at offsets 1..6 and the new one at 7..12.
    if (data.size() == 13 && data[0] == 12) {
        if (!std::equal(bluetooth_.begin(), bluetooth_.end(), data.begin() + 1))
            return false;
        std::copy_n(data.begin() + 7, 6, bluetooth_.begin());
        return true;
    }
    return false;
}

bool FactoryRegisters::writeClearRegister(std::span<const std::uint8_t> data)
{
    if (data.size() == 7 && data[0] == 6 && same(data.subspan(1), options_.clearCode)) {
        // Clearing leaves six zero bytes, the same state as an empty password in the options.
        bluetooth_.fill(0);
        return true;
    }
    return false;
}

} // namespace kvtt::sim
