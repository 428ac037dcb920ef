/*
 * Checks the text parameter file. formatParameterFile writes a ParameterSet as one key-value line
 * per field, parseParameterFile and readParameterFile fill a set from text or from a path, and
 * writeParameterFile saves a set to a path. Lines are taken by key in any order. Missing, unknown,
 * repeated and cut keys are reported but still parse Ok, while a wrong FileCode or a non-regular
 * path is refused. After a failed save, the target path and its folder must be as before, with no
 * extra file left beside them.
 */
#include "params/PageValues.h"
#include "params/ParameterFile.h"
#include "support/Platform.h"
#include "params/ParameterTexts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace kvtt;
using kvtt::test::readOnlyFoldersRefuseWrites;
namespace fs = std::filesystem;

namespace {

// Builds the reference set from a default page dated 14 May 2018. A refusal fails the calling
// test.
ParameterSet defaultSet()
{
    PageValues p;
    p.year = 2018, p.month = 5, p.day = 14;
    p.DeviceName = "KVT-13S";
    ParameterSet set;
    EXPECT_TRUE(collectParameters(p, Language::English, set).ok);
    return set;
}

// The file of the default set, lines as written by hand.
const char* const ExpectedLines[] = {
    "  FileCode               3838",        "  DesignCapacity        1000",    "  CycleCapacity        800",
    "  FullChargeVol        4150",          "  ChargeEndVol        3000",      "  DischargingRate        1",
    "  ManufactureDate        9390",        "  SerialNumber        0",         "  CycleCount        0",
    "  ChgOverTemp        3381",            "  ChgOTRelease        3281",      "  ChgLowTemp        2721",
    "  ChgUTRelease        2781",           "  DisOverTemp        3431",       "  DsgOTRelease        3331",
    "  DisLowTemp        2631",             "  DsgUTRelease        2731",      "  PackOverVoltage        5800",
    "  PackOVRelease        5500",          "  PackUnderVoltage        4300",  "  PackUVRelease        4500",
    "  CellOverVoltage        4250",        "  CellOVRelease        4150",     "  CellUnderVoltage        2500",
    "  CellUVRelease        2800",          "  OverChargeCurrent        500",  "  OverDisCurrent        64536",
    "  BalanceStartVoltage        3600",    "  BalanceWindow        50",       "  SenseResistor        25",
    "  BatteryConfig        2",             "  NtcConfig        0",            "  PackNum        15",
    "  fet_ctrl_time_set        30",        "  led_disp_time_set        10",   "  VoltageCap80        3900",
    "  VoltageCap60        3800",           "  VoltageCap40        3600",      "  VoltageCap20        3300",
    "  HardCellOverVoltage        4300",    "  HardCellUnderVoltage        2500", "  HardChgOverCurrent        29",
    "  HardDsgOverCurrent        104",      "  HardTime        176",           "  SCReleaseTime        5",
    "  ChgUTDelay        5",                "  ChgOTDelay        5",           "  DsgUTDelay        5",
    "  DsgOTDelay        4",                "  PackUVDelay        5",          "  PackOVDelay        5",
    "  CellUVDelay        5",               "  CellOVDelay        5",          "  ChgOCDelay        5",
    "  ChgOCRDelay        15",              "  DsgOCDelay        5",           "  DsgOCRDelay        32",
    "  ManufacturerName       ABCDEF",      "  DeviceName             KVT-13S", "  BarCode                ",
};

// Puts the given line end after each of the 60 expected lines, including the last one.
std::string joined(const std::string& end)
{
    std::string out;
    for (const char* line : ExpectedLines)
        out += std::string(line) + end;
    return out;
}

struct TempDir {
    // The folder name carries the process id so separate test processes do not share it, and the
    // destructor removes the folder with its contents.
    fs::path path = fs::temp_directory_path() / ("kvtt-params-" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string slurp(const std::string& path)
{
    // Binary mode keeps line ends byte for byte, so the comparison covers them.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(ParameterFile, BytesOfAKnownSet)
{
    static_assert(std::size(ExpectedLines) == 60);
    // A written file ends every line, the last one included, with CR CR LF.
    EXPECT_EQ(formatParameterFile(defaultSet()), joined("\r\r\n"));
}

TEST(ParameterFile, EveryLineEndReadsTheSame)
{
    const ParameterSet expected = defaultSet();
    for (const char* end : {"\r\r\n", "\r\n", "\n"}) {
        ParameterSet set;
        ASSERT_EQ(parseParameterFile(joined(end), set), ParameterFileResult::Ok);
        // The file holds no protection counters, so the expected set has them zeroed.
        EXPECT_EQ(set, [&] { ParameterSet e = expected; e.ProtectionCounts = {}; return e; }());
    }
}

TEST(ParameterFile, RoundTripKeepsChineseTextsAndTrailingBlanks)
{
    TempDir dir;
    ParameterSet set = defaultSet();
    set.ProtectionCounts[0] = 12;
    // The two trailing blanks must survive writing and reading back.
    setParameterText(set, TextField::ManufacturerName, "\xC9\xEE\xDB\xDA\xB5\xE7\xB3\xD8  "); // 深圳电池 + 2 blanks
    // 31 bytes is the longest text that is kept whole.
    setParameterText(set, TextField::BarCode, std::string(31, '7'));
    ASSERT_TRUE(writeParameterFile(dir.file("a.fig"), set));
    ParameterSet back;
    ASSERT_EQ(readParameterFile(dir.file("a.fig"), back), ParameterFileResult::Ok);
    set.ProtectionCounts = {}; // counters are not stored
    EXPECT_EQ(back, set);
    // The folder must hold exactly one entry, the saved file, so no temporary is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1) << "no temporary left";
}

TEST(ParameterFile, LinesAreTakenByTheirKeys)
{
    std::string text = joined("\n");
    // Swap the over-voltage and its release lines, add an unknown key, drop the bar code line.
    auto swapLines = [&](const std::string& a, const std::string& b) {
        const auto pa = text.find(a), pb = text.find(b);
        text.replace(pb, b.size(), a);
        text.replace(pa, a.size(), b);
    };
    swapLines("  CellOverVoltage        4250", "  CellOVRelease        4150");
    text.insert(text.find("  PackNum"), "  SomethingNew        77\n");
    // Erasing from the BarCode key to the end removes the final line, and a 40-character bar code
    // line then takes its place.
    text.erase(text.find("  BarCode"));
    text += "  BarCode                " + std::string(40, 'B') + "\n";
    ParameterSet set;
    ParameterFileReport report;
    ASSERT_EQ(parseParameterFile(text, set, &report), ParameterFileResult::Ok);
    EXPECT_EQ(report.unknownKeys, std::vector<std::string>{"SomethingNew"});
    EXPECT_TRUE(report.missingKeys.empty());
    EXPECT_EQ(report.cutTexts, std::vector<std::string>{"BarCode"});
    // keysMatch is false because of the unknown key alone, since no key is missing.
    EXPECT_FALSE(report.keysMatch());
    EXPECT_EQ(set.CellOverVoltage, 4250u);
    EXPECT_EQ(set.CellOVRelease, 4150u);
    EXPECT_EQ(set.PackNum, 15u);
    EXPECT_EQ(parameterText(set, TextField::BarCode), std::string(31, 'B'));

    ParameterSet shortFile;
    // A file holding only a few keys still parses Ok, and every absent field stays 0 or empty.
    ASSERT_EQ(parseParameterFile("  FileCode               3838\n  PackNum        -1\n  HardTime        70000\n", shortFile),
              ParameterFileResult::Ok);
    // -1 wraps to 0xFFFFFFFF in the 32-bit field, and 70000 keeps its low 16 bits, 4464.
    EXPECT_EQ(shortFile.PackNum, 0xFFFFFFFFu);
    EXPECT_EQ(shortFile.HardTime, 70000u & 0xFFFF);
    EXPECT_EQ(shortFile.CellOverVoltage, 0u);
    EXPECT_EQ(parameterText(shortFile, TextField::DeviceName), "");
}

TEST(ParameterFile, KeysAreReportedUnlessEachFieldHasExactlyOneLine)
{
    ParameterFileReport report;
    ParameterSet set;
    ASSERT_EQ(parseParameterFile(formatParameterFile(defaultSet()), set, &report), ParameterFileResult::Ok);
    EXPECT_TRUE(report.keysMatch());
    EXPECT_TRUE(report.cutTexts.empty());
    EXPECT_EQ(parameterFileReportText(report, Language::English), "");

    std::string text = joined("\r\r\n");
    // Misspelling one key makes it both missing under its real name and unknown under the new one.
    text.replace(text.find("DesignCapacity"), 14, "DesignCapacty");
    // The erased length runs from the start of the DeviceName line to one past its LF.
    text.erase(text.find("  DeviceName"), text.find("\n", text.find("  DeviceName")) + 1 - text.find("  DeviceName"));
    // The trailing blank line must produce no report entry.
    text += "  HardTime        112\r\r\n\r\r\n"; // a second HardTime line and a blank line
    set = {};
    ASSERT_EQ(parseParameterFile(text, set, &report), ParameterFileResult::Ok);
    EXPECT_EQ(report.missingKeys, (std::vector<std::string>{"DesignCapacity", "DeviceName"}));
    EXPECT_EQ(report.unknownKeys, std::vector<std::string>{"DesignCapacty"});
    EXPECT_EQ(report.repeatedKeys, std::vector<std::string>{"HardTime"});
    EXPECT_EQ(set.DesignCapacity, 0u);
    EXPECT_EQ(set.HardTime, 112u) << "the last line counts";
    EXPECT_EQ(parameterFileReportText(report, Language::SimplifiedChinese),
              "文件中缺少这些键（其值按0或空处理）：DesignCapacity, DeviceName\n"
              "文件中有未知的键（已忽略）：DesignCapacty\n"
              "文件中这些键出现多次（以最后一行为准）：HardTime");
}

TEST(ParameterFile, ATextWithALineBreakIsNotSaved)
{
    TempDir dir;
    // A lone LF and a lone CR both count as a line break.
    for (const char* text : {"AB\nCD", "AB\r"}) {
        ParameterSet set = defaultSet();
        setParameterText(set, TextField::DeviceName, text);
        ParameterSaveProblem problem;
        EXPECT_FALSE(writeParameterFile(dir.file("a.fig"), set, &problem));
        EXPECT_EQ(problem.textWithLineBreak, "DeviceName");
        // The refusal happens before anything is created at the target path.
        EXPECT_FALSE(fs::exists(dir.file("a.fig")));
        EXPECT_EQ(parameterSaveProblemText(problem, dir.file("a.fig"), Language::TraditionalChinese),
                  "設備型號含有換行符（CR或LF），無法保存到參數文件。\n請確認！");
    }
}

TEST(ParameterFile, ReadingRefusesWhatIsNotARegularFileAtOnce)
{
    TempDir dir;
    const kvtt::test::NamedPipe pipe(dir.path.string(), "pipe.fig");
    ASSERT_FALSE(pipe.path().empty());
    const std::pair<std::string, FileKind> cases[] = {{pipe.path(), FileKind::NamedPipe},
                                                      {dir.path.string(), FileKind::Folder},
                                                      {kvtt::test::NullDevice, FileKind::Device}};
    // Each non-regular path must be refused with its kind reported and the set untouched. For the
    // pipe, an ordinary open for reading would wait for a writer, hence "at once".
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        ParameterSet set;
        ParameterFileReport report;
        EXPECT_EQ(readParameterFile(path, set, &report), ParameterFileResult::NotAFile);
        EXPECT_EQ(report.kind, kind);
        EXPECT_EQ(set, ParameterSet{});
    }
}

TEST(ParameterFile, WrongCodeOrMissingFile)
{
    TempDir dir;
    ParameterSet set;
    std::string text = joined("\r\r\n");
    text.replace(text.find("3838"), 4, "3839");
    // Only FileCode 3838 is accepted. An empty text has no FileCode line and is refused the same
    // way.
    EXPECT_EQ(parseParameterFile(text, set), ParameterFileResult::WrongType);
    EXPECT_EQ(parseParameterFile("", set), ParameterFileResult::WrongType);
    EXPECT_EQ(readParameterFile(dir.file("missing.fig"), set), ParameterFileResult::CannotOpen);
    // None of the refused or failed reads wrote anything into set.
    EXPECT_EQ(set, ParameterSet{});
}

TEST(ParameterFile, AFailedSaveKeepsWhatWasThere)
{
    TempDir dir;
    // A folder in the way: the save fails, the folder and its content stay, no temporary is left.
    fs::create_directories(dir.path / "taken.fig" / "inside");
    EXPECT_FALSE(writeParameterFile(dir.file("taken.fig"), defaultSet()));
    EXPECT_TRUE(fs::exists(dir.path / "taken.fig" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator{}), 1);
    // A missing parent folder also makes the save fail.
    EXPECT_FALSE(writeParameterFile(dir.file("no-such-folder/x.fig"), defaultSet()));
}

TEST(ParameterFile, AFailedSaveKeepsTheOldFile)
{
    TempDir dir;
    // Root, and Windows, can write into a read-only folder, so the failure cannot be provoked
    // there.
    if (!readOnlyFoldersRefuseWrites())
        GTEST_SKIP() << "read-only folders take writes here (root, or Windows)";
    const std::string path = dir.file("keep.fig");
    ASSERT_TRUE(writeParameterFile(path, defaultSet()));
    const std::string before = slurp(path);
    // With read and search rights only, no new entry can be created in the folder.
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    ParameterSet other = defaultSet();
    other.CellOverVoltage = 4300;
    EXPECT_FALSE(writeParameterFile(path, other));
    // Write rights are restored before comparing, so the TempDir destructor can still remove the
    // folder.
    fs::permissions(dir.path, fs::perms::owner_all);
    EXPECT_EQ(slurp(path), before);
}
