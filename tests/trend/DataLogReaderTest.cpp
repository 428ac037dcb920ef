/*
 * Checks readDataLog against logs that DataLog itself wrote through the fixture: values come back
 * as trendRowFrom would show them live, unread parts come back as no value, follow-on files are
 * read in order and out-of-order parts are sorted by time, and malformed input is refused with the
 * file, line, problem and column while the data already held are left alone. Each test works in
 * its own ScratchDir, and the messages for these reports are checked in English and both Chinese
 * scripts.
 */
#include "trend/DataLogReader.h"
#include "trend/TrendViews.h"

#include "common/Gbk.h"
#include "support/ScratchDir.h"
#include "trend/TrendFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace kvtt;
using namespace kvtt::TrendChannel;
using kvtt::test::logSeconds;
using kvtt::test::logTime;
using kvtt::test::movingPack;
using kvtt::test::readWholeFile;
using kvtt::test::ScratchDir;
using kvtt::test::writeLog;
using kvtt::test::writeWholeFile;

namespace {

// Every value the log holds for `step` comes back as the live series would show it.
void expectReading(const TrendData& data, std::size_t i, int cells, int sensors, int step)
{
    // The reference row is built from the same movingPack step that writeLog used for reading `i`,
    // so no expected numbers are written out; a NaN in it must come back as NaN, and any other
    // value must come back within 1e-4.
    SCOPED_TRACE("reading " + std::to_string(i));
    const TrendRow expected = trendRowFrom(movingPack(cells, sensors, step));
    EXPECT_DOUBLE_EQ(data.time(i), logSeconds(step));
    for (int c = 0; c < Count; ++c) {
        if (std::isnan(expected[c]))
            EXPECT_TRUE(std::isnan(data.value(c, i))) << channelKey(c);
        else
            EXPECT_NEAR(data.value(c, i), expected[c], 1e-4) << channelKey(c);
    }
}

} // namespace

TEST(DataLogReader, ReadsBackWhatTheDataLogWrote)
{
    struct Case {
        int cells, sensors;
    };
    // A pack with cells and sensors, one with cells only, and one with sensors only.
    for (const Case c : {Case{13, 4}, Case{32, 0}, Case{0, 2}}) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, " + std::to_string(c.sensors) + " sensors");
        ScratchDir dir;
        // A non-ASCII file name, so the path must survive opening by the reader.
        const std::string path = dir.file("记录数据20260307.xls");
        writeLog(path, 120, c.cells, c.sensors);

        TrendData data;
        LogReadReport report;
        ASSERT_TRUE(readDataLog(path, data, report)) << logReadMessage(report, Language::English);
        EXPECT_EQ(report.rows, 120u);
        EXPECT_EQ(report.files, std::vector<std::string>{path});
        ASSERT_EQ(data.size(), 120u);
        // writeLog writes one reading a second from logTime(0), so the step equals the index:
        // first, second, a middle one and the last.
        for (std::size_t i : {0u, 1u, 57u, 119u})
            expectReading(data, i, c.cells, c.sensors, static_cast<int>(i));

        // Series the pack does not report are not there at all.
        EXPECT_EQ(data.has(cell(0)), c.cells > 0);
        EXPECT_EQ(data.has(CellSpread), c.cells > 0);
        // With the largest cell count there is no cell past the last to check.
        if (c.cells < static_cast<int>(MaxCells)) {
            EXPECT_FALSE(data.has(cell(c.cells)));
        }
        EXPECT_EQ(data.has(temperature(0)), c.sensors > 0);
        EXPECT_FALSE(data.has(temperature(c.sensors)));
        // The left axis of that view holds one series per temperature sensor, none for a pack
        // without sensors.
        EXPECT_EQ(viewPanel(TrendView::TemperaturesAndSoc, data).left.size(), static_cast<std::size_t>(c.sensors));
    }
}

