// kvtt run by a user who may not open the port: every command says so and names the fix.
#include "protocol/PortTable.h"

#include "support/OrdinaryUser.h"
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvtt {
namespace {

using test::runProgram;

constexpr const char* Fix = "Fix: sudo usermod -aG dialout $USER, then log in again.";

// Runs kvtt as an ordinary user (nobody, when the tests run as root).
test::RunResult kvttAsUser(std::vector<std::string> args, const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv;
    if (::geteuid() == 0)
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    argv.push_back(KVTT_CLI_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, env);
}

TEST(KvttPermissionTest, EveryCommandThatOpensThePortNamesTheFix)
{
    test::LockedTerminal terminal;
    ASSERT_FALSE(terminal.device().empty());
    const std::string device = terminal.device();
    const std::vector<std::string> commands[] = {
        {"status", "--device", device},
        {"params", "read", "--device", device},
        {"factory", "exit", "--device", device},
        {"calibrate", "current", "idle", "--device", device},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        const test::RunResult r = kvttAsUser(command);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(device), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string("no permission. ") + Fix), std::string::npos) << r.err;
    }

    // The language chosen is the message's.
    const test::RunResult chinese = kvttAsUser({"factory", "exit", "--device", device, "--lang", "zh-CN"});
    EXPECT_NE(chinese.err.find("没有权限。解决方法: sudo usermod -aG dialout $USER, 然后重新登录。"), std::string::npos)
        << chinese.err;
}

TEST(KvttPermissionTest, PortsSaysWhichPortsCannotBeOpenedForLackOfPermission)
{
    test::LockedTerminal terminal;
    ASSERT_FALSE(terminal.device().empty());
    test::ScratchDir scratch;
    const std::string folder = scratch.file("ports");
    const std::string env = "KVTT_PORT_DIR=" + folder;
    ::setenv("KVTT_PORT_DIR", folder.c_str(), 1);
    ASSERT_TRUE(PortTable::publish(9, terminal.device()));
    ::unsetenv("KVTT_PORT_DIR");

    const test::RunResult r = kvttAsUser({"ports"}, {env});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The machine's own serial ports may be listed beside it.
    EXPECT_EQ(r.err.rfind("kvtt: No permission to open ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("COM9 (" + terminal.device() + ")"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(". ") + Fix), std::string::npos) << r.err;
}

} // namespace
} // namespace kvtt
