#pragma once
#include <string>

namespace kvtt::sim {

// What the simulated board is doing, for whoever watches it from outside (the tests): one
// "key=value" line each, the file replaced whole on every change.
struct BoardStatus {
    bool setupMode = false;
    bool bootLoader = false;
    unsigned blocksWritten = 0;
    bool operator==(const BoardStatus&) const = default;
};

std::string formatBoardStatus(const BoardStatus& status);
// False for a text that is not a whole status (every key once, nothing else).
bool parseBoardStatus(const std::string& text, BoardStatus& status);

class BoardStatusReport {
public:
    explicit BoardStatusReport(std::string path) : path_(std::move(path)) {}
    // Writes the file when the status differs from the one last written; false when it cannot.
    bool update(const BoardStatus& status);

private:
    std::string path_;
    bool written_ = false;
    BoardStatus last_;
};

} // namespace kvtt::sim
