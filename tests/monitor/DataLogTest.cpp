/*
 * Tests the data log's file name, its GBK header and rows, its column layout for a given pack, its
 * rollover into a numbered follow-on file, and how it stops or restarts when its file fails,
 * vanishes or is taken over. Each line must end in CR LF and each field in a tab; the two helpers
 * split text that way and fail the test when a line or field is left unterminated. Rows are built
 * from the fixture's four-cell, two-sensor pack at a given time, so the expected texts below
 * follow from its values. Failure cases check that a failed append closes the log and records both
 * errno and path.
 */
#include "monitor/DataLog.h"

#include "common/Gbk.h"
#include "monitor/DataLogFixture.h"
#include "support/Platform.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

using namespace kvtt;
using kvtt::test::readWholeFile;
using kvtt::test::ScratchDir;
using kvtt::test::at;
using kvtt::test::fourCellPack;
using kvtt::test::writeWholeFile;

namespace {

// Splits on CR LF, and the final check catches text after the last CR LF: "a\r\nb" finds "a",
// leaves start at 3 against a size of 4, returns {"a"} and fails the test.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text does not end with CR LF";
    return out;
}

// Requires a tab after every field, the last one too: "x\ty\t" gives {"x","y"}, while "x\ty" gives
// only {"x"} and a failure, since start stops at 2 against a size of 3.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1)
        out.push_back(line.substr(start, end - start));
    EXPECT_EQ(start, line.size()) << "the last field is not followed by a tab";
    return out;
}

} // namespace

TEST(DataLog, ProposesTodaysName)
{
    // Only the year, month and day of the given time appear in the expected name, as eight digits
    // after the fixed prefix.
    EXPECT_EQ(DataLog::proposedFileName(at(2026, 3, 7, 10, 0, 0)), "记录数据20260307.xls");
}

TEST(DataLog, WritesGbkHeaderAndRowForFourCellsAndTwoSensors)
{
    ScratchDir dir;
    DataLog log;
    const std::string path = dir.file("log.xls");
    // The old content shows that open() empties an existing file instead of appending to it.
    writeWholeFile(path, "old content");
    ASSERT_TRUE(log.open(path));
    EXPECT_TRUE(readWholeFile(path).empty()) << "choosing the file empties it";

    ASSERT_TRUE(log.appendRow(fourCellPack(), at(2026, 3, 7, 9, 5, 4)));
    const std::string raw = readWholeFile(path);
    // The file holds GBK bytes; converting them to UTF-8 is what lets them be compared with the
    // literals below.
    const auto text = lines(Gbk::toUtf8(raw));
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0],
              "日期(date)\t时间(time))\t总电压(voltage)\t电流(current)\tCell1\tCell2\tCell3\tCell4\t"
              "平均电压(avg cell))\t最高电压(max_cell))\t最低电压(min_cell)\tRSOC\t剩余容量(remaincap))\t"
              "标容量称(fcc))\t循环次数(cycle))\t温度(temp)1\t温度(temp)2\t充电MOS状态(C_FET))\t"
              "放电MOS状态(D_FET))\tProtectStatus\tBalanceStatus\t");
    // The average comes from the four cells: (3301 + 3320 + 3290 + 3305) / 4 = 3304, written as
    // 3.304 V; remaining capacity 4500 appears as 45000mAH, balance flags 0x1A as lowercase "1a".
    EXPECT_EQ(text[1],
              "2026-03-07\t09:05:04\t13.21V\t-1.00A\t3.301 V\t3.320 V\t3.290 V\t3.305 V\t"
              "3.304 V\t3.320 V\t3.290 V\t45%\t45000mAH\t100000mAH\t17\t25.0\t-2.0\tON\tOFF\t0\t1a\t");
    // 4 cells and 2 sensors: 2 + 2 + 4 + 3 + 4 + 2 + 2 + 2 fields on both lines.
    EXPECT_EQ(fields(text[0]).size(), 21u);
    EXPECT_EQ(fields(text[1]).size(), 21u);
    // GBK on disk, not UTF-8: 日 is C8 D5.
    EXPECT_EQ(raw.substr(0, 2), "\xC8\xD5");
    // rowCounter counts the header line as well as the single data row.
    EXPECT_EQ(log.rowCounter(), 2);
}

