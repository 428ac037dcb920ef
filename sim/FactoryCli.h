/*
 * Binds the factory and Modbus options of a CLI11 app to the fields of the caller's FactorySetup,
 * so that parsing fills it in place. Validators reject passwords of the wrong length, a malformed
 * clear code and unusable Modbus addresses before any of it reaches the board.
 */
#pragma once
// The simulator's command-line options for the factory registers and the Modbus responder.
#include "FactoryRegisters.h"

#include "factory/ClockPasswords.h"

#include <CLI/CLI.hpp>

namespace kvtt::sim {

struct FactorySetup {
    FactoryOptions factory;
    int modbusAddress = 3;
};

inline void addFactoryOptions(CLI::App& app, FactorySetup& setup)
{
    // Builds a length validator: CLI11 takes an empty returned string as success and any other as
    // the message, so min 8 and max 8 give "must have 8 characters".
    auto length = [](std::size_t min, std::size_t max) {
        return CLI::Validator(
            [min, max](std::string& text) {
                return text.size() >= min && text.size() <= max
                           ? std::string()
                           : "must have " + (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) +
                                 " characters";
            },
            "");
    };
    FactoryOptions& f = setup.factory;
    app.add_flag("--charger", f.charger, "A charger is connected: ship mode ends with the next request");
    app.add_option("--hours", f.hours, "The board's hour value")->capture_default_str();
    app.add_option("--time-password", f.timePassword, "Password for setting the hours (8 characters)")
        ->check(length(8, 8))->capture_default_str();
    app.add_option("--permission-password", f.permissionPassword, "Password for setting the five passwords (8 characters)")
        ->check(length(8, 8))->capture_default_str();
    app.add_option("--bt-password", f.bluetoothPassword, "Bluetooth password (up to 6 characters, empty for none)")
        ->check(length(0, 6))->capture_default_str();
    // Set before add_option so that capture_default_str shows, and an absent option keeps, the
    // tool's default code instead of an empty string.
    f.clearCode = DefaultBluetoothClearCode;
    app.add_option("--bt-clear-code", f.clearCode, "Code that clears the Bluetooth password (6 letters and digits)")
        ->check(CLI::Validator(
            [](std::string& code) { return isValidClearCode(code) ? std::string() : "must be 6 letters and digits"; }, ""))
        ->capture_default_str();
    // The range and the 221 check must both pass; 221 is refused because ModbusResponder::serve
    // declines bytes starting with the board's frame start before it looks at the address.
    app.add_option("--modbus-address", setup.modbusAddress, "Modbus RTU address the board answers (1..247, not 221)")
        ->check(CLI::Range(1, 247) & CLI::Validator(
                                         [](std::string& text) { return text == "221" ? "221 (0xDD) starts the board's own frames" : ""; },
                                         ""))
        ->capture_default_str();
}

} // namespace kvtt::sim
