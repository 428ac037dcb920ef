/*
 * Moves board parameters between the ParameterSet kept for the board and the PageValues shown on
 * the parameter page. pageValuesFromSet unpacks raw words into page units: tens of mAh or mV
 * become mAh or mV, 0.1 K becomes whole degrees Celsius, and the packed date and hardware bytes
 * become separate fields and list indexes. collectParameters goes the other way. It runs the
 * numbered rules and then the further checks in a fixed order and returns the first failure with
 * its message in the chosen language. It writes into the set only after every check has passed.
 */
#include "params/PageValues.h"

#include "params/ParameterTexts.h"

#include <cctype>
#include <ctime>
#include <string_view>

namespace kvtt {
namespace {

// Raw temperatures are in 0.1 K with this offset, so 2731 is 0 degrees Celsius.
constexpr std::uint32_t ZeroCelsius = 2731;

std::uint32_t low16(std::uint32_t v)
{
    return v & 0xFFFF;
}

// Unsigned whole degrees. Readings below zero degrees are clamped to 0, and the division
// truncates: raw 3231 gives 50 and raw 3235 also gives 50.
std::uint32_t overTemperature(std::uint32_t raw)
{
    raw = low16(raw);
    return raw < ZeroCelsius ? 0 : (raw - ZeroCelsius) / 10;
}

// Signed whole degrees, truncated toward zero: raw 2531 gives -20, and raw 2726 gives -5 / 10,
// which is 0.
std::int32_t underTemperature(std::uint32_t raw)
{
    return (static_cast<std::int32_t>(low16(raw)) - static_cast<std::int32_t>(ZeroCelsius)) / 10;
}

bool bit(std::uint32_t value, int n)
{
    return (value >> n) & 1u;
}

// Messages of the numbered rules, in order (rule n at index n - 1).
const Tri RuleMessages[13] = {
    {"设备名称的内容不能为空\n请确认！", "設備名稱的內容不能為空\n請確認！",
     "The Deceive name of the device cannot be empty. \n, please confirm!"},
    {"生产日期内容无效\n请确认！", "生產日期內容無效\n請確認！", "The date of production is invalid. \n please confirm!"},
    {"单体过压保护值超出正常范围3000~4500mV！\n请确认！", "單體過壓保護值超出正常範圍3000~4500mV！\n請確認！",
     "The overvoltage protection value of the monomer exceeds normal range 3000~4500mV! \n please confirm!"},
    {"单体过压保护值与释放值设置错误，释放值要低于保护值100mV", "單體過壓保護值與釋放值設置錯誤，釋放值要低於保護值100mV",
     "The overvoltage protection and release value of the monomer is set wrong \n the release value is lower than "
     "the protection value 100mV"},
    {"单体过压保护释放值超出正常范围3000~4500mV！\n请确认！", "單體過壓保護釋放值超出正常範圍3000~4500mV！\n請確認！",
     "Monomer overpressure protection release value exceeds normal range 3000~4500mV! \n please confirm!"},
    {"单体欠压保护值超出正常范围1500~3700mV！\n请确认！", "單體欠壓保護值超出正常範圍1500~3700mV！\n請確認！",
     "The under voltage protection value of the monomer exceeds the normal range 1500~3700mV! \n please confirm!"},
    {"单体欠压保护释放值超出正常范围1500~3700mV！\n请确认！", "單體欠壓保護釋放值超出正常範圍1500~3700mV！\n請確認！",
     "Monomer undervoltage protection release value exceeded normal range 1500~3700mV! \n please confirm!"},
    {"整组欠压保护值超出正常范围5000mV~100000mV！\n请确认！", "整組欠壓保護值超出正常範圍5000mV~100000mV！\n請確認！",
     "The set of undervoltage protection values exceed the normal range 5000mV~100000mV! \n please confirm!"},
    {"整组欠压保护释放值超出正常范围5000mV~100000mV！\n请确认！",
     "整組欠壓保護釋放值超出正常範圍5000mV~100000mV！\n請確認！",
     "Pack undervoltage protection release value exceeds normal range 5000mV~100000mV! \n please confirm!"},
    {"整组过压保护超出正常范围10000mV~150000mV！\n请确认！", "整組過壓保護超出正常範圍10000mV~150000mV！\n請確認！",
     "Pack overvoltage protection is beyond normal range 10000mV~100000mV! \n please confirm!"},
    {"整组过压保护释放值超出正常范围5000mV~150000mV！\n请确认！",
     "整組過壓保護釋放值超出正常範圍5000mV~150000mV！\n請確認！",
     "The release value of the whole set of overvoltage protection is beyond normal range 5000mV~150000mV! \n please "
     "confirm!"},
    {"硬件过压保护值超出正常范围3200mV~4600mV！\n请确认！", "硬件過壓保護值超出正常範圍3200mV~4600mV！\n請確認！",
     "Hardware overvoltage protection value exceeds normal range 3200mV~4600mV! \n please confirm!"},
    {"硬件欠压保护值超出正常范围1600mV~3100mV！\n请确认！", "硬件欠壓保護值超出正常範圍1600mV~3100mV！\n請確認！",
     "The hardware undervoltage protection value is beyond normal range 1600mV~3100mV! \n please confirm!"},
};

// The further checks: %1 is the field's label, %2 the range it must lie in.
constexpr int RuleTextLength = 14;
// Rule numbers 14 to 17 continue after the thirteen of RuleMessages, so a caller can tell every
// failure apart by its number.
constexpr int RuleTenths = 15;
constexpr int RuleListChoice = 16;
constexpr int RuleRegisterRange = 17;
const Tri TextTooLong{"%1的内容超过31个字节（一个汉字占2个字节）\n请确认！",
                      "%1的內容超過31個字節（一個漢字佔2個字節）\n請確認！",
                      "%1 holds more than 31 bytes (a Chinese character takes 2). \n please confirm!"};
const Tri NotTenths{"%1必须是数字，最多一位小数，例如2.5\n请确认！", "%1必須是數字，最多一位小數，例如2.5\n請確認！",
                    "%1 must be a number with at most one decimal, such as 2.5. \n please confirm!"};
const Tri NotInList{"%1不是列表中的选项\n请确认！", "%1不是列表中的選項\n請確認！",
                    "%1 is not one of the list's choices. \n please confirm!"};
const Tri OutOfRegister{"%1超出板子能保存的范围%2\n请确认！", "%1超出板子能保存的範圍%2\n請確認！",
                        "%1 is outside the range the board can hold, %2. \n please confirm!"};

// Falls back to the key itself when no label is registered for it, so a message always names the
// field.
std::string labelOf(std::string_view key, Language language)
{
    const FieldLabel* l = fieldLabel(key);
    return l ? l->label.text(language) : std::string(key);
}

// A failed result carries the rule number and the finished message; success is returned as rule 0
// with no text.
CollectResult fail(int rule, std::string message)
{
    return {false, rule, std::move(message)};
}

// An unsigned page value checked against [lo, hi] (page units).
struct Bound {
    // Each value is checked against 0 to hi; the lower bound is implied by the unsigned type.
    const char* key;
    std::uint32_t value;
    std::uint32_t hi;
    const char* unit;
};

// A signed page value.
struct SignedBound {
    const char* key;
    std::int32_t value;
    std::int32_t lo;
    std::int32_t hi;
};

} // namespace

// The page starts with today's local date, so a new set gets a production date that passes rule 2;
// all other fields keep their defaults.
PageValues defaultPageValues()
{
    PageValues page;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    page.year = static_cast<std::uint32_t>(local.tm_year + 1900);
    page.month = static_cast<std::uint32_t>(local.tm_mon + 1);
    page.day = static_cast<std::uint32_t>(local.tm_mday);
    return page;
}

// Ten times the value, written with one decimal: 25 gives "2.5" and 7 gives "0.7". The reverse is
// parseTenths.
std::string formatTenths(std::uint32_t tenths)
{
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

bool parseTenths(const std::string& text, std::uint32_t& tenths)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::uint64_t whole = 0;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // The bound is checked after every digit, so a long run of digits is refused before whole
        // can overflow.
        whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
        digits = true;
        if (whole > 0xFFFF)
            return false;
        ++i;
    }
    // The value is held in tenths from here on: "7000" becomes 70000 and is refused by the final
    // check.
    std::uint64_t value = whole * 10;
    // Only a "." that belongs to the number counts: "2.35" gives 23, ".5" gives 5, "2." 20.
    if (i < text.size() && text[i] == '.' && text.find('.') == i) {
        if (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            // Only the first decimal digit is taken, so extra decimals are truncated and not
            // rounded.
            value += static_cast<std::uint64_t>(text[i + 1] - '0');
            digits = true;
        }
    }
    // Text with no digit at all (empty, only spaces, or a lone ".") is refused, and tenths is left
    // untouched on every refusal. "6553.5" gives 65535 and is accepted, but "6553.6" is refused.
    if (!digits || value > 0xFFFF)
        return false;
    tenths = static_cast<std::uint32_t>(value);
    return true;
}

