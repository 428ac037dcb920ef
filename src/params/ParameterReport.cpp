/*
 * Builds the engineering view of a parameter set as labelled rows and compares two sets through
 * that view. parameterRows walks the decoded page values in register order and appends one row per
 * field. Packed byte registers get one row per part instead. Each label and unit comes from the
 * field's FieldLabel entry or from a Tri text picked by language. compareParameters decides from
 * the raw bits sent to the board whether a field differs, and lists the rows whose shown values
 * also differ. Differences the view hides follow as raw rows, so none is lost.
 */
#include "params/ParameterReport.h"

#include "common/Gbk.h"
#include "params/ParameterTexts.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace kvtt {
namespace {

// Each Tri holds one text per language; Tri::text picks the one for the requested language.
const Tri None{"无", "無", "none"};
const Tri On{"开", "開", "on"};
const Tri Off{"关", "關", "off"};
const Tri Cells{"串", "串", "cells"};
const Tri NotInPackList{"（不在列表3到30中）", "（不在列表3到30中）", " (not in the list 3 to 30)"};
const Tri NotInScList{"（不在列表0到199中）", "（不在列表0到199中）", " (not in the list 0 to 199)"};
// The %1 is filled with the out-of-range index by fillText.
const Tri IndexNotInList{"序号%1（不在列表中）", "序號%1（不在列表中）", "index %1 (not in the list)"};
const Tri Raw{"原始值", "原始值", "raw"};

std::string withUnit(const std::string& value, const char* unit)
{
    // An empty unit leaves the value bare; otherwise a space separates them, e.g. "500" with "mV"
    // gives "500 mV".
    return *unit ? value + " " + unit : value;
}

std::string listValue(int index, std::span<const std::uint32_t> list, const char* unit, Language language)
{
    // A negative index or one at or past the list's end shows the index itself, e.g. index 7 in a
    // four-entry list gives "index 7 (not in the list)" in English.
    if (index < 0 || index >= static_cast<int>(list.size()))
        return fillText(IndexNotInList, language, std::to_string(index));
    return withUnit(std::to_string(list[static_cast<std::size_t>(index)]), unit);
}

std::uint32_t shownBits(const NumericField& f, const ParameterSet& set)
{
    // Only the bits that reach the board count: 16 for word fields, 8 for byte fields, so a word
    // holding 65536 compares equal to one holding 0.
    return f.slot == FieldSlot::Word ? f.get(set) & 0xFFFF : f.get(set) & 0xFF;
}

} // namespace

std::string productionDate(const PageValues& p)
{
    char text[32];
    // Zero-padded year, month and day; snprintf truncates into the 32-byte buffer instead of
    // overrunning it.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", p.year, p.month, p.day);
    return text;
}

