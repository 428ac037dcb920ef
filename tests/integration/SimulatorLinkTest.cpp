// kvtt-sim's COM link: published while it runs, and on its end taken away only when it is
// still the simulator's own.
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using kvtt::test::ScratchDir;
using kvtt::test::SimProcess;
namespace fs = std::filesystem;

TEST(SimulatorLink, OnItsEndTheSimulatorRemovesOnlyItsOwnComLink)
{
    ScratchDir ports;
    ::setenv("KVTT_PORT_DIR", ports.path().c_str(), 1);
    const std::string com7 = ports.file("COM7");
    {
        SimProcess sim({"--com", "7"});
        ASSERT_FALSE(sim.devicePath().empty());
        EXPECT_EQ(fs::read_symlink(com7), sim.devicePath());
        sim.stop();
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(com7))) << "its own link stays behind";
    {
        SimProcess sim({"--com", "7"});
        ASSERT_FALSE(sim.devicePath().empty());
        // Meanwhile another program publishes its own device as COM7.
        fs::remove(com7);
        fs::create_symlink("/dev/null", com7);
        sim.stop();
    }
    ::unsetenv("KVTT_PORT_DIR");
    ASSERT_TRUE(fs::is_symlink(com7)) << "another program's link was removed";
    EXPECT_EQ(fs::read_symlink(com7), "/dev/null");
}
