/*
 * Table-driven tests for the Intel HEX loader, the block checksum and the download check, using
 * the fixture's HEX writers and objcopy as sources of input. Each LoaderCase builds file text in a
 * scratch folder, loads it for one chip and compares the result code, the block count and the
 * whole padded image against the expected bytes. The CheckCase table drives checkDownload with one
 * file per refusal reason and expects a message and caption identified by address. Neither a
 * refused load nor a refused check may change the FirmwareImage passed in.
 */
#include "upgrade/DownloadCheck.h"
#include "support/Platform.h"
#include "upgrade/HexFixture.h"
#include "upgrade/HexImage.h"
#include "upgrade/UpgradeTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kvtt;
using namespace kvtt::test;

namespace {

// One loader scenario; blockCount and placed are only compared when result is Loaded, so refusing
// cases leave them at their defaults.
struct LoaderCase {
    const char* name;
    ChipType chip;
    std::function<std::string(const TempDir&)> text;
    HexLoadResult result;
    unsigned blockCount = 0;
    std::map<std::size_t, HexBytes> placed = {}; // image offset -> bytes found there
};

// Takes the text by value so a record built inline can be altered in one expression; at must lie
// inside the text.
std::string replaceAt(std::string text, std::size_t at, char c)
{
    text[at] = c;
    return text;
}

const HexBytes Small{0x01, 0x02, 0x03, 0x04};
// Seed 7 makes these the same sixteen bytes in every case that uses them.
const HexBytes Sixteen = randomBytes(16, 7);

// Offsets follow the cases: AVR puts an address at the same image offset, STM8 at the address
// minus 0x8800 wrapped to 16 bits (0x0000 lands at 0x7800). The count is the furthest data end
// divided by 128 and rounded up, e.g. 5000 bytes give 40 and 0x7A00 gives 244.
const LoaderCase LoaderCases[] = {
    {"ObjcopyAvrCrLf", ChipType::AVR, [](const TempDir& d) { return objcopyHex(d, randomBytes(5000, 1), 0, false); },
     HexLoadResult::Loaded, 40, {{0, randomBytes(5000, 1)}}},
    {"ObjcopyAvrLf", ChipType::AVR, [](const TempDir& d) { return objcopyHex(d, randomBytes(5000, 1), 0, true); },
     HexLoadResult::Loaded, 40, {{0, randomBytes(5000, 1)}}},
    {"ObjcopyAvrWholeFlash", ChipType::AVR, [](const TempDir& d) { return objcopyHex(d, randomBytes(0x7800, 2), 0, true); },
     HexLoadResult::Loaded, 240, {{0, randomBytes(0x7800, 2)}}},
    {"ObjcopyStm8AtFlashStartLf", ChipType::STM8,
     [](const TempDir& d) { return objcopyHex(d, randomBytes(3000, 3), 0x8800, true); }, HexLoadResult::Loaded, 24,
     {{0, randomBytes(3000, 3)}}},
    {"ObjcopyStm8Across64KiBCrLf", ChipType::STM8,
     [](const TempDir& d) { return objcopyHex(d, randomBytes(0x400, 4), 0xFE00, false); }, HexLoadResult::Loaded,
     (0x7600 + 0x400) / 128, {{0x7600, randomBytes(0x400, 4)}}},
    {"AvrUntouchedBytesKeepFill", ChipType::AVR, [](const TempDir&) { return hexData(0x0010, Small) + hexEnd(); },
     HexLoadResult::Loaded, 1, {{0x10, Small}}},
    {"Stm8UntouchedBytesKeepFillLowerCase", ChipType::STM8,
     [](const TempDir&) {
         // Lowercasing changes only the hex digits; the colon and CR LF stay as they are.
         std::string t = hexData(0x8810, Small) + hexEnd();
         for (auto& c : t)
             c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return t;
     },
     HexLoadResult::Loaded, 1, {{0x10, Small}}},
    {"WrongRecordChecksum", ChipType::AVR,
     [](const TempDir&) {
         // The character three from the end is the checksum's low digit, ahead of CR LF; switching
         // it between '0' and '1' always changes it.
         const std::string r = hexData(0, Small);
         return replaceAt(r, r.size() - 3, r[r.size() - 3] == '0' ? '1' : '0') + hexEnd();
     },
     HexLoadResult::BadRecord},
    {"NonHexDigit", ChipType::AVR, [](const TempDir&) { return replaceAt(hexData(0, Small), 9, 'G') + hexEnd(); },
     HexLoadResult::BadRecord},
    {"RecordOver64Bytes", ChipType::AVR, [](const TempDir&) { return hexData(0, randomBytes(65, 5)) + hexEnd(); },
     HexLoadResult::BadRecord},
    {"NoEndRecord", ChipType::AVR, [](const TempDir&) { return hexData(0, Small); }, HexLoadResult::BadRecord},
    {"FileCutInsideRecord", ChipType::AVR, [](const TempDir&) { return hexData(0, Small).substr(0, 12); },
     HexLoadResult::BadRecord},
    {"ByteOrderMark", ChipType::AVR, [](const TempDir&) { return "\xEF\xBB\xBF" + hexData(0, Small) + hexEnd(); },
     HexLoadResult::BadRecord},
    {"BlankLine", ChipType::AVR, [](const TempDir&) { return "\r\n" + hexData(0, Small) + hexEnd(); },
     HexLoadResult::BadRecord},
    {"CarriageReturnAlone", ChipType::AVR, [](const TempDir&) { return hexRecord(0, 0, Small, "\r") + hexEnd(); },
     HexLoadResult::BadRecord},
    {"BlankAfterChecksum", ChipType::AVR, [](const TempDir&) { return hexRecord(0, 0, Small, " \n") + hexEnd(); },
     HexLoadResult::BadRecord},
    {"UnknownRecordType", ChipType::AVR, [](const TempDir&) { return hexRecord(0x06, 0, Small) + hexEnd(); },
     HexLoadResult::BadRecord},
    {"EndRecordFirst", ChipType::AVR, [](const TempDir&) { return hexEnd() + hexData(0, Small); },
     HexLoadResult::Loaded, 0},
    {"AvrStartAddressRecordDoesNotCutTheImage", ChipType::AVR,
     [](const TempDir&) {
         // Data ends at 0x110, so 0x110 / 128 rounded up gives 3 blocks, and the start address
         // record adds nothing.
         return hexData(0x0000, Sixteen) + hexData(0x0100, Sixteen) + hexRecord(0x05, 0, {0, 0, 0, 0}) + hexEnd();
     },
     HexLoadResult::Loaded, 3, {{0, Sixteen}, {0x100, Sixteen}}},
    {"Stm8StartAddressRecordDoesNotCutTheImage", ChipType::STM8,
     [](const TempDir&) { return hexData(0x8800, Sixteen) + hexData(0x8900, Sixteen) + hexRecord(0x03, 0, {0, 0, 0x88, 0}) + hexEnd(); },
     HexLoadResult::Loaded, 3, {{0, Sixteen}, {0x100, Sixteen}}},
    {"AvrExtendedAddressZeroAtStart", ChipType::AVR,
     [](const TempDir&) { return hexRecord(0x04, 0, {0, 0}) + hexData(0x0040, Small) + hexEnd(); },
     HexLoadResult::Loaded, 1, {{0x40, Small}}},
    {"AvrRecordAt8800", ChipType::AVR, [](const TempDir&) { return hexData(0x8800, Small) + hexEnd(); },
     HexLoadResult::WrongModel},
    {"AvrLimitAppliesToStartRecords", ChipType::AVR,
     [](const TempDir&) { return hexData(0, Small) + hexRecord(0x03, 0x9000, {0, 0, 0, 0}) + hexEnd(); },
     HexLoadResult::WrongModel},
    {"AvrDataAbove64KiB", ChipType::AVR,
     [](const TempDir&) { return hexRecord(0x04, 0, {0, 1}) + hexData(0x0000, Small) + hexEnd(); },
     HexLoadResult::WrongModel},
    {"AvrRecordAt7FF0", ChipType::AVR, [](const TempDir&) { return hexData(0x7FF0, Sixteen) + hexEnd(); },
     HexLoadResult::Loaded, 256},
    {"Stm8Record0000LandsAt7800", ChipType::STM8, [](const TempDir&) { return hexData(0x0000, Small) + hexEnd(); },
     HexLoadResult::Loaded, 0x7800 / 128 + 1, {{0x7800, Small}}},
    {"Stm8Record8000LandsPastTheImage", ChipType::STM8, [](const TempDir&) { return hexData(0x8000, Small) + hexEnd(); },
     HexLoadResult::Loaded, 0xF800 / 128 + 1},
    {"Stm8RecordRunningPast64KiB", ChipType::STM8,
     [](const TempDir&) { return hexData(0x87F0, randomBytes(32, 6)) + hexEnd(); }, HexLoadResult::Loaded,
     (0x10010 + 127) / 128},
    {"Stm8AboveTheFlashWindow", ChipType::STM8,
     [](const TempDir&) { return hexRecord(0x04, 0, {0, 1}) + hexData(0x9000, Small) + hexEnd(); },
     HexLoadResult::WrongModel},
    {"FurthestDataSetsTheBlockCount", ChipType::AVR,
     [](const TempDir&) { return hexData(0x1000, Small) + hexData(0x0000, Small) + hexEnd(); },
     HexLoadResult::Loaded, 0x1000 / 128 + 1, {{0, Small}, {0x1000, Small}}},
    {"EmptyDataRecordHoldsNothing", ChipType::AVR,
     [](const TempDir&) { return hexData(0, {}) + hexData(0x0200, Sixteen) + hexEnd(); }, HexLoadResult::Loaded, 5,
     {{0x200, Sixteen}}},
};

// Lets gtest print a case by its name rather than dumping the struct's bytes.
void PrintTo(const LoaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoaderTable : public ::testing::TestWithParam<LoaderCase> {};

} // namespace

TEST_P(LoaderTable, LoadsOrRefuses)
{
    const LoaderCase& c = GetParam();
    TempDir dir;
    const std::string text = c.text(dir);
    // Only the objcopy cases give empty text, so a Windows run skips them instead of failing.
    if (text.empty() && OnWindows)
        GTEST_SKIP() << "objcopy runs on the build machine only; its files are loaded in the build machine's run";
    ASSERT_FALSE(text.empty()) << "no HEX text (objcopy missing?)";
    const std::string path = dir.file("firmware.hex");
    writeFile(path, text);

    FirmwareImage image;
    // An ASSERT here stops the test on a wrong code, so image fields are never checked after an
    // unexpected refusal.
    ASSERT_EQ(loadHexFile(path, c.chip, image), c.result);
    if (c.result != HexLoadResult::Loaded)
        return;

    ChipLayout layout{};
    ASSERT_TRUE(chipLayout(c.chip, layout));
    EXPECT_EQ(image.blockCount, c.blockCount);
    // The block and checksum vectors always hold maxBlocks entries, whatever blockCount says; e.g.
    // 0x7FF0 on AVR counts 256 blocks while the image keeps its fixed size.
    ASSERT_EQ(image.blocks.size(), layout.maxBlocks);
    ASSERT_EQ(image.checksums.size(), layout.maxBlocks);

    // The whole image: placed bytes where the file put them, the fill byte everywhere else.
    std::vector<std::uint8_t> expected(layout.imageSize, layout.fillByte);
    // Bytes past imageSize are clipped, which is why cases whose data ends beyond the image list
    // nothing in placed and expect pure fill.
    for (const auto& [offset, bytes] : c.placed)
        for (std::size_t k = 0; k < bytes.size() && offset + k < expected.size(); ++k)
            expected[offset + k] = bytes[k];
    std::vector<std::uint8_t> actual;
    for (const auto& block : image.blocks)
        actual.insert(actual.end(), block.begin(), block.end());
    EXPECT_EQ(actual, expected);
    // Fill-only blocks past blockCount must carry correct checksums too.
    for (unsigned i = 0; i < layout.maxBlocks; ++i)
        ASSERT_EQ(image.checksums[i], blockChecksum(image.blocks[i])) << "block " << i;
}

// The name generator uses each case name as the test name, so names must be unique and valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(HexFiles, LoaderTable, ::testing::ValuesIn(LoaderCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The window tests write their firmware without objcopy (they run on Windows too): their files
// are the ones objcopy writes.
TEST(HexWriter, TheTestsOwnWriterWritesWhatObjcopyWrites)
{
    TempDir dir;
    // 1 byte gives one short record; 300 gives 18 full records and one of 12 bytes; 2500 gives 156
    // full records and one of 4, covering the tail handling in hexImage.
    for (const std::size_t size : {std::size_t{1}, std::size_t{300}, std::size_t{2500}}) {
        // CR LF form, since that is the only one hexImage writes.
        const std::string objcopy = objcopyHex(dir, randomBytes(size, 7), 0, false);
        if (objcopy.empty() && OnWindows)
            GTEST_SKIP() << "objcopy runs on the build machine only";
        EXPECT_EQ(hexImage(randomBytes(size, 7), 0), objcopy) << size << " bytes";
    }
}

TEST(HexLoader, FilesThatCannotBeOpenedAndFailedLoadsKeepTheImage)
{
    TempDir dir;
    const std::string good = dir.file("good.hex");
    writeFile(good, hexData(0, Small) + hexEnd());
    FirmwareImage image;
    ASSERT_EQ(loadHexFile(good, ChipType::AVR, image), HexLoadResult::Loaded);
    // A copy taken after a good load, so each failing call below can be checked against it at the
    // end.
    const FirmwareImage before = image;

    EXPECT_EQ(loadHexFile(dir.file("missing.hex"), ChipType::AVR, image), HexLoadResult::CannotOpen);
    EXPECT_EQ(loadHexFile(dir.file(""), ChipType::AVR, image), HexLoadResult::CannotOpen); // a folder
    // A named pipe nobody writes to is refused at once instead of holding the load for ever.
    const NamedPipe pipe(dir.path().string(), "pipe.hex");
    ASSERT_FALSE(pipe.path().empty());
    // The pipe has no writer, so any blocking open or read would stall the test here.
    EXPECT_EQ(loadHexFile(pipe.path(), ChipType::AVR, image), HexLoadResult::CannotOpen);
    EXPECT_EQ(loadHexFile(NullDevice, ChipType::AVR, image), HexLoadResult::CannotOpen);
    const std::string bad = dir.file("bad.hex");
    // The first record is valid and only the second is outside the AVR range, so the failure comes
    // after data was parsed; the image must still match before.
    writeFile(bad, hexData(0x0100, Sixteen) + hexData(0x8800, Small) + hexEnd());
    EXPECT_EQ(loadHexFile(bad, ChipType::AVR, image), HexLoadResult::WrongModel);

    EXPECT_EQ(image.blockCount, before.blockCount);
    EXPECT_EQ(image.blocks, before.blocks);
    EXPECT_EQ(image.checksums, before.checksums);
}

// The checksum is 0x10000 minus the 16-bit sum of a 128-byte block, not cut to 16 bits: all 0xFF
// sums to 128 × 0xFF = 0x7F80 and gives 0x10000 − 0x7F80 = 0x8080.
TEST(HexLoader, BlockChecksumIsTheComplementOfTheSixteenBitSum)
{
    std::array<std::uint8_t, FirmwareBlockSize> block{};
    EXPECT_EQ(blockChecksum(block), 0x10000u); // sends 0x0000
    block.fill(0xFF);                          // sum 0x7F80
    EXPECT_EQ(blockChecksum(block), 0x8080u);
    block.fill(0);
    block[5] = 1;
    // The sum is 1, so the result is 0x10000 − 1.
    EXPECT_EQ(blockChecksum(block), 0xFFFFu);
}

namespace {

// message and caption point at text constants and are compared as addresses; both null means the
// file must be accepted.
struct CheckCase {
    const char* name;
    ChipType chip;
    std::string text; // empty: the path is empty; "-": the file is missing
    const Tri* message;
    const Tri* caption;
};

// AVR holds 240 blocks (0x7800 / 128): one byte at 0x77FF fills it exactly, one at 0x7800 needs
// block 241. STM8 0x7FFF maps to offset 0xF7FF, the last byte of block 496, and 0x8000 needs block
// 497.
const CheckCase CheckCases[] = {
    {"EmptyPath", ChipType::AVR, "", &UpgradeText::EmptyPath, &UpgradeText::CaptionError},
    {"Stm32", ChipType::STM32, hexData(0, Small) + hexEnd(), &UpgradeText::ChipNotSupported, &UpgradeText::CaptionError},
    {"MissingFile", ChipType::AVR, "-", &UpgradeText::ErrorOpeningFile, &UpgradeText::CaptionErrorUpper},
    {"BadRecord", ChipType::AVR, hexData(0, Small), &UpgradeText::ErrorReadFile, &UpgradeText::CaptionErrorUpper},
    {"WrongModel", ChipType::AVR, hexData(0x9000, Small) + hexEnd(), &UpgradeText::WrongModel,
     &UpgradeText::CaptionErrorUpper},
    {"AvrOneByteTooMany", ChipType::AVR, hexData(0x7800, {0xAA}) + hexEnd(), &UpgradeText::TooManyBlocks,
     &UpgradeText::CaptionErrorUpper},
    {"Stm8PastTheImage", ChipType::STM8, hexData(0x8000, Small) + hexEnd(), &UpgradeText::TooManyBlocks,
     &UpgradeText::CaptionErrorUpper},
    {"NoData", ChipType::AVR, hexEnd(), &UpgradeText::NoFirmwareData, &UpgradeText::CaptionErrorUpper},
    {"AvrExactlyFull", ChipType::AVR, hexData(0x77FF, {0xAA}) + hexEnd(), nullptr, nullptr},
    {"Stm8ExactlyFull", ChipType::STM8, hexData(0x7FFF, {0xAA}) + hexEnd(), nullptr, nullptr},
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

} // namespace

TEST_P(CheckTable, ShowsTheRightMessage)
{
    const CheckCase& c = GetParam();
    TempDir dir;
    std::string path;
    // "-" names a file that is never created, while empty text leaves path empty to reach the
    // empty-path refusal.
    if (c.text == "-")
        path = dir.file("missing.hex");
    else if (!c.text.empty()) {
        path = dir.file("firmware.hex");
        writeFile(path, c.text);
    }
    FirmwareImage image;
    image.blockCount = 99; // a previous load
    const DownloadCheck check = checkDownload(path, c.chip, image);
    // ok must hold exactly when no message is expected.
    EXPECT_EQ(check.ok, c.message == nullptr);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.caption, c.caption);
    if (c.message) {
        EXPECT_EQ(image.blockCount, 99u) << "a refused file replaced the image";
    } else {
        ChipLayout layout{};
        ASSERT_TRUE(chipLayout(c.chip, layout));
        // Only the exactly-full cases are accepted, so a passing check must replace the count with
        // the chip's maximum.
        EXPECT_EQ(image.blockCount, layout.maxBlocks);
    }
}

INSTANTIATE_TEST_SUITE_P(DownloadButton, CheckTable, ::testing::ValuesIn(CheckCases),
                         [](const auto& param) { return std::string(param.param.name); });