std::vector<ParameterRow> parameterRows(const PageValues& p, Language language)
{
    namespace L = ParameterLists;
    std::vector<ParameterRow> out;
    // Label and unit come from the key's FieldLabel entry, so every key passed here must have one.
    auto add = [&](const char* key, const std::string& value) {
        const FieldLabel* l = fieldLabel(key);
        out.push_back({key, l->label.text(language), withUnit(value, l->unit)});
    };
    auto num = [&](const char* key, std::int64_t v) { add(key, std::to_string(v)); };
    // Used for packed registers, where several rows share one key and each carries its own label;
    // the value already includes its unit.
    auto part = [&](const char* key, const Tri& label, const std::string& value) {
        out.push_back({key, label.text(language), value});
    };
    num("DesignCapacity", p.DesignCapacity);
    num("CycleCapacity", p.CycleCapacity);
    num("FullChargeVol", p.FullChargeVol);
    num("ChargeEndVol", p.ChargeEndVol);
    add("DischargingRate", p.DischargingRate);
    add("ManufactureDate", productionDate(p));
    num("SerialNumber", p.SerialNumber);
    num("CycleCount", p.CycleCount);
    num("ChgOverTemp", p.ChgOverTemp);
    num("ChgOTRelease", p.ChgOTRelease);
    num("ChgLowTemp", p.ChgLowTemp);
    num("ChgUTRelease", p.ChgUTRelease);
    num("DisOverTemp", p.DisOverTemp);
    num("DsgOTRelease", p.DsgOTRelease);
    num("DisLowTemp", p.DisLowTemp);
    num("DsgUTRelease", p.DsgUTRelease);
    num("PackOverVoltage", p.PackOverVoltage);
    num("PackOVRelease", p.PackOVRelease);
    num("PackUnderVoltage", p.PackUnderVoltage);
    num("PackUVRelease", p.PackUVRelease);
    num("CellOverVoltage", p.CellOverVoltage);
    num("CellOVRelease", p.CellOVRelease);
    num("CellUnderVoltage", p.CellUnderVoltage);
    num("CellUVRelease", p.CellUVRelease);
    num("OverChargeCurrent", p.OverChargeCurrent);
    num("OverDisCurrent", p.OverDisCurrent);
    num("BalanceStartVoltage", p.BalanceStartVoltage);
    num("BalanceWindow", p.BalanceWindow);
    add("SenseResistor", p.SenseResistor);
    std::string functions;
    // Names of the set BatteryConfig bits, comma-joined in bit order; no set bit gives the "none"
    // text.
    for (int b = 0; b < BatteryConfigBitCount; ++b)
        if (p.functions[static_cast<std::size_t>(b)])
            functions += (functions.empty() ? "" : ", ") + std::string(ParameterLabels::FunctionBoxes[b]);
    add("BatteryConfig", functions.empty() ? None.text(language) : functions);
    std::string ntc;
    // Bit b is named NTC(b+1), e.g. bits 0 and 2 give "NTC1, NTC3".
    for (int b = 0; b < NtcCount; ++b)
        if (p.ntc[static_cast<std::size_t>(b)])
            ntc += (ntc.empty() ? "NTC" : ", NTC") + std::to_string(b + 1);
    add("NtcConfig", ntc.empty() ? None.text(language) : ntc);
    // The shown count is the index plus the list's first pack number, even when the index is
    // outside the list; then a note is appended.
    const std::string cells = std::to_string(p.packNumberIndex + L::FirstPackNumber) + " " + Cells.text(language);
    add("PackNum", p.packNumberIndex >= 0 && p.packNumberIndex < L::PackNumberCount
                       ? cells
                       : cells + NotInPackList.text(language));
    num("fet_ctrl_time_set", p.fet_ctrl_time_set);
    num("led_disp_time_set", p.led_disp_time_set);
    num("VoltageCap80", p.VoltageCap80);
    num("VoltageCap60", p.VoltageCap60);
    num("VoltageCap40", p.VoltageCap40);
    num("VoltageCap20", p.VoltageCap20);
    num("HardCellOverVoltage", p.HardCellOverVoltage);
    num("HardCellUnderVoltage", p.HardCellUnderVoltage);
    part("HardChgOverCurrent", ParameterLabels::ShortCircuit,
         listValue(p.shortCircuitIndex, L::ShortCircuitMv, "mV", language));
    part("HardChgOverCurrent", ParameterLabels::ShortCircuitDelay,
         listValue(p.shortCircuitDelayIndex, L::ShortCircuitDelayUs, "us", language));
    // The doubling flag shows as on or off rather than as a list value, so its row is built
    // directly.
    out.push_back({"HardChgOverCurrent", ParameterLabels::Doubling, (p.doubling ? On : Off).text(language)});
    part("HardDsgOverCurrent", ParameterLabels::OverCurrent2,
         listValue(p.overCurrent2Index, L::OverCurrent2Mv, "mV", language));
    part("HardDsgOverCurrent", ParameterLabels::OverCurrent2Delay,
         listValue(p.overCurrent2DelayIndex, L::OverCurrent2DelayMs, "ms", language));
    part("HardTime", ParameterLabels::OverVoltageDelay,
         listValue(p.overVoltageDelayIndex, L::OverVoltageDelayS, "S", language));
    part("HardTime", ParameterLabels::UnderVoltageDelay,
         listValue(p.underVoltageDelayIndex, L::UnderVoltageDelayS, "S", language));
    // The short-circuit release shows its index as the value, with a note when it falls outside 0
    // to ScReleaseCount - 1.
    add("SCReleaseTime", p.scReleaseIndex >= 0 && p.scReleaseIndex < L::ScReleaseCount
                             ? std::to_string(p.scReleaseIndex)
                             : std::to_string(p.scReleaseIndex) + NotInScList.text(language));
    num("ChgUTDelay", p.ChgUTDelay);
    num("ChgOTDelay", p.ChgOTDelay);
    num("DsgUTDelay", p.DsgUTDelay);
    num("DsgOTDelay", p.DsgOTDelay);
    num("PackUVDelay", p.PackUVDelay);
    num("PackOVDelay", p.PackOVDelay);
    num("CellUVDelay", p.CellUVDelay);
    num("CellOVDelay", p.CellOVDelay);
    num("ChgOCDelay", p.ChgOCDelay);
    num("ChgOCRDelay", p.ChgOCRDelay);
    num("DsgOCDelay", p.DsgOCDelay);
    num("DsgOCRDelay", p.DsgOCRDelay);
    // The board texts are held as GBK bytes and converted to UTF-8 for display.
    add("ManufacturerName", Gbk::toUtf8(p.ManufacturerName));
    add("DeviceName", Gbk::toUtf8(p.DeviceName));
    add("BarCode", Gbk::toUtf8(p.BarCode));
    return out;
}

