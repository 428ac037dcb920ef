#pragma once
#include "common/Language.h"
#include "params/ParameterSet.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kvtt {

// The list choices of the page: entry i of a list shows value i of its table.
namespace ParameterLists {
inline constexpr std::array<std::uint32_t, 8> ShortCircuitMv{22, 33, 44, 56, 67, 78, 89, 100};
inline constexpr std::array<std::uint32_t, 4> ShortCircuitDelayUs{70, 100, 200, 400};
inline constexpr std::array<std::uint32_t, 16> OverCurrent2Mv{8, 11, 14, 17, 19, 22, 25, 28,
                                                              31, 33, 36, 39, 42, 44, 47, 50};
inline constexpr std::array<std::uint32_t, 8> OverCurrent2DelayMs{8, 20, 40, 80, 160, 320, 640, 1280};
inline constexpr std::array<std::uint32_t, 4> OverVoltageDelayS{1, 2, 4, 8};
inline constexpr std::array<std::uint32_t, 4> UnderVoltageDelayS{1, 4, 8, 16};
inline constexpr int FirstPackNumber = 3; // "PackNumber" lists 3 .. 30 cells
inline constexpr int PackNumberCount = 28;
inline constexpr int ScReleaseCount = 200; // "SC release delay" lists 0 .. 199 s
} // namespace ParameterLists

// `BatteryConfig` bits, one check box each.
enum BatteryConfigBit : int {
    SWITCH_EN = 0,
    LOAD_DET = 1,
    BAL_EN = 2,
    CHG_BAL = 3,
    LED_EN = 4,
    LED_NUM = 5,
    RTC = 6,
    NO_LIMIT = 7,
    CHG_EN = 8,
};
inline constexpr int BatteryConfigBitCount = 9;
inline constexpr int NtcCount = 8;

// What the parameter page's controls hold, in engineering units: mV, mA, mAh, degrees C,
// seconds, list indices, check boxes. Texts are GBK bytes, as the board keeps them. The
// defaults are those of a new page, except the production date (today's date on a page,
// see defaultPageValues).
struct PageValues {
    // Capacity configuration
    std::uint32_t DesignCapacity = 10000; // mAh
    std::uint32_t CycleCapacity = 8000;   // mAh
    std::uint32_t FullChargeVol = 4150;   // mV
    std::uint32_t ChargeEndVol = 3000;    // mV
    std::string DischargingRate = "0.1";  // %, one decimal
    std::uint32_t fet_ctrl_time_set = 30; // s
    std::uint32_t led_disp_time_set = 10; // s
    std::uint32_t VoltageCap80 = 3900;    // mV
    std::uint32_t VoltageCap60 = 3800;
    std::uint32_t VoltageCap40 = 3600;
    std::uint32_t VoltageCap20 = 3300;

    // Other information
    std::uint32_t year = 2000;
    std::uint32_t month = 1;
    std::uint32_t day = 1;
    std::uint32_t SerialNumber = 0;
    std::uint32_t CycleCount = 0;
    std::string SenseResistor = "2.5"; // milliohm, one decimal
    int packNumberIndex = 12;          // cells = index + 3
    std::string ManufacturerName = "ABCDEF";
    std::string DeviceName;
    std::string BarCode;

    // Basic protection: values, releases, delays
    std::uint32_t CellOverVoltage = 4250;
    std::uint32_t CellOVRelease = 4150;
    std::uint32_t CellOVDelay = 5;
    std::uint32_t CellUnderVoltage = 2500;
    std::uint32_t CellUVRelease = 2800;
    std::uint32_t CellUVDelay = 5;
    std::uint32_t PackOverVoltage = 58000;
    std::uint32_t PackOVRelease = 55000;
    std::uint32_t PackOVDelay = 5;
    std::uint32_t PackUnderVoltage = 43000;
    std::uint32_t PackUVRelease = 45000;
    std::uint32_t PackUVDelay = 5;
    std::uint32_t ChgOverTemp = 65; // degrees C
    std::uint32_t ChgOTRelease = 55;
    std::uint32_t ChgOTDelay = 5;
    std::int32_t ChgLowTemp = -1;
    std::int32_t ChgUTRelease = 5;
    std::uint32_t ChgUTDelay = 5;
    std::uint32_t DisOverTemp = 70;
    std::uint32_t DsgOTRelease = 60;
    std::uint32_t DsgOTDelay = 4;
    std::int32_t DisLowTemp = -10;
    std::int32_t DsgUTRelease = 0;
    std::uint32_t DsgUTDelay = 5;
    std::uint32_t OverChargeCurrent = 5000; // mA
    std::uint32_t ChgOCRDelay = 15;
    std::uint32_t ChgOCDelay = 5;
    std::uint32_t OverDisCurrent = 10000; // mA
    std::uint32_t DsgOCRDelay = 32;
    std::uint32_t DsgOCDelay = 5;
    bool doubling = false; // "过流及短路保护值翻倍"

    // Advanced protection (list indices) and hardware cell limits
    int overCurrent2Index = 8;
    int overCurrent2DelayIndex = 6;
    int shortCircuitIndex = 5;
    int shortCircuitDelayIndex = 3;
    int overVoltageDelayIndex = 3;
    int underVoltageDelayIndex = 2;
    int scReleaseIndex = 5;
    std::uint32_t HardCellOverVoltage = 4300;
    std::uint32_t HardCellUnderVoltage = 2500;

    // Function and NTC configuration
    std::array<bool, BatteryConfigBitCount> functions{false, true, false, false, false, false, false, false, false};
    std::array<bool, NtcCount> ntc{};

    // Balance
    std::uint32_t BalanceStartVoltage = 3600;
    std::uint32_t BalanceWindow = 50;

    // Protection counts (read only)
    std::array<std::uint32_t, ProtectionCountCount> counts{};

    bool operator==(const PageValues&) const = default;
};

// A new page's values: the defaults with today's local date.
PageValues defaultPageValues();

// Set to page: every field in engineering units. Raw values that the page cannot show as
// they are: an over-temperature below 0 degrees C shows as 0; `PackNum` and `SCReleaseTime`
// outside their lists keep the out-of-list index (collectParameters then refuses it, so it
// is never written unnoticed). Word fields show their low 16 bits, as the board would get
// them; `OverDisCurrent` 65536 (0 mA) shows as 0.
PageValues pageValuesFromSet(const ParameterSet& set);

// "%0.1f" of tenths / 10.
std::string formatTenths(std::uint32_t tenths);
// The one-decimal reading of a page text: no "." -> the leading whole number times 10;
// otherwise the text cut one character after the first "." read with one decimal.
// False when the text holds no number or the value exceeds 65535 tenths.
bool parseTenths(const std::string& text, std::uint32_t& tenths);

struct CollectResult {
    bool ok = false;
    // 1..13: the numbered rule that failed; 14 and up: the further checks (text length,
    // one-decimal texts, list choices, register range).
    int failedRule = 0;
    std::string message; // UTF-8, in the requested language
    explicit operator bool() const { return ok; }
};

// The gate between the page and everything that sends or stores parameters: checks the
// rules in order and stops at the first that fails (nothing filled then); when all pass,
// fills every field of `set` except `ProtectionCounts`.
CollectResult collectParameters(const PageValues& page, Language language, ParameterSet& set);

} // namespace kvtt
