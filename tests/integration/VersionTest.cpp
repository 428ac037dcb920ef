#include "app/Version.h"

#include "support/SimProcess.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kvtt
