// kill -9 at random moments while the system saves its files over and over: what is left is
// always one whole version of the file, never a mix or a cut.
#include "ParameterRegisters.h"
#include "Board.h"

#include "app/SettingsFile.h"
#include "monitor/DataLog.h"
#include "params/ParameterFile.h"
#include "support/RunningProgram.h"
#include "support/ScratchDir.h"
#include "tools/save_loop_sets.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

using namespace kvtt;
using namespace kvtt::test;
using namespace std::chrono_literals;

namespace {

constexpr int Kills = 40;

std::string stateAfterWriting(const ScratchDir& dir, const std::string& name, unsigned which)
{
    const std::string path = dir.file(name);
    sim::ParameterRegisters parameters;
    std::string error;
    EXPECT_TRUE(parameters.useStateFile(path, error)) << error;
    sim::Board board;
    parameters.install(board);
    const std::uint8_t word[] = {0, static_cast<std::uint8_t>(saveloop::stateWord(which))};
    EXPECT_TRUE(board.writeHandler(saveloop::StateRegister)(word));
    return readWholeFile(path);
}

int temporaryFilesBeside(const std::string& file)
{
    const std::filesystem::path target(file);
    const std::string prefix = "." + target.filename().string() + ".";
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        n += entry.path().filename().string().starts_with(prefix);
    return n;
}

// Runs save_loop on `file` and kills it (SIGKILL) at a random moment after its first save,
// `Kills` times; `check` looks at the file after each kill.
template <typename Check>
void killWhileSaving(const std::string& kind, const std::string& file, Check check)
{
    std::mt19937 random(20261212);
    for (int i = 0; i < Kills; ++i) {
        RunningProgram saver({KVTT_SAVE_LOOP_PATH, kind, file});
        ASSERT_TRUE(saver.waitForError("saving", 5s)) << kind << ": the save loop did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        saver.signal(SIGKILL);
        const auto end = saver.finish(5s);
        ASSERT_EQ(end.exitCode, -1) << kind << ": the save loop ended by itself: " << end.err;
        SCOPED_TRACE(kind + " kill " + std::to_string(i));
        check(readWholeFile(file));
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace

TEST(KillDuringSave, EveryFileIsOldOrNewNeverPartial)
{
    ScratchDir dir;
    struct Whole {
        const char* kind;
        std::string versionA, versionB;
    };
    ASSERT_TRUE(writeParameterFile(dir.file("params-a"), saveloop::parameterSet(0)));
    ASSERT_TRUE(writeParameterFile(dir.file("params-b"), saveloop::parameterSet(1)));
    ASSERT_TRUE(saveCommSettings(dir.file("settings-a"), saveloop::commSettings(0)));
    ASSERT_TRUE(saveCommSettings(dir.file("settings-b"), saveloop::commSettings(1)));
    const Whole wholes[] = {
        {"params", readWholeFile(dir.file("params-a")), readWholeFile(dir.file("params-b"))},
        {"settings", readWholeFile(dir.file("settings-a")), readWholeFile(dir.file("settings-b"))},
        {"state", stateAfterWriting(dir, "state-a", 0), stateAfterWriting(dir, "state-b", 1)},
    };
    for (const Whole& w : wholes) {
        ASSERT_FALSE(w.versionA.empty());
        ASSERT_NE(w.versionA, w.versionB);
        const std::string file = dir.file(std::string("target-") + w.kind);
        writeWholeFile(file, w.versionA);
        killWhileSaving(w.kind, file, [&](const std::string& left) {
            EXPECT_TRUE(left == w.versionA || left == w.versionB) << "partial file (" << left.size() << " bytes):\n" << left;
            // What a killed save leaves beside the file is cleared by the next save: at most the
            // last one's temporary file is there.
            EXPECT_LE(temporaryFilesBeside(file), 1);
        });
    }
}

TEST(KillDuringSave, ADataLogEndsWithAWholeRow)
{
    ScratchDir dir;
    const std::string file = dir.file("pack.xls");
    const PackStatus status = saveloop::packStatus();
    const std::string header = DataLog::headerLine(status);
    const std::string row = DataLog::dataLine(status, std::tm{});
    // Each kill starts a new log on the same file: a header, then whole rows.
    const auto wholeRows = [&](const std::string& left) {
        ASSERT_GE(left.size(), header.size() + row.size()) << "not even the first row";
        ASSERT_EQ(left.substr(0, header.size()), header);
        const std::size_t rows = (left.size() - header.size()) / row.size();
        EXPECT_EQ(left.size(), header.size() + rows * row.size()) << "a row was cut";
        for (std::size_t r = 0; r < rows; ++r)
            ASSERT_EQ(left.compare(header.size() + r * row.size(), row.size(), row), 0) << "row " << r + 1;
    };
    killWhileSaving("log", file, [&](const std::string& left) {
        // The system copies a write into the file page by page and checks for SIGKILL between
        // two pages: a kill there leaves the first part of a row that crosses a page boundary
        // (about one row in sixteen), ending exactly at that boundary. No append is whole
        // against that; what may be left is that first part, and nothing else.
        const std::size_t cut = left.size() < header.size() ? 0 : (left.size() - header.size()) % row.size();
        if (cut != 0 && left.size() % 4096 == 0 && left.compare(left.size() - cut, cut, row, 0, cut) == 0) {
            // The log takes such a row back before it writes into the file again.
            ASSERT_TRUE(DataLog::takeBackCutRow(file));
            wholeRows(readWholeFile(file));
            return;
        }
        wholeRows(left);
    });
}