std::vector<ParameterDifference> compareParameters(const ParameterSet& first, const ParameterSet& second,
                                                   Language language)
{
    // What reaches the board decides whether a field differs (65536, how 0 mA is held, and the
    // 0 the board gives back are the same); the engineering view says how.
    auto differs = [&](const std::string& key) {
        // Numeric keys compare the board-visible bits and text keys compare raw bytes; any other
        // key never counts as differing.
        if (const NumericField* f = findNumericField(key))
            return shownBits(*f, first) != shownBits(*f, second);
        for (TextField t : AllTextFields)
            if (key == textFieldKey(t))
                return parameterText(first, t) != parameterText(second, t);
        return false;
    };
    // Both sets go through the same row builder, so a[i] and b[i] always have the same key and
    // line up by index.
    const auto a = parameterRows(pageValuesFromSet(first), language);
    const auto b = parameterRows(pageValuesFromSet(second), language);
    std::vector<ParameterDifference> out;
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A row is listed only when the raw bits differ and the shown text differs too. A raw
        // difference the view hides falls through to the raw sections below.
        if (!differs(a[i].key) || a[i].value == b[i].value)
            continue;
        out.push_back({a[i].key, a[i].label, a[i].value, b[i].value});
        // Packed registers can list several rows under one key; recording the key keeps the raw
        // sections from listing that field again.
        shown.push_back(a[i].key);
    }
    // Fields that differ where the engineering view shows the same: their raw values.
    for (const NumericField& f : numericFields())
        if (differs(f.key) && std::find(shown.begin(), shown.end(), f.key) == shown.end())
            out.push_back({f.key, std::string(f.key) + " (" + Raw.text(language) + ")",
                           std::to_string(shownBits(f, first)), std::to_string(shownBits(f, second))});
    // Texts that differ in bytes but convert to the same display string are listed by byte count
    // only.
    for (TextField t : AllTextFields)
        if (differs(textFieldKey(t)) && std::find(shown.begin(), shown.end(), textFieldKey(t)) == shown.end())
            out.push_back({textFieldKey(t), std::string(textFieldKey(t)) + " (" + Raw.text(language) + ")",
                           std::to_string(parameterText(first, t).size()) + " bytes",
                           std::to_string(parameterText(second, t).size()) + " bytes"});
    return out;
}

} // namespace kvtt