TEST(DataLog, FormatsSignedCurrentAndFlags)
{
    struct Case {
        std::uint32_t current;
        std::uint16_t protection;
        std::uint32_t balance;
        std::uint8_t fets;
        const char* currentText;
        const char* tail; // FETs, protection, balance
    };
    // Current is read as a signed 16-bit value in hundredths of an ampere: 0xFF9C is 65436 - 65536
    // = -100, so -1.00A; 0x8000 is -32768, so -327.68A. Flags are printed in lowercase hex without
    // leading zeros, so 0x0401 becomes "401".
    const Case cases[] = {
        {0xFF9C, 0, 0x1A, 0, "-1.00A", "OFF\tOFF\t0\t1a\t"},
        {0x0064, 0x0401, 0, DischargeFetOn, "1.00A", "OFF\tON\t401\t0\t"},
        {0x8000, 0x7FFF, 0xFFFFFFFF, ChargeFetOn | DischargeFetOn, "-327.68A", "ON\tON\t7fff\tffffffff\t"},
        {0x7FFF, 0, 0, 0, "327.67A", "OFF\tOFF\t0\t0\t"},
        {0x1FF9C, 0, 0, 0, "-1.00A", "OFF\tOFF\t0\t0\t"}, // only the low 16 bits count
    };
    for (const auto& c : cases) {
        PackStatus s = fourCellPack();
        s.current = c.current;
        s.protectionFlags = c.protection;
        s.balanceFlags = c.balance;
        s.fetFlags = c.fets;
        const auto f = fields(lines(DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 0)))[0]);
        ASSERT_EQ(f.size(), 21u);
        EXPECT_EQ(f[3], c.currentText) << std::hex << c.current;
        // Fields 17 to 20 are the last four of the 21: charge FET, discharge FET, protection and
        // balance, matching the header's order.
        EXPECT_EQ(f[17] + "\t" + f[18] + "\t" + f[19] + "\t" + f[20] + "\t", c.tail) << std::hex << c.current;
    }
}

// With no cells and no sensors, the four cell and two temperature columns drop out, 21 - 4 - 2 =
// 15, but average, highest and lowest stay as empty columns, which moves RSOC to field 7.
TEST(DataLog, PackWithoutCellsLeavesAverageHighestAndLowestEmpty)
{
    PackStatus s = fourCellPack();
    s.cellCount = 0;
    s.temperatureCount = 0;
    const auto head = fields(lines(Gbk::toUtf8(DataLog::headerLine(s)))[0]);
    const auto row = fields(lines(DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 0)))[0]);
    ASSERT_EQ(head.size(), 15u);
    ASSERT_EQ(row.size(), 15u);
    EXPECT_EQ(row[4], "");
    EXPECT_EQ(row[5], "");
    EXPECT_EQ(row[6], "");
    EXPECT_EQ(row[7], "45%");
}

TEST(DataLog, RollsOverAfter14400RowsIntoNumberedFileAppendingToAnOldOne)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    const std::string next = dir.file("1#-pack.xls");
    // A follow-on file left by an earlier run is kept and appended to; a row its writer was
    // killed in the middle of is taken back first, so that the new header does not run into it.
    const std::string earlier = "earlier\r\n2025-12-31\t23:5";
    writeWholeFile(next, earlier);
    DataLog log;
    ASSERT_TRUE(log.open(path));
    const PackStatus s = fourCellPack();
    for (int i = 0; i < DataLog::RowsPerFile; ++i)
        ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 0))) << i;
    // Rollover is triggered by row RowsPerFile + 1, not by row RowsPerFile itself.
    EXPECT_EQ(readWholeFile(next), earlier) << "the follow-on file starts only after 14400 rows";

    ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 4, 0, 1)));
    EXPECT_EQ(log.fileNumber(), 1);
    EXPECT_EQ(log.currentPath(), next);

    const auto first = lines(readWholeFile(path));
    // The first file holds its header plus exactly RowsPerFile rows, none of the rolled-over row.
    ASSERT_EQ(first.size(), 1u + DataLog::RowsPerFile);
    EXPECT_EQ(first[0], lines(DataLog::headerLine(s))[0]);
    EXPECT_EQ(first[1].substr(0, 20), "2026-01-01\t00:00:00\t");

    const auto second = lines(readWholeFile(next));
    // Three lines: the earlier run's complete line, the new header, and the one new row; the cut
    // row is gone.
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0], "earlier");
    EXPECT_EQ(second[1], lines(DataLog::headerLine(s))[0]);
    EXPECT_EQ(second[2].substr(0, 20), "2026-01-01\t04:00:01\t");
}

TEST(DataLog, ARowThatCannotBeWrittenStopsLoggingAndSaysWhy)
{
    ScratchDir dir;
    DataLog log;
    // Opening in a folder that does not exist fails and leaves ENOENT as the reason.
    EXPECT_FALSE(log.open(dir.file("missing/log.xls")));
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.lastError(), ENOENT);
    // Only a file becomes the log: not a folder, not a named pipe (whose open would wait for a
    // reader), not a device.
    const kvtt::test::NamedPipe pipe(dir.path().string(), "pipe.xls");
    ASSERT_FALSE(pipe.path().empty());
    for (const std::string& path : {dir.path().string(), pipe.path(), std::string(kvtt::test::NullDevice)})
        EXPECT_FALSE(log.open(path)) << path;
    EXPECT_FALSE(log.isOpen());
    EXPECT_FALSE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 0)));

    // The file became a folder between two rows.
    const std::string path = dir.file("log.xls");
    // A successful open clears the error recorded by the failed ones.
    ASSERT_TRUE(log.open(path));
    EXPECT_EQ(log.lastError(), 0);
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    // The append meets a folder where the file was, fails with EISDIR, and closes the log rather
    // than skipping just this row.
    EXPECT_FALSE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 0)));
    EXPECT_FALSE(log.isOpen()) << "no later row may go missing unnoticed";
    EXPECT_EQ(log.failedPath(), path);
    EXPECT_EQ(log.lastError(), EISDIR);

    // Ticking again starts over.
    std::filesystem::remove(path);
    // After a failure the log can simply be opened again on the same path.
    ASSERT_TRUE(log.open(path));
    ASSERT_TRUE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 1)));
    EXPECT_EQ(log.dataRowsInFile(), 1);
    log.close();
    // After close(), appends fail and write nothing: the file keeps only the header and the one
    // row.
    EXPECT_FALSE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 2)));
    EXPECT_EQ(lines(readWholeFile(path)).size(), 2u);
}

