// kvtt monitor --log against the simulated board.
#include "common/Gbk.h"

using namespace kvtt;
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

using kvtt::test::readWholeFile;
using kvtt::test::runProgram;
using kvtt::test::ScratchDir;
using kvtt::test::SimProcess;
using kvtt::test::writeWholeFile;

namespace {

// Splits the text at each CR LF into rows without their ends. The check after the loop fails the
// test when text is left after the last CR LF, so a row that was cut short is caught instead of
// dropped. For example, "a\r\nb\r\n" gives {"a", "b"}, with start ending at 6, the text's size.
std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size());
    return out;
}

} // namespace

TEST(MonitorLog, RecordsEveryAnsweredCycle)
{
    SimProcess sim({"--cells", "4", "--sensors", "2"});
    ASSERT_FALSE(sim.devicePath().empty());
    ScratchDir dir;
    const std::string log = dir.file("pack.xls");
    const auto r = runProgram({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "2", "--interval",
                               "200", "--log", log});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = crlfLines(readWholeFile(log));
    // One header row, then one row for each answered cycle: --count 2 gives three lines.
    ASSERT_EQ(lines.size(), 3u);
    // The file holds the header in GBK, so it is turned into UTF-8 before it is compared with the
    // literal text.
    EXPECT_TRUE(Gbk::toUtf8(lines[0]).starts_with("日期(date)\t时间(time))\t")) << Gbk::toUtf8(lines[0]);
    // The header and the data rows must all have the same 21 tabs for 4 cells and 2 sensors, so
    // every column has a heading.
    for (const auto& line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 21) << line;
}

TEST(MonitorLog, RefusesAFileItCannotWriteOrWouldOverwrite)
{
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());
    ScratchDir dir;
    const auto missing = runProgram({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "1", "--log",
                                     dir.file("no/such/folder.xls")});
    // A folder that does not exist cannot take the file, and this is refused with exit code 2.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot write the log file"), std::string::npos) << missing.err;

    const std::string old = dir.file("old.xls");
    writeWholeFile(old, "yesterday\r\n");
    const auto kept = runProgram({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "1", "--log", old});
    EXPECT_EQ(kept.exitCode, 2);
    // Without --overwrite, an existing log is refused, the message points to that option, and the
    // file stays byte for byte as it was.
    EXPECT_NE(kept.err.find("--overwrite"), std::string::npos) << kept.err;
    EXPECT_EQ(readWholeFile(old), "yesterday\r\n");

    const auto replaced = runProgram(
        {KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "1", "--log", old, "--overwrite"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // After the replacement, the file holds only the header and the single row from --count 1,
    // with nothing left of the old text.
    EXPECT_EQ(crlfLines(readWholeFile(old)).size(), 2u);
}

TEST(MonitorLog, AnOldLogIsReplacedOnlyOnceTheFirstRowIsReady)
{
    ScratchDir dir;
    const std::string old = dir.file("old.xls");
    writeWholeFile(old, "yesterday\r\n");
    // The port cannot be opened, the board does not answer: the old log keeps what it held.
    const auto unopened = runProgram({KVTT_CLI_PATH, "monitor", "--device", dir.file("no-such-device"), "--count", "1",
                                      "--log", old, "--overwrite"});
    // A port that cannot be opened gives exit 3, and a board that never answers gives 4. In both
    // cases the old file keeps its content even with --overwrite, because it is replaced only once
    // a first row exists.
    EXPECT_EQ(unopened.exitCode, 3) << unopened.err;
    EXPECT_EQ(readWholeFile(old), "yesterday\r\n");
    SimProcess silent({"--silent"});
    ASSERT_FALSE(silent.devicePath().empty());
    const auto unanswered = runProgram({KVTT_CLI_PATH, "monitor", "--device", silent.devicePath(), "--count", "1",
                                        "--log", old, "--overwrite"});
    EXPECT_EQ(unanswered.exitCode, 4) << unanswered.err;
    EXPECT_EQ(readWholeFile(old), "yesterday\r\n");

    // An empty name names no log.
    const auto empty = runProgram({KVTT_CLI_PATH, "monitor", "--device", silent.devicePath(), "--log", ""});
    // The empty name is refused with exit 2, so the silent board is never waited on.
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("empty file name"), std::string::npos) << empty.err;
}

TEST(MonitorLog, SilentBoardWritesNoRows)
{
    SimProcess sim({"--silent"});
    ASSERT_FALSE(sim.devicePath().empty());
    ScratchDir dir;
    const std::string log = dir.file("pack.xls");
    const auto r = runProgram({KVTT_CLI_PATH, "monitor", "--device", sim.devicePath(), "--count", "1", "--log", log});
    // A board that never answers gives exit 4, and the log is read back with no bytes in it: no
    // header is written without a row.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(readWholeFile(log), "");
}

TEST(MonitorLog, AFailedWriteStopsWithTheFileAndTheCause)
{
    SimProcess sim({"--cells", "4", "--sensors", "2"});
    ASSERT_FALSE(sim.devicePath().empty());
    ScratchDir dir;
    const std::string log = dir.file("pack.xls");
    // A file-size limit makes the kernel refuse the third row, as a full disk would (the
    // shell passes the ignored SIGXFSZ on, so the write fails instead of killing kvtt).
    const auto r = runProgram({"/bin/sh", "-c", "trap '' XFSZ; exec prlimit --fsize=600 \"$@\"", "sh", KVTT_CLI_PATH,
                               "monitor", "--device", sim.devicePath(), "--count", "10", "--interval", "100", "--log",
                               log});
    // A refused write ends the whole run with exit 1, and the message names the file and the
    // system's cause.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write to the log file " + log + ": File too large; logging stopped"),
              std::string::npos)
        << r.err;
    // Only whole rows stay, and monitoring ended with the failure.
    const auto lines = crlfLines(readWholeFile(log));
    // The header and at least one row fit under the 600-byte limit; crlfLines has already failed
    // the test if part of a row was left behind.
    EXPECT_GE(lines.size(), 2u);
    // Fewer than ten output lines show that monitoring stopped at the failed write instead of
    // running all ten cycles.
    EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 10);
}
