#include "common/Version.h"

#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kvtt {
namespace {

TEST(KvttVersion, PrintsTheAboutBoxVersionLineWithoutACommand)
{
    const auto run = test::runProgram({KVTT_CLI_PATH, "--version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, versionLine() + "\n");
    EXPECT_NE(run.out.find("V1.A-20180514"), std::string::npos);
    EXPECT_NE(run.out.find(KVTT_VERSION), std::string::npos);
}

// kvtt sets up only the group of the command it is given: every command the full help lists
// must still be found on its own, with its own options.
TEST(KvttCommands, EachListedCommandIsFoundOnItsOwn)
{
    const auto help = test::runProgram({KVTT_CLI_PATH, "--help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
    std::vector<std::string> commands;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    ASSERT_GE(commands.size(), 10u) << help.out;
    for (const std::string& command : commands) {
        const auto run = test::runProgram({KVTT_CLI_PATH, command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command << ": " << run.err;
        EXPECT_NE(run.out.find(" " + command + " [OPTIONS]"), std::string::npos) << command << ":\n" << run.out;
    }
}

} // namespace
} // namespace kvtt