TEST(DataLog, AnOldFileIsReplacedOnlyOnceTheFirstRowIsReady)
{
    ScratchDir dir;
    const std::string path = dir.file("pack.xls");
    writeWholeFile(path, "the old log\r\n");
    {
        // Logging that never gets a row (the port did not open, the board was silent).
        DataLog log;
        // With Replace::AtFirstRow, open() leaves the old content in place until a row is ready to
        // be written.
        ASSERT_TRUE(log.open(path, DataLog::Replace::AtFirstRow));
        EXPECT_EQ(readWholeFile(path), "the old log\r\n");
    }
    // Destroying a log that never wrote a row leaves the old file exactly as it was.
    EXPECT_EQ(readWholeFile(path), "the old log\r\n");

    DataLog log;
    ASSERT_TRUE(log.open(path, DataLog::Replace::AtFirstRow));
    const PackStatus s = fourCellPack();
    ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 0)));
    ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 1)));
    // Once rows arrive, nothing of the old content remains: only the header and the two rows.
    EXPECT_EQ(readWholeFile(path),
              DataLog::headerLine(s) + DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 0)) +
                  DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 1)));
    // No other entry is left in the folder after the replacement.
    EXPECT_EQ(dir.entryCount(), 1u) << "nothing left beside the log";
}

TEST(DataLog, ALogWhoseFileWentAwayStartsItAfreshAndSaysSo)
{
    const PackStatus s = fourCellPack();
    const std::string header = DataLog::headerLine(s);
    const std::string row1 = DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 1));
    const std::string row2 = DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 2));
    const std::string row3 = DataLog::dataLine(s, at(2026, 1, 1, 0, 0, 3));
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved" : "deleted");
        ScratchDir dir;
        const std::string path = dir.file("pack.xls");
        DataLog log;
        ASSERT_TRUE(log.open(path));
        ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 1)));
        EXPECT_FALSE(log.restarted());
        if (moved)
            std::filesystem::rename(path, dir.file("archive.xls"));
        else
            std::filesystem::remove(path);

        // The append finds the file missing, starts it again at the same path with a new header,
        // and reports restarted() for this append only.
        ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 2)));
        EXPECT_TRUE(log.restarted());
        ASSERT_TRUE(log.appendRow(s, at(2026, 1, 1, 0, 0, 3)));
        EXPECT_FALSE(log.restarted());
        // The new file is a log of its own: a header, then its rows.
        EXPECT_EQ(readWholeFile(path), header + row2 + row3);
        EXPECT_EQ(log.dataRowsInFile(), 2);
        if (moved) {
            // The moved file keeps what it had: the header and row1.
            EXPECT_EQ(readWholeFile(dir.file("archive.xls")), header + row1);
        }
    }
}

TEST(DataLog, AFileThatTookTheLogsNameIsLeftAlone)
{
    // Another program saved a file of its own under the log's name (through a temporary file
    // and a rename, as most do), or the log was deleted and a new file made at once: Linux
    // gives the new file the old one's number then, and only its generation tells them apart.
    // (Wine takes its file numbers from Linux without the generation: that case is Linux's.)
    for (const bool renamedOver : {true, false}) {
        if (!renamedOver && kvtt::test::OnWindows)
            continue;
        SCOPED_TRACE(renamedOver ? "renamed over" : "deleted and made anew");
        ScratchDir dir;
        const std::string path = dir.file("pack.xls");
        DataLog log;
        ASSERT_TRUE(log.open(path));
        ASSERT_TRUE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 1)));
        if (renamedOver) {
            writeWholeFile(dir.file("other.tmp"), "someone else's file");
            std::filesystem::rename(dir.file("other.tmp"), path);
        } else {
            std::filesystem::remove(path);
            writeWholeFile(path, "someone else's file");
        }

        // The append refuses to write into a file that is no longer the one it opened, closes the
        // log, and records ReplacedError with the path.
        EXPECT_FALSE(log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, 2)));
        EXPECT_EQ(log.lastError(), DataLog::ReplacedError);
        EXPECT_EQ(log.failedPath(), path);
        EXPECT_FALSE(log.isOpen());
        EXPECT_EQ(readWholeFile(path), "someone else's file");
    }
}
