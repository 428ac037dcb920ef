/*
 * Stores the texts written to the serial-number and device-key registers, counts the accepted
 * writes, and reads each text back without its count byte. A serial-number write arms
 * keyExpected_, which sends the next device-key write here instead of to the handler that was on
 * that register before.
 */
#include "ProvisioningRegisters.h"

#include "protocol/Registers.h"

namespace kvtt::sim {
namespace {

constexpr std::size_t MaxText = 99;

// The text of a well-formed block, or nothing.
std::optional<std::string> blockText(std::span<const std::uint8_t> data)
{
    // Count must be 1..99 and match the bytes that follow: {2, a, b} gives "ab", while {0} and {2,
    // a} give nothing.
    if (data.empty() || data[0] == 0 || data[0] > MaxText || data.size() != std::size_t(data[0]) + 1)
        return std::nullopt;
    return std::string(data.begin() + 1, data.end());
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

void ProvisioningRegisters::install(Board& board)
{
    board.onWrite(Reg::SerialNumber, [this](std::span<const std::uint8_t> data) {
        const auto text = blockText(data);
        if (!text)
            return false;
        serialNumber_ = *text;
        ++serialNumberWrites_;
        keyExpected_ = true;
        return true;
    });
    board.onRead(Reg::SerialNumber, [this] { return std::optional<Bytes>(textBytes(serialNumber_)); });

    // Taken before onWrite replaces it, so this install must run after whatever installs that
    // earlier handler.
    Board::WriteHandler shared = board.writeHandler(Reg::DeviceKey);
    board.onWrite(Reg::DeviceKey, [this, shared](std::span<const std::uint8_t> data) {
        if (!keyExpected_)
            return shared && shared(data);
        // Cleared before the block is checked, so a malformed block after a serial number still
        // uses up the expectation and is refused.
        keyExpected_ = false;
        const auto text = blockText(data);
        if (!text)
            return false;
        deviceKey_ = *text;
        ++deviceKeyWrites_;
        return true;
    });
    board.onRead(Reg::DeviceKey, [this] { return std::optional<Bytes>(textBytes(deviceKey_)); });
}

} // namespace kvtt::sim
