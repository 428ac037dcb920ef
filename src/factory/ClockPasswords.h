#pragma once
#include "common/Clock.h"
#include "common/Tri.h"
#include "protocol/BmsProtocol.h"
#include "protocol/Port.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtt {

// The board's hour value, its passwords and its Bluetooth password. Every operation is one
// frame without setup mode; the board judges the passwords (a wrong one is refused), this
// side checks only their lengths. Passwords are byte strings in the board's code page (GBK):
// lengths count bytes.
enum class ClockOperation {
    ReadTime,
    SetTime,
    SetPasswords,
    BluetoothPair,
    BluetoothChange,
    BluetoothClear,
};

inline constexpr std::size_t TimePasswordBytes = 8;
inline constexpr std::size_t PasswordBytes = 8;
inline constexpr std::size_t BluetoothPasswordBytes = 6;
inline constexpr std::size_t ClearCodeLength = 6;
// The clear code used when the settings name none (or one that is not six letters and digits).
inline constexpr const char* DefaultBluetoothClearCode = "KVTCLR";

// The permission password followed by passwords 1 to 5.
using PasswordSet = std::array<std::string, 6>;

// Length checks, in the order the page makes them: the first failing check's message, or
// nullptr when the entries may be sent.
const Tri* checkSetTime(const std::string& timePassword);
const Tri* checkSetPasswords(const PasswordSet& passwords);
const Tri* checkBluetoothPair(const std::string& current);
const Tri* checkBluetoothChange(const std::string& current, const std::string& next);

// Six ASCII letters and digits.
bool isValidClearCode(const std::string& code);

// The data blocks written (count byte first). The hours go as their low 16 bits, high byte
// first; a Bluetooth password shorter than 6 bytes is padded with zero bytes.
std::vector<std::uint8_t> setTimeBlock(std::uint32_t hours, const std::string& timePassword);
std::vector<std::uint8_t> setPasswordsBlock(const PasswordSet& passwords);
std::vector<std::uint8_t> bluetoothPairBlock(const std::string& current);
std::vector<std::uint8_t> bluetoothChangeBlock(const std::string& current, const std::string& next);
std::vector<std::uint8_t> bluetoothClearBlock(const std::string& clearCode);

// The register each block-writing operation writes.
std::uint8_t clockRegister(ClockOperation operation);

// Runs one operation on the open port: ReadTime reads the hour value into `hours` (untouched
// on failure); the others write `block`. True when the board accepted; otherwise why not.
LinkResult runClockOperation(Port& port, ClockOperation operation, const std::vector<std::uint8_t>& block,
                       std::uint16_t& hours, Clock& clock = steadyClock());

// The message after an operation, or nullptr (a successful read shows none).
const Tri* clockMessage(ClockOperation operation, bool succeeded);

} // namespace kvtt
