// kvtt monitor --pack: several packs read side by side.
#include "common/Gbk.h"
#include "support/RunningProgram.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

using namespace kvtt::test;
using namespace std::chrono_literals;

namespace {

// Counts the rows of a log and checks that each one is whole. For example, a header and two rows
// give 3. Text left after the last CR LF fails the test, and so does any row with a tab count
// other than 21.
std::size_t rowsOf(const std::string& log)
{
    // Every row whole: ends in CR LF and has the log's 21 tabs for 4 cells and 2 sensors.
    std::size_t rows = 0, start = 0;
    for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
        // The offsets are cast to long so they can be added to the iterator as a signed
        // difference.
        EXPECT_EQ(std::count(log.begin() + long(start), log.begin() + long(end), '\t'), 21);
        ++rows;
    }
    EXPECT_EQ(start, log.size()) << "a row was cut short";
    return rows;
}

} // namespace

TEST(PackMonitor, EachPackHasItsLinesAndItsOwnLog)
{
    SimProcess a({"--cells", "4", "--sensors", "2"});
    SimProcess b({"--cells", "4", "--sensors", "2"});
    ASSERT_FALSE(a.devicePath().empty());
    ASSERT_FALSE(b.devicePath().empty());
    ScratchDir dir;
    const auto r = runProgram({KVTT_CLI_PATH, "monitor", "--pack", "A=" + a.devicePath(), "--pack",
                               "B=" + b.devicePath(), "--count", "2", "--interval", "300", "--log", dir.file("bank.xls")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each console line starts with the pack name and the cycle number, so finding all four shows
    // that both packs ran both cycles.
    for (const char* line : {"A  #1  ", "A  #2  ", "B  #1  ", "B  #2  "})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // With --pack, the single --log name becomes one file per pack, with a hyphen and the pack
    // name before the extension: bank.xls gives bank-A.xls and bank-B.xls.
    EXPECT_EQ(rowsOf(readWholeFile(dir.file("bank-A.xls"))), 3u); // the header and two rows
    EXPECT_EQ(rowsOf(readWholeFile(dir.file("bank-B.xls"))), 3u);
}

TEST(PackMonitor, ASilentBoardDelaysNoOtherAndCtrlCStopsAllWithWholeLogs)
{
    SimProcess a({"--cells", "4", "--sensors", "2"});
    SimProcess silent({"--silent"});
    ASSERT_FALSE(a.devicePath().empty());
    ASSERT_FALSE(silent.devicePath().empty());
    ScratchDir dir;
    RunningProgram monitor({KVTT_CLI_PATH, "monitor", "--pack", "A=" + a.devicePath(), "--pack",
                            "S=" + silent.devicePath(), "--interval", "1000", "--log", dir.file("log.xls")});
    // S's first cycle waits out three reply time-outs (about 5 s); A is read every second.
    const auto end = std::chrono::steady_clock::now() + 20s;
    // Polls until A reports its third cycle. It stops early after 20 s, or when the program has
    // already exited.
    while (monitor.soFar().out.find("A  #3  ") == std::string::npos && std::chrono::steady_clock::now() < end &&
           monitor.running())
        std::this_thread::sleep_for(20ms);
    const std::string soFar = monitor.soFar().out;
    ASSERT_NE(soFar.find("A  #3  "), std::string::npos) << soFar;
    // S has not started its second cycle while A is on its third, so A's reads did not wait on S.
    EXPECT_EQ(soFar.find("S  #2  "), std::string::npos) << soFar;
    // Ctrl+C while S waits on its board: everything ends at once.
    while (monitor.soFar().out.find("S  #1  no reading") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    const auto pressed = std::chrono::steady_clock::now();
    // SIGINT is what Ctrl+C sends to the program.
    monitor.signal(SIGINT);
    const auto r = monitor.finish(10s);
    // Less than 3 s from the signal to the exit shows that the wait on S's board was cut short
    // instead of running out its time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 3s);
    EXPECT_EQ(r.exitCode, 4) << r.err; // S's last cycle read nothing
    // At least the header and three of A's rows, each one whole as checked by rowsOf.
    EXPECT_GE(rowsOf(readWholeFile(dir.file("log-A.xls"))), 4u);
    // S never answered, so its log was never given a header.
    EXPECT_EQ(readWholeFile(dir.file("log-S.xls")), ""); // no row without a reading
}

TEST(PackMonitor, BadPacksAreRefusedBeforeAnyPortIsOpened)
{
    SimProcess a;
    ASSERT_FALSE(a.devicePath().empty());
    const std::string dev = a.devicePath();
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each case pairs its arguments with a piece of the expected message. Only dev is a real
    // device, and COM3, COM4 and COM999 are never opened, so each refusal must come while the
    // arguments are checked.
    const Case cases[] = {
        {{"--pack", "A"}, "NAME=PORT"},
        {{"--pack", "=COM3"}, "NAME=PORT"},
        {{"--pack", "a/b=COM3"}, "letters"},
        {{"--pack", "bank=COM3"}, "publisher's own"},
        {{"--pack", "A=" + dev, "--pack", "a=COM4"}, "given twice"},
        {{"--pack", "A=" + dev, "--pack", "B=" + dev}, "same port"},
        {{"--pack", "A=COM999"}, "not a COM port"},
        {{"--pack", "A=" + dev, "--port", "COM3"}, "without --port"},
    };
    for (const Case& c : cases) {
        // --count 1 keeps the run short if a case were accepted; the case's own arguments follow.
        std::vector<std::string> argv{KVTT_CLI_PATH, "monitor", "--count", "1"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = runProgram(argv);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