TEST(DataLogReader, ValuesACycleDidNotReadComeBackAsNoValue)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    DataLog log;
    ASSERT_TRUE(log.open(path));
    PackStatus cellsFailed = movingPack(4, 2, 0);
    // Reading 0 lacks its cell voltages and reading 1 its basic information, as when a cycle's
    // request failed.
    cellsFailed.part(StatusPart::CellVoltages).fresh = false;
    PackStatus basicFailed = movingPack(4, 2, 1);
    basicFailed.part(StatusPart::BasicInfo).fresh = false;
    ASSERT_TRUE(log.appendRow(cellsFailed, logTime(0)));
    ASSERT_TRUE(log.appendRow(basicFailed, logTime(1)));

    TrendData data;
    LogReadReport report;
    ASSERT_TRUE(readDataLog(path, data, report)) << logReadMessage(report, Language::English);
    ASSERT_EQ(data.size(), 2u);
    // Reading 0 keeps the pack voltage, while its cells and the HighestCell figure derived from
    // them are NaN.
    EXPECT_NEAR(data.value(PackVoltage, 0), trendRowFrom(cellsFailed)[PackVoltage], 1e-4);
    EXPECT_TRUE(std::isnan(data.value(cell(0), 0)));
    EXPECT_TRUE(std::isnan(data.value(HighestCell, 0)));
    // Reading 1 loses the pack voltage and the temperatures with the basic information, yet keeps
    // its cells.
    EXPECT_TRUE(std::isnan(data.value(PackVoltage, 1)));
    EXPECT_TRUE(std::isnan(data.value(temperature(0), 1)));
    EXPECT_NEAR(data.value(cell(3), 1), trendRowFrom(basicFailed)[cell(3)], 1e-4);
}

TEST(DataLogReader, ReadsTheFollowOnFilesInOrder)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    // RowsPerFile + 25 rows make DataLog start one follow-on file, which holds the last 25.
    const int rows = DataLog::RowsPerFile + 25;
    writeLog(path, rows, 13, 4);
    ASSERT_TRUE(std::filesystem::exists(dir.file("1#-pack.xls")));
    // A stranger that merely looks like a follow-on of another log is no part of this one.
    writeWholeFile(dir.file("1#-other.xls"), "not a log");

    TrendData data;
    LogReadReport report;
    ASSERT_TRUE(readDataLog(path, data, report)) << logReadMessage(report, Language::English);
    // Only this log's follow-on is listed; the "1#-other.xls" stranger is not read.
    EXPECT_EQ(report.files, (std::vector<std::string>{path, dir.file("1#-pack.xls")}));
    ASSERT_EQ(data.size(), static_cast<std::size_t>(rows));
    // Times rise across the two files, so nothing needed sorting.
    EXPECT_FALSE(report.reordered);
    expectReading(data, DataLog::RowsPerFile - 1, 13, 4, DataLog::RowsPerFile - 1);
    expectReading(data, DataLog::RowsPerFile, 13, 4, DataLog::RowsPerFile);
    expectReading(data, rows - 1, 13, 4, rows - 1);

    // Chosen directly, a follow-on file gives itself and what follows it.
    ASSERT_TRUE(readDataLog(dir.file("1#-pack.xls"), data, report));
    EXPECT_EQ(data.size(), 25u);
    expectReading(data, 0, 13, 4, DataLog::RowsPerFile);
}

TEST(DataLogReader, AFollowOnFileLeftFromAnEarlierRecordingIsPutInTimeOrder)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    // This recording's first file, then its follow-on file, which an earlier recording an
    // hour before (16 cells) had left behind: the new rows went on after a header of their own.
    std::string first = DataLog::headerLine(movingPack(13, 4, 0));
    for (int i = 0; i < 2; ++i)
        first += DataLog::dataLine(movingPack(13, 4, i), logTime(i));
    writeWholeFile(path, first);
    std::string next = DataLog::headerLine(movingPack(16, 2, 0));
    for (int i = 0; i < 3; ++i)
        next += DataLog::dataLine(movingPack(16, 2, i), logTime(-3600 + i));
    next += DataLog::headerLine(movingPack(13, 4, 0));
    for (int i = 2; i < 4; ++i)
        next += DataLog::dataLine(movingPack(13, 4, i), logTime(i));
    writeWholeFile(dir.file("1#-pack.xls"), next);

    TrendData data;
    LogReadReport report;
    ASSERT_TRUE(readDataLog(path, data, report)) << logReadMessage(report, Language::English);
    // 2 rows from the first file plus 3 + 2 from the follow-on.
    ASSERT_EQ(data.size(), 7u);
    EXPECT_TRUE(report.reordered);
    // Sorted by time, the earlier recording's three rows come first, then steps 0 and 1 from the
    // first file and steps 2 and 3 from the second part of the follow-on, hence step i - 3 below.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(data.time(i), logSeconds(-3600 + static_cast<int>(i)));
    // Each part read with its own header's columns.
    EXPECT_FALSE(std::isnan(data.value(cell(15), 0)));
    EXPECT_TRUE(std::isnan(data.value(temperature(2), 0)));
    for (std::size_t i = 3; i < 7; ++i)
        expectReading(data, i, 13, 4, static_cast<int>(i) - 3);
}

