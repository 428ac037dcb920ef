// The password prompt on a POSIX terminal: echo is off while the line is typed, and comes back
// however the prompt ends, Ctrl+C included.
#include "cli/Passwords.h"

#include <csignal>
#include <iostream>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace kvtt::cli {
namespace {

// The terminal's settings before the prompt, for the signal handler to put back.
struct termios saved {};
volatile std::sig_atomic_t echoOff = 0;

extern "C" void restoreAndEnd(int signal)
{
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

} // namespace

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool readHiddenLine(const std::string& prompt, std::string& line)
{
    // Echo goes off first (dropping what was typed before the question), then the question.
    struct sigaction previous[std::size(EndingSignals)];
    struct sigaction action {};
    action.sa_handler = restoreAndEnd;
    sigemptyset(&action.sa_mask);
    const bool hidden = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            ::sigaction(EndingSignals[i], &action, &previous[i]);
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::cerr << prompt << std::flush;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (hidden) {
        if (echoOff)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        echoOff = 0;
        for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
            ::sigaction(EndingSignals[i], &previous[i], nullptr);
    }
    if (!read)
        std::cerr << "\n";
    if (read && !line.empty() && line.back() == '\r')
        line.pop_back();
    return read;
}

} // namespace kvtt::cli
