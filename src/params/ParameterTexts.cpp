/*
 * Maps parameter-file keys to their page labels and units, and builds the user-facing texts of the
 * parameter page and command line. It formats a register number as hex, says what stopping a write
 * after a given number of progress reports would leave the board in, turns a loaded file's
 * findings into readable lines, and explains why a save failed. fieldLabel does a linear search
 * over the label table. The report and save texts use it to show a field as it appears on the
 * page, and fall back to the raw key when no label exists.
 */
#include "params/ParameterTexts.h"

#include "protocol/Registers.h"

#include <cstdio>

namespace kvtt {
namespace {

// fieldLabel scans this table from the top, so if a key appeared twice, the first entry would hide
// the later one. An empty unit means the field shows no unit.
const FieldLabel Labels[] = {
    {"DesignCapacity", {"标称容量", "標稱容量", "Nominal capacity"}, "mAh"},
    {"CycleCapacity", {"循环容量", "循環容量", "Cyclic capacity"}, "mAh"},
    {"FullChargeVol", {"单体充满电压", "單體充滿電壓", "Full voltage"}, "mV"},
    {"ChargeEndVol", {"单体截止电压", "單體截止電壓", "End of voltage"}, "mV"},
    {"DischargingRate", {"自放电率", "自放電率", "DischargeRate"}, "%"},
    {"ManufactureDate", {"生产日期", "生產日期", "Production date"}, ""},
    {"SerialNumber", {"序列号", "序列號", "Serial number"}, ""},
    {"CycleCount", {"循环次数", "循環次數", "Cycles"}, ""},
    {"ChgOverTemp", {"充电高温", "充電高溫", "CHGOTP"}, "C"},
    {"ChgOTRelease", {"充电高温释放温度", "充電高溫釋放溫度", "CHGOTP Release"}, "C"},
    {"ChgLowTemp", {"充电低温", "充電低溫", "CHGUTP"}, "C"},
    {"ChgUTRelease", {"充电低温释放温度", "充電低溫釋放溫度", "CHGUTP Release"}, "C"},
    {"DisOverTemp", {"放电高温", "放電高溫", "DSGOTP"}, "C"},
    {"DsgOTRelease", {"放电高温释放温度", "放電高溫釋放溫度", "DSGOTP Release"}, "C"},
    {"DisLowTemp", {"放电低温", "放電低溫", "DSGUTP"}, "C"},
    {"DsgUTRelease", {"放电低温释放温度", "放電低溫釋放溫度", "DSGUTP Release"}, "C"},
    {"PackOverVoltage", {"整组过压", "整組過壓", "PackOvp"}, "mV"},
    {"PackOVRelease", {"整组过压释放电压", "整組過壓釋放電壓", "PackOvp Release"}, "mV"},
    {"PackUnderVoltage", {"整组欠压", "整組欠壓", "PackUvp"}, "mV"},
    {"PackUVRelease", {"整组欠压释放电压", "整組欠壓釋放電壓", "PackUvp Release"}, "mV"},
    {"CellOverVoltage", {"单体过压", "單體過壓", "CellOvp"}, "mV"},
    {"CellOVRelease", {"单体过压释放电压", "單體過壓釋放電壓", "CellOvp Release"}, "mV"},
    {"CellUnderVoltage", {"单体欠压", "單體欠壓", "CellUvp"}, "mV"},
    {"CellUVRelease", {"单体欠压释放电压", "單體欠壓釋放電壓", "CellUvp Release"}, "mV"},
    {"OverChargeCurrent", {"充电过流", "充電過流", "CHGOCP"}, "mA"},
    {"OverDisCurrent", {"放电过流", "放電過流", "DSGOCP"}, "mA"},
    {"BalanceStartVoltage", {"开启电压", "開啟電壓", "StartVoltage"}, "mV"},
    {"BalanceWindow", {"均衡精度", "均衡精度", "Accuracy"}, "mV"},
    {"SenseResistor", {"检流阻值", "檢流阻值", "Current resistance"}, "mR"},
    {"BatteryConfig", {"功能配置", "功能配置", "Function configuration"}, ""},
    {"NtcConfig", {"NTC配置", "NTC配置", "NTC configuration"}, ""},
    {"PackNum", {"电池串数", "電池串數", "PackNumber"}, ""},
    {"fet_ctrl_time_set", {"开关控制时间", "开关控制时间", "开关控制时间"}, "S"},
    {"led_disp_time_set", {"LED工作时间", "LED工作時間", "LED Timer"}, "S"},
    {"VoltageCap80", {"80%容量电压", "80%容量電壓", "80% capacity voltage"}, "mV"},
    {"VoltageCap60", {"60%容量电压", "60%容量電壓", "60% capacity voltage"}, "mV"},
    {"VoltageCap40", {"40%容量电压", "40%容量電壓", "40% capacity voltage"}, "mV"},
    {"VoltageCap20", {"20%容量电压", "20%容量電壓", "20% capacity voltage"}, "mV"},
    {"HardCellOverVoltage", {"硬件单体过压", "硬件單體過壓", "HardwareOVP"}, "mV"},
    {"HardCellUnderVoltage", {"硬件单体欠压", "硬件單體欠壓", "HardwareUVP"}, "mV"},
    {"HardChgOverCurrent", {"短路保护值", "短路保護值", "Short-circuit"}, ""},
    {"HardDsgOverCurrent", {"放电过流2值", "放電過流2值", "DSGOCP2"}, ""},
    {"HardTime", {"过压延时", "過壓延時", "OVPdelay"}, ""},
    {"SCReleaseTime", {"短路释放延时", "短路釋放延時", "SC release delay"}, "S"},
    {"ChgUTDelay", {"充电低温延时", "充電低溫延時", "CHGUTP Delay"}, "S"},
    {"ChgOTDelay", {"充电高温延时", "充電高溫延時", "CHGOTP Delay"}, "S"},
    {"DsgUTDelay", {"放电低温延时", "放電低溫延時", "DSGUTP Delay"}, "S"},
    {"DsgOTDelay", {"放电高温延时", "放電高溫延時", "DSGOTP Delay"}, "S"},
    {"PackUVDelay", {"整组欠压延时", "整組欠壓延時", "PackUvp Delay"}, "S"},
    {"PackOVDelay", {"整组过压延时", "整組過壓延時", "PackOvp Delay"}, "S"},
    {"CellUVDelay", {"单体欠压延时", "單體欠壓延時", "CellUvp Delay"}, "S"},
    {"CellOVDelay", {"单体过压延时", "單體過壓延時", "CellOvp Delay"}, "S"},
    {"ChgOCDelay", {"充电过流延时", "充電過流延時", "CHGOCP Delay"}, "S"},
    {"ChgOCRDelay", {"充电过流释放时间", "充電過流釋放時間", "CHGOCP ReleaseTime"}, "S"},
    {"DsgOCDelay", {"放电过流延时", "放電過流延時", "DSGOCP Delay"}, "S"},
    {"DsgOCRDelay", {"放电过流释放时间", "放電過流釋放時間", "DSGOCP ReleaseTime"}, "S"},
    {"ManufacturerName", {"制造商", "製造商", "Manufacturer"}, ""},
    {"DeviceName", {"设备型号", "設備型號", "Device model"}, ""},
    {"BarCode", {"条形码", "條形碼", "Bar code"}, ""},
};

// Each report pattern gets its list of keys at %1 through fillText, and parameterFileReportText
// uses one pattern per list of the report.
const Tri MissingKeys{"文件中缺少这些键（其值按0或空处理）：%1", "文件中缺少這些鍵（其值按0或空處理）：%1",
                      "Keys missing from the file (taken as 0 or empty): %1"};
const Tri UnknownKeys{"文件中有未知的键（已忽略）：%1", "文件中有未知的鍵（已忽略）：%1",
                      "Unknown keys in the file (skipped): %1"};
const Tri RepeatedKeys{"文件中这些键出现多次（以最后一行为准）：%1", "文件中這些鍵出現多次（以最後一行為準）：%1",
                       "Keys given more than once (the last line counts): %1"};
const Tri CutTexts{"这些文本超过31个字节，已截断：%1", "這些文本超過31個字節，已截斷：%1",
                   "Texts longer than 31 bytes, cut: %1"};
// %1 receives the field's page label, or the raw key when the table has no label for it.
const Tri LineBreakInText{"%1含有换行符（CR或LF），无法保存到参数文件。\n请确认！",
                          "%1含有換行符（CR或LF），無法保存到參數文件。\n請確認！",
                          "%1 holds a line break (CR or LF) and cannot be saved to a parameter file. \n please confirm!"};

// Keys are separated by ", " with nothing before the first, so {"A", "B"} gives "A, B" and an
// empty vector gives an empty string.
std::string joined(const std::vector<std::string>& keys)
{
    std::string out;
    for (const auto& k : keys)
        out += (out.empty() ? "" : ", ") + k;
    return out;
}

// Items are separated by "\n  " with nothing before the first; the caller prepends "\n  " so that
// every item, the first included, starts its own indented line.
std::string joinedLines(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : "\n  ") + item;
    return out;
}

} // namespace

