/*
 * Tests that checkPort and surveyPorts sort published COM numbers into available, busy, absent and
 * no-permission ports. The fixture makes a private temporary port folder and names it in
 * KVTT_PORT_DIR. addPort then publishes pseudo-terminals there as COM numbers through
 * PortTable::publish. TearDown closes every descriptor the test opened and removes the folder. The
 * permission cases run checkPort in a forked child that may drop its rights, and the child hands
 * its result back as its exit status.
 */
#include "protocol/PortCheck.h"
#include "protocol/PortTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

using namespace kvtt;

namespace {

class PortCheckTest : public ::testing::Test {
protected:
    std::string dir;
    // Every descriptor opened during a test (both pty ends and extra holders) goes here so
    // TearDown closes them.
    std::vector<int> fds;

    void SetUp() override
    {
        char tmpl[] = "/tmp/kvtt-portcheck-XXXXXX";
        // mkdtemp fills in the XXXXXX of tmpl in place and returns that buffer, so dir takes a
        // copy before tmpl goes out of scope.
        dir = ::mkdtemp(tmpl);
        ::chmod(dir.c_str(), 0755); // the unprivileged check below must see the links
        ::setenv("KVTT_PORT_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
        std::filesystem::remove_all(dir);
        ::unsetenv("KVTT_PORT_DIR");
    }
    // A new pseudo-terminal published as COM n; returns its device.
    std::string addPort(int com)
    {
        // Both ends stay open in fds until TearDown, so the device is still there when the checks
        // run.
        int master = -1, slave = -1;
        char name[256] = {};
        // On failure the empty string goes back to the caller, and the tests assert that the
        // result is not empty.
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        fds.push_back(master);
        fds.push_back(slave);
        PortTable::publish(com, name);
        return name;
    }
};

// checkPort as a user without special rights (nobody, when the test runs as root).
PortState checkPortUnprivileged(int com)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid has to come before setuid, because once the uid is no longer root a group change
        // is refused. A run that is not root skips both and checks as itself.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(static_cast<int>(checkPort(com)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS keeps only the low 8 bits, so a PortState comes through intact only while its
    // value fits in 0 to 255.
    return static_cast<PortState>(WEXITSTATUS(status));
}

} // namespace

TEST_F(PortCheckTest, TellsWhyAPortCannotBeOpened)
{
    ASSERT_FALSE(addPort(3).empty());

    const std::string held = addPort(4);
    // A second descriptor on COM4, locked the way a program holding the line would lock it.
    const int holder = ::open(held.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    fds.push_back(holder);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0); // another program has it

    // Nothing is ever created at this path, so COM5 names a device that is not there.
    PortTable::publish(5, dir + "/unplugged");
    PortTable::publish(6, "/dev/null"); // a device, but not a serial one

    const std::string locked = addPort(7);
    // Mode 0 clears every permission bit. Root ignores those bits, which is why COM7 is checked in
    // the unprivileged child.
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    EXPECT_EQ(checkPort(3), PortState::Available);
    EXPECT_EQ(checkPort(4), PortState::Busy);
    EXPECT_EQ(checkPort(5), PortState::Absent);
    EXPECT_EQ(checkPort(6), PortState::Absent);
    EXPECT_EQ(checkPortUnprivileged(7), PortState::NoPermission);
    if (::geteuid() == 0)
        EXPECT_EQ(checkPortUnprivileged(3), PortState::NoPermission) << "a pseudo-terminal of another user";

    const PortSurvey survey = surveyPorts();
    const auto has = [](const std::vector<int>& list, int com) {
        return std::find(list.begin(), list.end(), com) != list.end();
    };
    EXPECT_TRUE(has(survey.available, 3));
    EXPECT_TRUE(has(survey.busy, 4));
    // A busy or absent port must not also appear as available. The membership checks above leave
    // any other numbers the survey reports alone.
    for (int com : {4, 5, 6})
        EXPECT_FALSE(has(survey.available, com)) << com;
    EXPECT_TRUE(std::is_sorted(survey.available.begin(), survey.available.end()));
}
