// The main window with what only POSIX systems have: a serial line another program holds with
// an advisory lock, and that program named by its process id and command name.
#include "app/MainWindow.h"
#include "calibration/CalibrationPage.h"
#include "widgets/Prompter.h"

#include "gui/GuiWait.h"
#include "gui/WindowFixture.h"

#include <QPushButton>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kvtt {
namespace {

using test::waitUntil;

using MainWindowPosixTest = test::WindowTest;

// A port another program holds: the request's message names the port, the program holding it
// and what to do.
TEST_F(MainWindowPosixTest, ARequestOnAPortAnotherProgramHoldsSaysWhoHoldsIt)
{
    ASSERT_TRUE(startBoard());
    openWindow();
    window->setLanguage(Language::English);
    const int held = ::open(board->devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0); // as a terminal program holds its line
    std::string self;
    std::getline(std::ifstream("/proc/self/comm"), self);

    window->calibrationPage()->idleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !prompter.history().empty(); }));
    EXPECT_EQ(prompter.history().back().text.toStdString(),
              "Failed to open serial port. Please try again!\n\nCOM5 (" + board->devicePath() + ") is in use by " +
                  self + " (process " + std::to_string(::getpid()) +
                  "). Close that program and try again, or choose another port with CommPort.");
    ::close(held);
    ASSERT_TRUE(waitUntil([&] { return workerDone(); }));
}

} // namespace
} // namespace kvtt