PageValues pageValuesFromSet(const ParameterSet& s)
{
    PageValues p;
    // Capacities and pack voltages are held in tens, so the page shows them times 10; a raw 5000
    // shows as 50000 mAh.
    p.DesignCapacity = low16(s.DesignCapacity) * 10;
    p.CycleCapacity = low16(s.CycleCapacity) * 10;
    p.FullChargeVol = low16(s.FullChargeVol);
    p.ChargeEndVol = low16(s.ChargeEndVol);
    p.DischargingRate = formatTenths(low16(s.DischargingRate));
    // Date bits: 4-0 day, 8-5 month, 15-9 years after 2000. collectParameters packs them back the
    // same way.
    const std::uint32_t date = low16(s.ManufactureDate);
    p.day = date & 0x1F;
    p.month = (date >> 5) & 0x0F;
    p.year = 2000 + ((date >> 9) & 0x7F);
    p.SerialNumber = low16(s.SerialNumber);
    p.CycleCount = low16(s.CycleCount);
    p.ChgOverTemp = overTemperature(s.ChgOverTemp);
    p.ChgOTRelease = overTemperature(s.ChgOTRelease);
    p.ChgLowTemp = underTemperature(s.ChgLowTemp);
    p.ChgUTRelease = underTemperature(s.ChgUTRelease);
    p.DisOverTemp = overTemperature(s.DisOverTemp);
    p.DsgOTRelease = overTemperature(s.DsgOTRelease);
    p.DisLowTemp = underTemperature(s.DisLowTemp);
    p.DsgUTRelease = underTemperature(s.DsgUTRelease);
    p.PackOverVoltage = low16(s.PackOverVoltage) * 10;
    p.PackOVRelease = low16(s.PackOVRelease) * 10;
    p.PackUnderVoltage = low16(s.PackUnderVoltage) * 10;
    p.PackUVRelease = low16(s.PackUVRelease) * 10;
    p.CellOverVoltage = low16(s.CellOverVoltage);
    p.CellOVRelease = low16(s.CellOVRelease);
    p.CellUnderVoltage = low16(s.CellUnderVoltage);
    p.CellUVRelease = low16(s.CellUVRelease);
    p.OverChargeCurrent = low16(s.OverChargeCurrent) * 10;
    // 65536 is how 0 mA is held; anything else reaches the board as its low 16 bits.
    p.OverDisCurrent = s.OverDisCurrent == 65536 ? 0 : (65536 - low16(s.OverDisCurrent)) * 10;
    p.BalanceStartVoltage = low16(s.BalanceStartVoltage);
    p.BalanceWindow = low16(s.BalanceWindow);
    p.SenseResistor = formatTenths(low16(s.SenseResistor));
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        p.functions[static_cast<std::size_t>(b)] = bit(s.BatteryConfig, b);
    for (int b = 0; b < NtcCount; ++b)
        p.ntc[static_cast<std::size_t>(b)] = bit(s.NtcConfig, b);
    // The page holds a list index, so the board's pack number is shifted down by the first number
    // the list offers.
    p.packNumberIndex = static_cast<int>(low16(s.PackNum)) - ParameterLists::FirstPackNumber;
    p.fet_ctrl_time_set = low16(s.fet_ctrl_time_set);
    p.led_disp_time_set = low16(s.led_disp_time_set);
    p.VoltageCap80 = low16(s.VoltageCap80);
    p.VoltageCap60 = low16(s.VoltageCap60);
    p.VoltageCap40 = low16(s.VoltageCap40);
    p.VoltageCap20 = low16(s.VoltageCap20);
    p.HardCellOverVoltage = low16(s.HardCellOverVoltage);
    p.HardCellUnderVoltage = low16(s.HardCellUnderVoltage);

    // HardChgOverCurrent: bits 0-2 short-circuit choice, bits 3-4 its delay, bit 7 doubling.
    // HardDsgOverCurrent: bits 0-3 and 4-6. HardTime: bits 4-5 and 6-7. The filling steps of
    // collectParameters use the same layout.
    p.shortCircuitIndex = s.HardChgOverCurrent & 0x07;
    p.shortCircuitDelayIndex = (s.HardChgOverCurrent >> 3) & 0x03;
    p.doubling = bit(s.HardChgOverCurrent, 7);
    p.overCurrent2Index = s.HardDsgOverCurrent & 0x0F;
    p.overCurrent2DelayIndex = (s.HardDsgOverCurrent >> 4) & 0x07;
    p.overVoltageDelayIndex = (s.HardTime >> 4) & 0x03;
    p.underVoltageDelayIndex = (s.HardTime >> 6) & 0x03;
    // Only the low byte of these words is shown; their page bounds are 255 to match.
    p.scReleaseIndex = s.SCReleaseTime & 0xFF;
    p.ChgUTDelay = s.ChgUTDelay & 0xFF;
    p.ChgOTDelay = s.ChgOTDelay & 0xFF;
    p.DsgUTDelay = s.DsgUTDelay & 0xFF;
    p.DsgOTDelay = s.DsgOTDelay & 0xFF;
    p.PackUVDelay = s.PackUVDelay & 0xFF;
    p.PackOVDelay = s.PackOVDelay & 0xFF;
    p.CellUVDelay = s.CellUVDelay & 0xFF;
    p.CellOVDelay = s.CellOVDelay & 0xFF;
    p.ChgOCDelay = s.ChgOCDelay & 0xFF;
    p.ChgOCRDelay = s.ChgOCRDelay & 0xFF;
    p.DsgOCDelay = s.DsgOCDelay & 0xFF;
    p.DsgOCRDelay = s.DsgOCRDelay & 0xFF;

    p.ManufacturerName = parameterText(s, TextField::ManufacturerName);
    p.DeviceName = parameterText(s, TextField::DeviceName);
    p.BarCode = parameterText(s, TextField::BarCode);
    for (std::size_t i = 0; i < ProtectionCountCount; ++i)
        p.counts[i] = s.ProtectionCounts[i];
    return p;
}

