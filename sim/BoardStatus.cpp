/*
 * Converts the simulated board's status to and from text with one key=value line per field, and
 * writes the text to a file only when the status changes. parseBoardStatus accepts exactly what
 * formatBoardStatus writes. BoardStatusReport keeps the last status it wrote and replaces the
 * whole file atomically on each change.
 */
#include "BoardStatus.h"

#include "common/AtomicFile.h"

#include <sstream>

namespace kvtt::sim {

std::string formatBoardStatus(const BoardStatus& status)
{
    std::ostringstream out;
    out << "setupMode=" << int(status.setupMode) << "\n"
        << "bootLoader=" << int(status.bootLoader) << "\n"
        << "blocksWritten=" << status.blocksWritten << "\n";
    return out.str();
}

bool parseBoardStatus(const std::string& text, BoardStatus& status)
{
    std::istringstream in(text);
    std::string line;
    // Bits 1, 2 and 4 mark setupMode, bootLoader and blocksWritten as seen. A repeated key fails,
    // and the text is accepted only when seen reaches 7.
    int seen = 0;
    BoardStatus read;
    // getline yields no extra empty line after a final newline, so formatted text parses back. An
    // empty line inside the text has no '=' and fails.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long v = std::stoul(value);
        if (key == "setupMode" && v <= 1 && !(seen & 1)) {
            read.setupMode = v == 1;
            seen |= 1;
        } else if (key == "bootLoader" && v <= 1 && !(seen & 2)) {
            read.bootLoader = v == 1;
            seen |= 2;
        } else if (key == "blocksWritten" && !(seen & 4)) {
            read.blocksWritten = static_cast<unsigned>(v);
            seen |= 4;
        } else {
            return false;
        }
    }
    if (seen != 7)
        return false;
    // status is assigned only when the whole text is valid, so a failed parse leaves the caller's
    // value unchanged.
    status = read;
    return true;
}

bool BoardStatusReport::update(const BoardStatus& status)
{
    // The first call always writes because written_ starts false. Later calls with an equal status
    // do not touch the file.
    if (written_ && status == last_)
        return true;
    if (!writeFileAtomically(path_, formatBoardStatus(status)))
        return false;
    // last_ is updated only after a successful write, so a failed write is tried again on the next
    // call even with the same status.
    written_ = true;
    last_ = status;
    return true;
}

} // namespace kvtt::sim