TEST(DataLogReader, RefusesWhatIsNotSuchALogNamingTheLineAndKeepsTheData)
{
    const std::string header = DataLog::headerLine(movingPack(4, 1, 0));
    const std::string row1 = DataLog::dataLine(movingPack(4, 1, 1), logTime(1));
    const std::string row2 = DataLog::dataLine(movingPack(4, 1, 2), logTime(2));
    // Replaces the first occurrence only; each use below names text that occurs in the line.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    struct Case {
        const char* what;
        std::string text;
        std::size_t line;
        LogLineProblem problem;
        std::string column;
    };
    // Line numbers count from 1, and column is empty unless the problem lies in one field's value.
    const Case cases[] = {
        {"another tool's header", "Time,Voltage,Current\r\n12:00:00,52.1,1.0\r\n", 1, LogLineProblem::NotAHeader, ""},
        {"a header with a column of its own", replaced(header, "RSOC", "SOC"), 1, LogLineProblem::NotAHeader, ""},
        {"rows without a header", row1 + row2, 1, LogLineProblem::NotAHeader, ""},
        {"a truncated last row", header + row1 + row2.substr(0, 40), 3, LogLineProblem::CutShort, ""},
        {"a row cut at a field's end", header + row1.substr(0, row1.find("V\t") + 2) + "\r\n" + row2, 2,
         LogLineProblem::FieldCount, ""},
        {"a cell value that is not a voltage", header + row1 + replaced(row2, "3.306 V", "3,306 V"), 3,
         LogLineProblem::BadValue, "Cell2"},
        {"a bad time", header + replaced(row1, "12:00:01", "12:0O:01") + row2, 2, LogLineProblem::BadValue,
         "时间(time))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("log.xls");
        writeWholeFile(path, c.text);
        TrendData data;
        // One reading already held at time 5 shows that a refused read leaves the earlier data as
        // they were.
        data.append(5.0, trendRowFrom(movingPack(3, 0, 0)));
        LogReadReport report;
        EXPECT_FALSE(readDataLog(path, data, report));
        EXPECT_EQ(report.result, LogReadResult::BadLine);
        EXPECT_EQ(report.file, path);
        EXPECT_EQ(report.line, c.line);
        EXPECT_EQ(report.problem, c.problem);
        EXPECT_EQ(report.column, c.column);
        ASSERT_EQ(data.size(), 1u) << "the data held before are kept";
        EXPECT_EQ(data.time(0), 5.0);
    }
}

TEST(DataLogReader, MessagesNameTheFileAndLine)
{
    LogReadReport report;
    report.result = LogReadResult::BadLine;
    report.file = "/logs/pack.xls";
    report.line = 7;
    report.problem = LogLineProblem::FieldCount;
    // The two counts fill the FieldCount message: "12 fields where its header has 25".
    report.expectedFields = 25;
    report.foundFields = 12;
    EXPECT_EQ(logReadMessage(report, Language::English),
              "Line 7 of /logs/pack.xls cannot be read: it has 12 fields where its header has 25");
    EXPECT_EQ(logReadMessage(report, Language::SimplifiedChinese),
              "文件 /logs/pack.xls 第 7 行无法读取: 有 12 个字段, 表头为 25 个");
    report.problem = LogLineProblem::BadValue;
    report.column = "Cell2";
    // For a BadValue the message names the column instead of field counts.
    EXPECT_EQ(logReadMessage(report, Language::TraditionalChinese), "文件 /logs/pack.xls 第 7 行無法讀取: “Cell2”列的值無法識別");
}

TEST(DataLogReader, AnEmptyOrMissingFileIsNoLog)
{
    ScratchDir dir;
    TrendData data;
    LogReadReport report;
    EXPECT_FALSE(readDataLog(dir.file("missing.xls"), data, report));
    EXPECT_EQ(report.result, LogReadResult::CannotOpen);
    // A missing file gives CannotOpen, and its message names the path.
    EXPECT_EQ(logReadMessage(report, Language::English), "Cannot open the file " + dir.file("missing.xls"));

    // Ticked "Save Data" but nothing recorded yet; or only the header.
    for (const std::string& text : {std::string(), DataLog::headerLine(movingPack(4, 1, 0))}) {
        writeWholeFile(dir.file("empty.xls"), text);
        EXPECT_FALSE(readDataLog(dir.file("empty.xls"), data, report));
        EXPECT_EQ(report.result, LogReadResult::NoData);
    }
}
