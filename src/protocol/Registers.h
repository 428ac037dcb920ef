#pragma once
#include <cstdint>

namespace kvtt::Reg {

// Every board register the tool uses.
inline constexpr std::uint8_t EnterSetup = 0x00;        // W16: setup-mode access word
inline constexpr std::uint8_t ExitSetup = 0x01;         // W16: leave setup mode (0x2828 or 0)
inline constexpr std::uint8_t BootEntry = 0x02;         // W16: boot-loader entry word
inline constexpr std::uint8_t BasicInfo = 0x03;         // RB
inline constexpr std::uint8_t CellVoltages = 0x04;      // RB
inline constexpr std::uint8_t HardwareVersion = 0x05;   // RB
inline constexpr std::uint8_t TimeValue = 0x06;         // WB, R16: time value; Bluetooth password check
inline constexpr std::uint8_t Passwords = 0x07;         // WB: passwords; Bluetooth password change
inline constexpr std::uint8_t SerialNumber = 0x08;      // WB
inline constexpr std::uint8_t DeviceKey = 0x09;         // WB; Bluetooth password clear
inline constexpr std::uint8_t FirstParameter = 0x10;    // R16/W16: 0x10..0x3F parameter words
inline constexpr std::uint8_t LastParameter = 0x3F;
inline constexpr std::uint8_t NtcConfiguration = 0x2E;  // R16
inline constexpr std::uint8_t ManufacturerName = 0xA0;  // RB/WB parameter texts 0xA0..0xA2
inline constexpr std::uint8_t DeviceName = 0xA1;
inline constexpr std::uint8_t BarCode = 0xA2;
inline constexpr std::uint8_t ProtectionCounters = 0xAA; // RB: 11 x 16-bit
inline constexpr std::uint8_t IdleCurrentCalibration = 0xAD;
inline constexpr std::uint8_t ChargeCurrentCalibration = 0xAE;
inline constexpr std::uint8_t DischargeCurrentCalibration = 0xAF;
inline constexpr std::uint8_t FirstCellCalibration = 0xB0;     // 0xB0..0xCF cells 1..32
inline constexpr std::uint8_t FirstTemperatureCalibration = 0xD0; // 0xD0..0xD7 sensors 1..8
inline constexpr std::uint8_t CapacityEdit = 0xE0;
inline constexpr std::uint8_t MosfetControl = 0xE1;
inline constexpr std::uint8_t BalanceMode = 0xE2;
inline constexpr std::uint8_t ShipMode = 0xE3;

inline constexpr std::uint16_t SetupAccessWord = 0x3A5C;
inline constexpr std::uint16_t ExitAfterWrite = 0x2828;

} // namespace kvtt::Reg
