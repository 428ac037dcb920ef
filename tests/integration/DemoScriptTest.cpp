// scripts/demo.sh removes its simulated board and port folder however it ends.
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kvtt::test::ScratchDir;

namespace {

// The demo script on the programs of this build, in a process group of its own as a terminal
// would run it: without a display (it reads the board with kvtt monitor), or with one (the
// window, drawn off screen, reporting each reading it shows).
class Demo {
public:
    enum class Display { None, Offscreen };
    Demo(const ScratchDir& tmp, const std::string& com, Display display = Display::None)
    {
        const std::string script = std::string(KVTT_TEST_DATA) + "/../scripts/demo.sh";
        const std::string build = std::filesystem::path(KVTT_CLI_PATH).parent_path().string();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (display == Display::Offscreen) {
                ::setenv("DISPLAY", ":kvtt-demo-test", 1); // any: the window is drawn off screen
                ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
                ::setenv("KVTT_BENCH", "1", 1); // "reading N shown" on stderr
                // The user's own settings stay out of it.
                ::setenv("HOME", tmp.path().c_str(), 1);
                ::setenv("XDG_CONFIG_HOME", (tmp.path() / "config").c_str(), 1);
            }
            ::setenv("TMPDIR", tmp.path().c_str(), 1);
            ::setenv("KVTT_BUILD_DIR", build.c_str(), 1);
            ::setenv("KVTT_DEMO_PREBUILT", "1", 1);
            ::setenv("KVTT_DEMO_COM", com.c_str(), 1);
            ::execlp("bash", "bash", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Demo()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }

    // Reads the output until `text` appears; false after `limitMs`.
    bool waitFor(const std::string& text, int limitMs = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (output_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[512];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Ctrl+C: SIGINT to the whole foreground group.
    void interrupt() { ::kill(-pid_, SIGINT); }

    // The script's exit status (128 + n for signal n), -1 when it did not end within the limit.
    int waitForEnd(int limitMs = 10000)
    {
        for (int waited = 0; waited < limitMs; waited += 20) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // Whether any process of the demo (the board, kvtt) is still running.
    bool anyLeft() const { return ::kill(-pid_, 0) == 0 || errno != ESRCH; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string output_;
};

std::size_t portFoldersIn(const ScratchDir& tmp)
{
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        n += entry.path().filename().string().starts_with("kvtt-demo-ports.");
    return n;
}

} // namespace

TEST(DemoScript, CtrlCWhileReadingTheBoardRemovesTheBoardAndItsPortFolder)
{
    ScratchDir tmp;
    Demo demo(tmp, "3");
    ASSERT_TRUE(demo.waitFor("#2 ")) << demo.output();
    EXPECT_EQ(portFoldersIn(tmp), 1u);
    demo.interrupt();
    EXPECT_EQ(demo.waitForEnd(), 130) << demo.output();
    EXPECT_EQ(portFoldersIn(tmp), 0u);
    EXPECT_FALSE(demo.anyLeft());
}

TEST(DemoScript, ABoardThatFailsToStartLeavesNoPortFolder)
{
    ScratchDir tmp;
    Demo demo(tmp, "0"); // no such COM number: the board refuses to start
    EXPECT_EQ(demo.waitForEnd(), 1);
    demo.waitFor("did not start", 1000);
    EXPECT_NE(demo.output().find("the simulated board did not start"), std::string::npos) << demo.output();
    EXPECT_EQ(portFoldersIn(tmp), 0u);
}

// One command and the pack is live: the window gets its own settings for the simulated port
// and monitors at once, nothing pressed; Ctrl+C ends it all.
TEST(DemoScript, TheWindowShowsThePackAtOnceOnSettingsOfItsOwn)
{
    const std::string tool = std::filesystem::path(KVTT_CLI_PATH).parent_path().string() + "/kvttools";
    if (!std::filesystem::exists(tool))
        GTEST_SKIP() << "this build has no desktop tool";
    ScratchDir tmp;
    Demo demo(tmp, "4", Demo::Display::Offscreen);
    ASSERT_TRUE(demo.waitFor("kvttools: reading 2 shown", 20000)) << demo.output();
    EXPECT_NE(demo.output().find("Starting kvttools on COM4, monitoring at once."), std::string::npos)
        << demo.output();
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "config/kvttools/Comfig.ini"))
        << "the user's settings file is not written";
    demo.interrupt();
    EXPECT_EQ(demo.waitForEnd(), 130) << demo.output();
    EXPECT_EQ(portFoldersIn(tmp), 0u);
    EXPECT_FALSE(demo.anyLeft());
}
