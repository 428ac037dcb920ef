/*
 * Runs the kvtt params commands read, write, diff and show as a separate program against simulated
 * boards, and checks their exit codes, their messages and the parameter files they save or take
 * in. Workspace gives each test a scratch folder named after the process id and removes it when
 * the test ends. slurp and spit read and write files byte for byte, so CR ends and GBK text pass
 * through unchanged, and withValue edits one value in a saved file. A simulator started with
 * --state keeps the board's parameters in that file, so a later simulator on the same file shows
 * what an earlier run wrote.
 */
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using kvtt::test::RunResult;
using kvtt::test::runProgram;
using kvtt::test::SimProcess;
namespace fs = std::filesystem;

namespace {

struct Workspace {
    // The process id in the name keeps test processes that run at the same time in separate
    // folders.
    fs::path dir = fs::temp_directory_path() / ("kvtt-params-it-" + std::to_string(::getpid()));
    Workspace() { fs::create_directories(dir); }
    ~Workspace() { fs::remove_all(dir); }
    std::string path(const char* name) const { return (dir / name).string(); }
};

RunResult runKvtt(std::vector<std::string> args)
{
    // Puts the kvtt path first, so callers pass only the command's own arguments.
    args.insert(args.begin(), KVTT_CLI_PATH);
    return runProgram(args);
}

std::string slurp(const std::string& path)
{
    // Opened in binary so CR bytes survive; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& text)
{
    // Creates or truncates the file and writes the text byte for byte, with no line-end
    // translation.
    std::ofstream(path, std::ios::binary) << text;
}

// The file with one number line's value replaced.
std::string withValue(std::string file, const std::string& key, const std::string& value)
{
    // Matches the key after two blanks and before eight blanks, then replaces everything up to the
    // next CR. For example, "  CellOverVoltage        4250\r\r\n" with value "4300" becomes "
    // CellOverVoltage        4300\r\r\n". The file must have CR line ends, and a key padded with
    // fewer than eight blanks is not found.
    const std::string head = "  " + key + "        ";
    const auto at = file.find(head);
    EXPECT_NE(at, std::string::npos) << key;
    const auto start = at + head.size();
    file.replace(start, file.find('\r', start) - start, value);
    return file;
}

} // namespace

TEST(ParamsCommand, ReadSaveWriteAndReadBackAcrossRuns)
{
    Workspace ws;
    const std::string state = ws.path("board.state");
    std::string saved;
    {
        SimProcess sim({"--state", state});
        ASSERT_FALSE(sim.devicePath().empty());
        const auto read = runKvtt({"params", "read", "-d", sim.devicePath(), "-o", ws.path("board.fig")});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        // read prints each value decoded, with its unit, in aligned columns.
        EXPECT_NE(read.out.find("CellOvp                    4250 mV"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("DSGUTP                     -10 C"), std::string::npos);
        EXPECT_NE(read.out.find("Short-circuit              78 mV"), std::string::npos);
        EXPECT_NE(read.out.find("SC Count                 3"), std::string::npos);
        saved = slurp(ws.path("board.fig"));
        // A saved file starts with the FileCode line, and each of its lines ends in CR CR LF.
        EXPECT_EQ(saved.rfind("  FileCode               3838\r\r\n", 0), 0u);
        EXPECT_NE(saved.find("  ChgOverTemp        3381\r\r\n"), std::string::npos);

        // Two values are changed, so diff below must report exactly two differences.
        std::string changed = withValue(saved, "CellOverVoltage", "4300");
        changed = withValue(changed, "OverDisCurrent", "63536"); // 20000 mA
        spit(ws.path("changed.fig"), changed);
        const auto write = runKvtt({"params", "write", ws.path("changed.fig"), "-d", sim.devicePath()});
        ASSERT_EQ(write.exitCode, 0) << write.err;
        // Compares the board after the write with the file saved before it; exit 1 means they
        // differ.
        const auto diff = runKvtt({"params", "diff", ws.path("board.fig"), "-d", sim.devicePath()});
        EXPECT_EQ(diff.exitCode, 1);
        EXPECT_NE(diff.out.find("CellOvp                    board 4300 mV, file 4250 mV"), std::string::npos) << diff.out;
        EXPECT_NE(diff.out.find("2 parameter(s) differ."), std::string::npos) << diff.out;
    }
    // A new simulator on the same state file shows that the write outlived the first simulator.
    SimProcess again({"--state", state});
    const auto json = runKvtt({"params", "read", "--json", "-d", again.devicePath()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"CellOverVoltage\": 4300"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"OverDisCurrent\": 20000"), std::string::npos);
    EXPECT_NE(json.out.find("\"ManufactureDate\": \"2024-03-18\""), std::string::npos);
    EXPECT_NE(json.out.find("\"SenseResistor\": \"2.5\""), std::string::npos);
}

TEST(ParamsCommand, ARefusedValueSendsNothing)
{
    Workspace ws;
    SimProcess sim;
    ASSERT_EQ(runKvtt({"params", "read", "-d", sim.devicePath(), "-o", ws.path("b.fig")}).exitCode, 0);
    // 4501 is one past the top of the 3000~4500 mV range named in the message.
    spit(ws.path("bad.fig"), withValue(slurp(ws.path("b.fig")), "CellOverVoltage", "4501"));
    const auto write = runKvtt({"params", "write", ws.path("bad.fig"), "-d", sim.devicePath(), "--lang", "zh-TW"});
    EXPECT_EQ(write.exitCode, 1);
    EXPECT_NE(write.err.find("單體過壓保護值超出正常範圍3000~4500mV！\n請確認！"), std::string::npos) << write.err;
    const auto diff = runKvtt({"params", "diff", ws.path("b.fig"), "-d", sim.devicePath()});
    // diff exit 0: the board still matches the first read, so the refused write sent nothing.
    EXPECT_EQ(diff.exitCode, 0) << diff.out;
}

TEST(ParamsCommand, BoardFaults)
{
    Workspace ws;
    const std::string state = ws.path("board.state");
    {
        // Saves a complete file from the board whose state is kept; the changes below start from
        // it.
        SimProcess plain({"--state", state});
        ASSERT_EQ(runKvtt({"params", "read", "-d", plain.devicePath(), "-o", ws.path("b.fig")}).exitCode, 0);
    }
    std::string changed = withValue(slurp(ws.path("b.fig")), "CellOverVoltage", "4350");
    changed = withValue(changed, "CellUnderVoltage", "2600");
    spit(ws.path("changed.fig"), changed);
    {
        SimProcess refusing({"--refuse", "0x00"});
        const auto read = runKvtt({"params", "read", "-d", refusing.devicePath()});
        // When the board refuses 0x00, both read and write end with exit 4.
        EXPECT_EQ(read.exitCode, 4);
        EXPECT_NE(read.err.find("Error reading parameter! Please Try Again"), std::string::npos) << read.err;
        EXPECT_EQ(runKvtt({"params", "write", ws.path("changed.fig"), "-d", refusing.devicePath()}).exitCode, 4);
    }
    {
        SimProcess failing({"--state", state, "--refuse", "0x25"});
        const auto write = runKvtt({"params", "write", ws.path("changed.fig"), "-d", failing.devicePath()});
        // A refusal partway through the write gives exit 1, and the message names the register
        // where it stopped.
        EXPECT_EQ(write.exitCode, 1);
        EXPECT_NE(write.err.find("stopped at register 0x25"), std::string::npos) << write.err;
    }
    {
        // 0x24 was written before the failure, 0x26 never was.
        SimProcess after({"--state", state});
        const auto json = runKvtt({"params", "read", "--json", "-d", after.devicePath()});
        EXPECT_NE(json.out.find("\"CellOverVoltage\": 4350"), std::string::npos) << json.out;
        // 2500, not the 2600 from the file, so only the registers before the refused one reached
        // the board.
        EXPECT_NE(json.out.find("\"CellUnderVoltage\": 2500"), std::string::npos);
    }
    {
        SimProcess silent({"--silent"});
        EXPECT_EQ(runKvtt({"params", "read", "-d", silent.devicePath()}).exitCode, 4);
    }
    const auto missing = runKvtt({"params", "read", "-d", ws.path("no-such-device")});
    // A device path that does not exist gives exit 3, the code for a port that cannot be opened.
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("打开串口失败，请重试！"), std::string::npos);
}

TEST(ParamsCommand, ShowAndBadFiles)
{
    Workspace ws;
    // This file differs from a saved one only in its FileCode value, 3839 instead of 3838, and is
    // refused as the wrong file type with exit 2.
    spit(ws.path("wrong.fig"), "  FileCode               3839\r\r\n");
    const auto wrong = runKvtt({"params", "show", ws.path("wrong.fig"), "--lang", "zh-CN"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("文件类型不对，请重试!"), std::string::npos) << wrong.err;
    EXPECT_EQ(runKvtt({"params", "show", ws.path("missing.fig")}).exitCode, 2);

    // A short hand-made file with LF ends and a Chinese name (GBK).
    spit(ws.path("short.fig"), "  FileCode               3838\n  DisLowTemp        2631\n"
                               "  ManufacturerName       \xC9\xEE\xDB\xDA\n");
    // show takes LF ends and a file with few keys: it still prints the values it found, and lists
    // the missing keys on stderr.
    const auto show = runKvtt({"params", "show", ws.path("short.fig"), "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.out.find("\"DisLowTemp\": -10"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("\"ManufacturerName\": \"深圳\""), std::string::npos) << show.out;
    EXPECT_NE(show.err.find("Keys missing from the file (taken as 0 or empty): DesignCapacity, CycleCapacity"),
              std::string::npos) << show.err;
    // Fields without a line would be sent as 0: writing this file is refused before any port is opened.
    const auto write = runKvtt({"params", "write", ws.path("short.fig"), "-d", ws.path("no-such-device")});
    EXPECT_EQ(write.exitCode, 2);
    EXPECT_NE(write.err.find("it is not written to a board"), std::string::npos) << write.err;
    EXPECT_EQ(write.err.find("open port fail"), std::string::npos) << write.err;
}

TEST(ParamsCommand, WritingNeedsExactlyOneLinePerKey)
{
    Workspace ws;
    SimProcess sim;
    ASSERT_EQ(runKvtt({"params", "read", "-d", sim.devicePath(), "-o", ws.path("b.fig")}).exitCode, 0);
    const std::string good = slurp(ws.path("b.fig"));
    struct Case {
        const char* name;
        std::string file;
        const char* named; // what the refusal must say
    };
    std::string misspelled = withValue(good, "DesignCapacity", "2000");
    // Renames the key (14 letters) so that the file lacks DesignCapacity and has an unknown key
    // instead; the refusal names both.
    misspelled.replace(misspelled.find("DesignCapacity"), 14, "DesignCapacty");
    std::string repeated = withValue(good, "CellOverVoltage", "4300");
    // A second CellOverVoltage line is appended, so the key appears twice and the write must be
    // refused.
    repeated += "  CellOverVoltage        4400\r\r\n";
    const Case cases[] = {
        {"misspelled", misspelled,
         "Keys missing from the file (taken as 0 or empty): DesignCapacity\nUnknown keys in the file (skipped): "
         "DesignCapacty"},
        {"repeated", repeated, "Keys given more than once (the last line counts): CellOverVoltage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit(ws.path("bad.fig"), c.file);
        const auto write = runKvtt({"params", "write", ws.path("bad.fig"), "-d", sim.devicePath()});
        EXPECT_EQ(write.exitCode, 2);
        EXPECT_NE(write.err.find(c.named), std::string::npos) << write.err;
        // Nothing was sent: the board still holds what was read.
        EXPECT_EQ(runKvtt({"params", "diff", ws.path("b.fig"), "-d", sim.devicePath()}).exitCode, 0);
    }

    // A text longer than the board keeps is written cut, and said so.
    std::string longName = good;
    // Adds 25, the length of the searched text: two blanks, the 16-letter name and seven blanks.
    // withValue cannot find this line, because its head expects eight blanks.
    const auto at = longName.find("  ManufacturerName       ") + 25;
    longName.replace(at, longName.find('\r', at) - at, std::string(40, 'M'));
    spit(ws.path("long.fig"), longName);
    // --verify reads the board back after writing; it passes with the value cut to 31 bytes, so
    // the board holds the cut text.
    const auto write = runKvtt({"params", "write", ws.path("long.fig"), "-d", sim.devicePath(), "--verify"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_NE(write.err.find("note: ManufacturerName is longer than 31 bytes and is written as \"" +
                             std::string(31, 'M') + "\""),
              std::string::npos) << write.err;
    EXPECT_NE(write.out.find("Verified: the board holds what was written."), std::string::npos) << write.out;
}

TEST(ParamsCommand, SavingRefusesTargetsItMustNotReplace)
{
    Workspace ws;
    SimProcess sim;
    ASSERT_FALSE(sim.devicePath().empty());

    const std::string readOnly = ws.path("kept.fig");
    spit(readOnly, "keep me");
    ::chmod(readOnly.c_str(), 0444);
    // A read-only target is refused with exit 1; its content and its mode 0444 stay as they were.
    const auto denied = runKvtt({"params", "read", "-d", sim.devicePath(), "-o", readOnly});
    EXPECT_EQ(denied.exitCode, 1);
    EXPECT_NE(denied.err.find(readOnly + " is read-only"), std::string::npos) << denied.err;
    EXPECT_EQ(slurp(readOnly), "keep me");
    struct stat st {};
    ASSERT_EQ(::stat(readOnly.c_str(), &st), 0);
    // The mask keeps only the permission bits of the mode.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // A named pipe is refused at once, for reading and for writing, and stays a pipe.
    const std::string pipe = ws.path("pipe.fig");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto show = runKvtt({"params", "show", pipe});
    EXPECT_EQ(show.exitCode, 2);
    EXPECT_NE(show.err.find(pipe + " is a named pipe (FIFO), not a regular file"), std::string::npos) << show.err;
    // Saving a read to a pipe fails with exit 1, while show on the same pipe fails with 2.
    const auto save = runKvtt({"params", "read", "-d", sim.devicePath(), "-o", pipe});
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_NE(save.err.find("is a named pipe (FIFO)"), std::string::npos) << save.err;
    EXPECT_TRUE(fs::is_fifo(pipe));
    // A folder given as the file to write is refused with exit 2.
    const auto folder = runKvtt({"params", "write", ws.dir.string(), "-d", sim.devicePath()});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_NE(folder.err.find("is a folder, not a regular file"), std::string::npos) << folder.err;
}

TEST(ParamsCommand, BoardTextWithALineBreakIsNotSaved)
{
    Workspace ws;
    // The bar code "AB\nCD" cannot keep its line in a parameter file.
    spit(ws.path("board.state"), "kvtt-sim parameters 1\ntext 0xa2 41420a4344\n");
    SimProcess sim({"--state", ws.path("board.state")});
    const auto read = runKvtt({"params", "read", "-d", sim.devicePath(), "-o", ws.path("b.fig")});
    // The board is read, but the save is refused with exit 1 and no file is created.
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_NE(read.err.find("Bar code holds a line break (CR or LF) and cannot be saved"), std::string::npos) << read.err;
    EXPECT_FALSE(fs::exists(ws.path("b.fig")));
}

TEST(ParamsCommand, AReadThatStopsStillLeavesSetupMode)
{
    SimProcess sim({"--refuse", "0x25"});
    const auto read = runKvtt({"params", "read", "-d", sim.devicePath()});
    // A refusal in the middle of a read gives exit 1, not the 4 seen when 0x00 is refused, and the
    // message says the board was asked to leave setup mode.
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_NE(read.err.find("The read stopped at register 0x25 (the board refused the request); the board was asked to "
                            "leave setup mode."),
              std::string::npos) << read.err;
}