// Only the low byte is printed, so 0x1A5 gives "0xA5" and -1 gives "0xFF". Eight chars hold the
// four characters plus the terminator.
std::string registerName(int reg)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", reg & 0xFF);
    return text;
}

std::string writeStopState(int steps, Language language)
{
    // Frames counts one frame per parameter register plus one per text field; the setup entry and
    // exit reports are not included. Since the first report is setup entry, steps 1 to Frames mean
    // steps - 1 data frames are done: steps = 1 gives "0 of Frames".
    constexpr int Frames = Reg::LastParameter - Reg::FirstParameter + 1 + static_cast<int>(AllTextFields.size());
    using namespace ParameterMessages;
    // Zero or fewer reports means nothing has reached the board yet.
    if (steps <= 0)
        return WriteNotStarted.text(language);
    if (steps <= Frames)
        return fillText(WriteInProgress, language, std::to_string(steps - 1), std::to_string(Frames));
    // Beyond Frames reports, the write is treated as complete and leaving setup mode.
    return WriteLeaving.text(language);
}

std::string parameterFileReportText(const ParameterFileReport& report, Language language, FieldNaming naming)
{
    std::string out;
    // Empty lists add nothing, so a report with no findings yields an empty string. With
    // NamesWithKeys, keys that have a label become "label (key)" and unknown keys stay as they
    // are.
    auto add = [&](const Tri& pattern, const std::vector<std::string>& keys) {
        if (keys.empty())
            return;
        std::vector<std::string> named = keys;
        if (naming == FieldNaming::NamesWithKeys)
            for (std::string& key : named)
                if (const FieldLabel* l = fieldLabel(key))
                    key = std::string(l->label.text(language)) + " (" + key + ")";
        // A list of names reads best one to a line; keys alone stay on one line.
        const std::string list = naming == FieldNaming::NamesWithKeys ? "\n  " + joinedLines(named) : joined(named);
        // Findings are joined by single newlines, with none before the first.
        out += (out.empty() ? "" : "\n") + fillText(pattern, language, list);
    };
    // Findings always appear in this order: missing, unknown, repeated, then cut texts.
    add(MissingKeys, report.missingKeys);
    add(UnknownKeys, report.unknownKeys);
    add(RepeatedKeys, report.repeatedKeys);
    add(CutTexts, report.cutTexts);
    return out;
}

std::string parameterSaveProblemText(const ParameterSaveProblem& problem, const std::string& path, Language language)
{
    // A text holding a line break takes precedence over any file problem, because the file is
    // never written then.
    if (!problem.textWithLineBreak.empty()) {
        const FieldLabel* l = fieldLabel(problem.textWithLineBreak);
        return fillText(LineBreakInText, language, l ? l->label.text(language) : problem.textWithLineBreak.c_str());
    }
    // Otherwise the reason comes from the file problem itself, with the path named.
    return fileWriteProblemText(problem.file, path, language);
}

const FieldLabel* fieldLabel(std::string_view key)
{
    // Returns a pointer into the static table, so it stays valid for the program's lifetime; it is
    // null when no entry matches.
    for (const auto& l : Labels)
        if (key == l.key)
            return &l;
    return nullptr;
}

} // namespace kvtt
