#pragma once
#include "Board.h"
#include "PackModel.h"

#include <array>
#include <cstdint>
#include <string>

namespace kvtt::sim {

struct FactoryOptions {
    std::string timePassword = "12345678";       // 8 bytes: setting the hour value needs it
    std::string permissionPassword = "88888888"; // 8 bytes: setting the five passwords needs it
    std::string bluetoothPassword = "123456";    // up to 6 bytes; empty = none
    std::string clearCode;                       // empty: the tool's default clear code
    std::uint16_t hours = 0;
    bool charger = false;                        // a charger is connected: ship mode ends at once
};

// The board's factory registers:
// - 0xE0 remaining capacity, 0xE1 switch control, 0xE2 balance mode (setup mode only), acting
//   on the pack model;
// - 0xE3 ship mode (0x5D17): the board answers nothing afterwards until it sees a charge
//   (with a charger connected the next request wakes it; otherwise a restart);
// - 0x06 hour value (read; set with the time password) and Bluetooth password check;
// - 0x07 the five passwords (with the permission password) and Bluetooth password change;
// - 0x09 Bluetooth password clear with the clear code.
// A wrong password, a wrong code or a block of another shape is refused.
class FactoryRegisters {
public:
    FactoryRegisters(PackModel& model, FactoryOptions options);

    void install(Board& board);

    bool shipMode() const { return shipMode_; }
    std::uint16_t hours() const { return hours_; }
    // Six bytes, zero-padded.
    const std::array<std::uint8_t, 6>& bluetoothPassword() const { return bluetooth_; }
    const std::array<std::string, 5>& passwords() const { return passwords_; }

private:
    void enterShipMode(Board& board);
    bool writeTimeRegister(std::span<const std::uint8_t> data);
    bool writePasswordRegister(std::span<const std::uint8_t> data);
    bool writeClearRegister(std::span<const std::uint8_t> data);

    PackModel& model_;
    FactoryOptions options_;
    bool shipMode_ = false;
    std::uint16_t hours_ = 0;
    std::array<std::uint8_t, 6> bluetooth_{};
    std::array<std::string, 5> passwords_;
};

} // namespace kvtt::sim
