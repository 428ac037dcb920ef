// kvtt writes UTF-8 (the texts of its three languages, the board's texts after conversion).
// A Windows console shows it as such only in the UTF-8 code page: the program switches its
// console to it for its run and gives the console its own code page back at the end.
#include <windows.h>

namespace {

class Utf8Console {
public:
    Utf8Console() : previous_(GetConsoleOutputCP())
    {
        if (previous_ != 0)
            SetConsoleOutputCP(CP_UTF8);
    }
    ~Utf8Console()
    {
        if (previous_ != 0)
            SetConsoleOutputCP(previous_);
    }
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    UINT previous_; // 0 without a console
};

const Utf8Console utf8Console;

} // namespace