CollectResult collectParameters(const PageValues& p, Language language, ParameterSet& s)
{
    // Rule n's message is at index n - 1; every rule below returns at once, so only the first
    // failing rule is reported.
    auto rule = [&](int n) { return fail(n, RuleMessages[n - 1].text(language)); };
    auto within = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; };

    if (p.DeviceName.empty())
        return rule(1);
    // Years before 2000 cannot be packed, because the date keeps only the offset from 2000.
    if (!within(p.day, 1, 31) || !within(p.month, 1, 12) || p.year < 2000)
        return rule(2);
    if (!within(p.CellOverVoltage, 3000, 4500))
        return rule(3);
    // Release must sit at least 100 mV below protection. The sum is taken in 64 bits so a huge
    // release value cannot wrap. Example: 4200 against a release of 4150 fails, because 4200 <
    // 4250.
    if (static_cast<std::uint64_t>(p.CellOverVoltage) < static_cast<std::uint64_t>(p.CellOVRelease) + 100)
        return rule(4);
    if (!within(p.CellOVRelease, 3000, 4500))
        return rule(5);
    if (!within(p.CellUnderVoltage, 1500, 3700))
        return rule(6);
    if (!within(p.CellUVRelease, 1500, 3700))
        return rule(7);
    if (!within(p.PackUnderVoltage, 5000, 150000))
        return rule(8);
    if (!within(p.PackUVRelease, 5000, 150000))
        return rule(9);
    if (!within(p.PackOverVoltage, 10000, 150000))
        return rule(10);
    if (!within(p.PackOVRelease, 5000, 150000))
        return rule(11);
    if (!within(p.HardCellOverVoltage, 3200, 4600))
        return rule(12);
    if (!within(p.HardCellUnderVoltage, 1600, 3100))
        return rule(13);

    // Further checks: what passes here reaches the board exactly as shown on the page.
    const std::pair<TextField, const std::string*> texts[] = {{TextField::ManufacturerName, &p.ManufacturerName},
                                                              {TextField::DeviceName, &p.DeviceName},
                                                              {TextField::BarCode, &p.BarCode}};
    // size() counts bytes of the stored encoding, so a Chinese character counts as two toward the
    // limit.
    for (const auto& [field, text] : texts)
        if (text->size() > MaxParameterTextBytes)
            return fail(RuleTextLength, fillText(TextTooLong, language, labelOf(textFieldKey(field), language)));

    std::uint32_t dischargingRate = 0, senseResistor = 0;
    if (!parseTenths(p.DischargingRate, dischargingRate))
        return fail(RuleTenths, fillText(NotTenths, language, labelOf("DischargingRate", language)));
    if (!parseTenths(p.SenseResistor, senseResistor))
        return fail(RuleTenths, fillText(NotTenths, language, labelOf("SenseResistor", language)));

    namespace L = ParameterLists;
    const std::pair<std::string, std::pair<int, int>> choices[] = {
        {labelOf("PackNum", language), {p.packNumberIndex, L::PackNumberCount}},
        {ParameterLabels::OverCurrent2.text(language), {p.overCurrent2Index, int(L::OverCurrent2Mv.size())}},
        {ParameterLabels::OverCurrent2Delay.text(language), {p.overCurrent2DelayIndex, int(L::OverCurrent2DelayMs.size())}},
        {ParameterLabels::ShortCircuit.text(language), {p.shortCircuitIndex, int(L::ShortCircuitMv.size())}},
        {ParameterLabels::ShortCircuitDelay.text(language), {p.shortCircuitDelayIndex, int(L::ShortCircuitDelayUs.size())}},
        {ParameterLabels::OverVoltageDelay.text(language), {p.overVoltageDelayIndex, int(L::OverVoltageDelayS.size())}},
        {ParameterLabels::UnderVoltageDelay.text(language), {p.underVoltageDelayIndex, int(L::UnderVoltageDelayS.size())}},
        {labelOf("SCReleaseTime", language), {p.scReleaseIndex, L::ScReleaseCount}},
    };
    // Each index must lie in 0 to count - 1; a negative index, such as one from an unknown pack
    // number, fails here.
    for (const auto& [label, choice] : choices)
        if (choice.first < 0 || choice.first >= choice.second)
            return fail(RuleListChoice, fillText(NotInList, language, label));

    auto range = [](std::int64_t lo, std::int64_t hi, const char* unit) {
        return std::to_string(lo) + "~" + std::to_string(hi) + unit;
    };
    // Values held in tens go up to 655359 on the page (655350 after the units digit is dropped).
    const Bound bounds[] = {
        {"DesignCapacity", p.DesignCapacity, 655359, "mAh"},
        {"CycleCapacity", p.CycleCapacity, 655359, "mAh"},
        {"FullChargeVol", p.FullChargeVol, 65535, "mV"},
        {"ChargeEndVol", p.ChargeEndVol, 65535, "mV"},
        {"SerialNumber", p.SerialNumber, 65535, ""},
        {"CycleCount", p.CycleCount, 65535, ""},
        {"ChgOverTemp", p.ChgOverTemp, 6280, "C"},
        {"ChgOTRelease", p.ChgOTRelease, 6280, "C"},
        {"DisOverTemp", p.DisOverTemp, 6280, "C"},
        {"DsgOTRelease", p.DsgOTRelease, 6280, "C"},
        {"PackOverVoltage", p.PackOverVoltage, 655359, "mV"},
        {"PackOVRelease", p.PackOVRelease, 655359, "mV"},
        {"PackUnderVoltage", p.PackUnderVoltage, 655359, "mV"},
        {"PackUVRelease", p.PackUVRelease, 655359, "mV"},
        {"CellUnderVoltage", p.CellUnderVoltage, 65535, "mV"},
        {"CellUVRelease", p.CellUVRelease, 65535, "mV"},
        {"OverChargeCurrent", p.OverChargeCurrent, 655359, "mA"},
        {"OverDisCurrent", p.OverDisCurrent, 655369, "mA"},
        {"BalanceStartVoltage", p.BalanceStartVoltage, 65535, "mV"},
        {"BalanceWindow", p.BalanceWindow, 65535, "mV"},
        {"fet_ctrl_time_set", p.fet_ctrl_time_set, 65535, "S"},
        {"led_disp_time_set", p.led_disp_time_set, 65535, "S"},
        {"VoltageCap80", p.VoltageCap80, 65535, "mV"},
        {"VoltageCap60", p.VoltageCap60, 65535, "mV"},
        {"VoltageCap40", p.VoltageCap40, 65535, "mV"},
        {"VoltageCap20", p.VoltageCap20, 65535, "mV"},
        {"ChgUTDelay", p.ChgUTDelay, 255, "S"},
        {"ChgOTDelay", p.ChgOTDelay, 255, "S"},
        {"DsgUTDelay", p.DsgUTDelay, 255, "S"},
        {"DsgOTDelay", p.DsgOTDelay, 255, "S"},
        {"PackUVDelay", p.PackUVDelay, 255, "S"},
        {"PackOVDelay", p.PackOVDelay, 255, "S"},
        {"CellUVDelay", p.CellUVDelay, 255, "S"},
        {"CellOVDelay", p.CellOVDelay, 255, "S"},
        {"ChgOCDelay", p.ChgOCDelay, 255, "S"},
        {"ChgOCRDelay", p.ChgOCRDelay, 255, "S"},
        {"DsgOCDelay", p.DsgOCDelay, 255, "S"},
        {"DsgOCRDelay", p.DsgOCRDelay, 255, "S"},
    };
    // Seven year bits hold offsets 0 to 127, so the year can reach 2127 at most.
    if (p.year > 2127)
        return fail(RuleRegisterRange, fillText(OutOfRegister, language, labelOf("ManufactureDate", language), "2000~2127"));
    for (const auto& b : bounds)
        if (b.value > b.hi)
            return fail(RuleRegisterRange, fillText(OutOfRegister, language, labelOf(b.key, language), range(0, b.hi, b.unit)));
    // -273 to 6280 degrees is what celsius() can turn into a 16-bit word: -273 gives 1 and 6280
    // gives 65531.
    const SignedBound signedBounds[] = {
        {"ChgLowTemp", p.ChgLowTemp, -273, 6280},
        {"ChgUTRelease", p.ChgUTRelease, -273, 6280},
        {"DisLowTemp", p.DisLowTemp, -273, 6280},
        {"DsgUTRelease", p.DsgUTRelease, -273, 6280},
    };
    for (const auto& b : signedBounds)
        if (b.value < b.lo || b.value > b.hi)
            return fail(RuleRegisterRange, fillText(OutOfRegister, language, labelOf(b.key, language), range(b.lo, b.hi, "C")));

    // Filling. 1: word parameters.
    auto celsius = [](std::int64_t c) { return static_cast<std::uint32_t>(c * 10 + ZeroCelsius); };
    // Dividing by 10 drops the units digit: a page value of 12345 mAh is stored as 1234 and comes
    // back as 12340.
    s.DesignCapacity = p.DesignCapacity / 10;
    s.CycleCapacity = p.CycleCapacity / 10;
    s.FullChargeVol = p.FullChargeVol;
    s.ChargeEndVol = p.ChargeEndVol;
    s.DischargingRate = dischargingRate;
    s.SerialNumber = p.SerialNumber;
    s.CycleCount = p.CycleCount;
    s.ChgOverTemp = celsius(p.ChgOverTemp);
    s.ChgOTRelease = celsius(p.ChgOTRelease);
    s.ChgLowTemp = celsius(p.ChgLowTemp);
    s.ChgUTRelease = celsius(p.ChgUTRelease);
    s.DisOverTemp = celsius(p.DisOverTemp);
    s.DsgOTRelease = celsius(p.DsgOTRelease);
    s.DisLowTemp = celsius(p.DisLowTemp);
    s.DsgUTRelease = celsius(p.DsgUTRelease);
    s.PackOverVoltage = p.PackOverVoltage / 10;
    s.PackOVRelease = p.PackOVRelease / 10;
    s.PackUnderVoltage = p.PackUnderVoltage / 10;
    s.PackUVRelease = p.PackUVRelease / 10;
    s.CellOverVoltage = p.CellOverVoltage;
    s.CellOVRelease = p.CellOVRelease;
    s.CellUnderVoltage = p.CellUnderVoltage;
    s.CellUVRelease = p.CellUVRelease;
    s.OverChargeCurrent = p.OverChargeCurrent / 10;
    // A page value of 0 mA is stored as 65536, which pageValuesFromSet reads back as 0; 1000 mA is
    // stored as 65436.
    s.OverDisCurrent = 65536 - p.OverDisCurrent / 10;
    s.BalanceStartVoltage = p.BalanceStartVoltage;
    s.BalanceWindow = p.BalanceWindow;
    s.SenseResistor = senseResistor;
    s.fet_ctrl_time_set = p.fet_ctrl_time_set;
    s.led_disp_time_set = p.led_disp_time_set;
    s.VoltageCap80 = p.VoltageCap80;
    s.VoltageCap60 = p.VoltageCap60;
    s.VoltageCap40 = p.VoltageCap40;
    s.VoltageCap20 = p.VoltageCap20;
    s.HardCellOverVoltage = p.HardCellOverVoltage;
    s.HardCellUnderVoltage = p.HardCellUnderVoltage;
    // 2: the production date.
    s.ManufactureDate = (p.year - 2000) * 512 + p.month * 32 + p.day;
    // 3: delays and release times.
    s.ChgUTDelay = static_cast<std::uint16_t>(p.ChgUTDelay);
    s.ChgOTDelay = static_cast<std::uint16_t>(p.ChgOTDelay);
    s.DsgUTDelay = static_cast<std::uint16_t>(p.DsgUTDelay);
    s.DsgOTDelay = static_cast<std::uint16_t>(p.DsgOTDelay);
    s.PackUVDelay = static_cast<std::uint16_t>(p.PackUVDelay);
    s.PackOVDelay = static_cast<std::uint16_t>(p.PackOVDelay);
    s.CellUVDelay = static_cast<std::uint16_t>(p.CellUVDelay);
    s.CellOVDelay = static_cast<std::uint16_t>(p.CellOVDelay);
    s.ChgOCDelay = static_cast<std::uint16_t>(p.ChgOCDelay);
    s.ChgOCRDelay = static_cast<std::uint16_t>(p.ChgOCRDelay);
    s.DsgOCDelay = static_cast<std::uint16_t>(p.DsgOCDelay);
    s.DsgOCRDelay = static_cast<std::uint16_t>(p.DsgOCRDelay);
    // 4 to 6: the packed hardware protection bytes.
    s.HardChgOverCurrent = static_cast<std::uint16_t>((p.shortCircuitDelayIndex & 3) * 8 + (p.doubling ? 128 : 0) +
                                                      (p.shortCircuitIndex & 7));
    s.HardDsgOverCurrent = static_cast<std::uint16_t>((p.overCurrent2DelayIndex & 7) * 16 + (p.overCurrent2Index & 15));
    s.HardTime = static_cast<std::uint16_t>((p.overVoltageDelayIndex & 3) * 16 + (p.underVoltageDelayIndex & 3) * 64);
    // 7: list choices.
    s.SCReleaseTime = static_cast<std::uint16_t>(p.scReleaseIndex);
    s.PackNum = static_cast<std::uint32_t>(p.packNumberIndex + ParameterLists::FirstPackNumber);
    // 8, 9: check boxes.
    s.NtcConfig = 0;
    for (int b = 0; b < NtcCount; ++b)
        if (p.ntc[static_cast<std::size_t>(b)])
            s.NtcConfig |= 1u << b;
    s.BatteryConfig = 0;
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        if (p.functions[static_cast<std::size_t>(b)])
            s.BatteryConfig |= 1u << b;
    // 10: texts.
    setParameterText(s, TextField::ManufacturerName, p.ManufacturerName);
    setParameterText(s, TextField::DeviceName, p.DeviceName);
    setParameterText(s, TextField::BarCode, p.BarCode);
    return {true, 0, {}};
}

} // namespace kvtt
