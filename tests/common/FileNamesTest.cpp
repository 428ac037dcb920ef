// File names in any script, end to end: a technician's folders are named in Chinese. The
// parameter file, the data log and a firmware file in such a folder are written, found and read
// back under their own names (on Windows through the UTF-8 code page of the manifest, which
// this test program carries too).
#include "common/AtomicFile.h"
#include "common/Utf8Path.h"
#include "monitor/DataLog.h"
#include "monitor/DataLogFixture.h"
#include "params/PageValues.h"
#include "params/ParameterFile.h"
#include "support/ScratchDir.h"
#include "trend/DataLogReader.h"
#include "trend/TrendData.h"
#include "upgrade/HexImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace kvtt;
namespace fs = std::filesystem;

TEST(FileNames, ParameterFileDataLogAndFirmwareInAFolderNamedInChinese)
{
    test::ScratchDir scratch;
    const std::string folder = utf8Of(scratch.path()) + "/电池参数 記錄";
    ASSERT_TRUE(fs::create_directory(pathOf(folder)));

    PageValues page;
    page.year = 2018, page.month = 5, page.day = 14;
    page.DeviceName = "KVT-13S";
    ParameterSet written;
    ASSERT_TRUE(collectParameters(page, Language::English, written).ok);
    const std::string figFile = folder + "/保护板参数.fig";
    ASSERT_TRUE(writeParameterFile(figFile, written));
    ASSERT_TRUE(writeParameterFile(figFile, written)); // over the first: temporaries are looked for
    ParameterSet read;
    ASSERT_EQ(readParameterFile(figFile, read), ParameterFileResult::Ok);
    EXPECT_EQ(read, written);

    const std::string logFile = folder + "/记录数据20260307.xls";
    DataLog log;
    ASSERT_TRUE(log.open(logFile));
    ASSERT_TRUE(log.appendRow(test::fourCellPack(), test::at(2026, 3, 7, 10, 0, 0)));
    ASSERT_TRUE(log.appendRow(test::fourCellPack(), test::at(2026, 3, 7, 10, 0, 1)));
    TrendData trend;
    LogReadReport report;
    ASSERT_TRUE(readDataLog(logFile, trend, report)) << report.file;
    EXPECT_EQ(trend.size(), 2u);

    const std::string hexFile = folder + "/固件 V2.hex";
    test::writeWholeFile(hexFile, ":0400000001020304F2\r\n:00000001FF\r\n");
    FirmwareImage image;
    EXPECT_EQ(loadHexFile(hexFile, ChipType::AVR, image), HexLoadResult::Loaded);

    // The folder holds these three under their own names, and nothing else.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(pathOf(folder)))
        names.insert(utf8Of(entry.path().filename()));
    EXPECT_EQ(names, (std::set<std::string>{"保护板参数.fig", "记录数据20260307.xls", "固件 V2.hex"}));
}
