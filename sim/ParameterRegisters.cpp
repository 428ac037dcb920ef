/*
 * Holds the board's 48 setup words, three length-prefixed texts and eleven counters, starts them
 * at factory values, and installs them on a Board as setup-only register handlers. When
 * useStateFile has been given a path, the words and texts are loaded from that text file before
 * install is called, and every accepted register write rewrites the whole file through save. The
 * file is a header line followed by one "word" or "text" line per register, and it round-trips
 * through save and useStateFile. The handlers capture this, so the object must outlive the Board's
 * use of them.
 */
#include "ParameterRegisters.h"

#include "common/AtomicFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kvtt::sim {
namespace {

constexpr std::uint8_t FirstWord = 0x10;
constexpr std::uint8_t FirstText = 0xA0;
constexpr std::uint8_t Counters = 0xAA;
// Longest text in bytes, applied both to register writes and to texts loaded from the state file.
constexpr std::size_t MaxText = 31;
constexpr const char* StateHeader = "kvtt-sim parameters 1";

// A fresh board: the factory values of every setup word.
constexpr std::array<std::uint16_t, 48> FactoryWords{
    1000, 800,  4150, 3000, 1,     12402, 0,    0,    // capacities, voltages, rate, 18 Mar 2024, serial, cycles
    3381, 3281, 2721, 2781, 3431,  3331,  2631, 2731, // temperatures: 65/55, -1/5, 70/60, -10/0 C
    5800, 5500, 4300, 4500,                           // pack OV/release, UV/release (10 mV)
    4250, 4150, 2500, 2800,                           // cell OV/release, UV/release
    500,  64536, 3600, 50,                            // 5 A charge, 10 A discharge, balance
    25,   2,    0,    15,   30,    10,                // 2.5 mR, LOAD_DET, no NTC, 15 cells, FET, LED time
    3900, 3800, 3600, 3300, 4300,  2500,              // capacity voltages, hardware OV/UV
    0x1D68, 0xB005, 0x0505, 0x0504, 0x0505, 0x0505, 0x050F, 0x0520}; // hardware bytes and delays

// Lower-case hex with two digits per byte, so {0xA0, 0x05} gives "a005". An empty text becomes
// "-", because an empty field would make the loader's `>> value` fail and the line would be
// skipped.
std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out.empty() ? "-" : out;
}

// Inverse of hex: "-" gives an empty text; anything else must have an even number of digits and
// encode at most MaxText bytes. On false, `out` may hold a partial result, which the caller
// discards along with the whole load.
bool unhex(const std::string& text, Bytes& out)
{
    out.clear();
    if (text == "-")
        return true;
    if (text.size() % 2 || text.size() / 2 > MaxText)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &v) != 1)
            return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

Bytes asBytes(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

} // namespace

ParameterRegisters::ParameterRegisters()
    : words(FactoryWords),
      texts{asBytes("ABCDEF"), asBytes("KVT-BMS-13S"), asBytes("KVT2403180001")},
      counters{3, 5, 2, 1, 4, 0, 1, 0, 2, 0, 1}
{
}

// A missing file is not an error: the path is still kept, so the first write creates the file.
// Values go into copies first and are taken over only once the whole file has parsed, so one bad
// value leaves the current words and texts untouched. Lines with an unknown kind, too few fields
// or a register outside the ranges are ignored.
bool ParameterRegisters::useStateFile(const std::string& path, std::string& error)
{
    statePath_ = path;
    std::ifstream in(path);
    if (!in)
        return ::access(path.c_str(), F_OK) != 0 || (error = "cannot read " + path, false);
    std::string line;
    if (!std::getline(in, line) || line != StateHeader) {
        error = path + " is not a kvtt-sim state file";
        return false;
    }
    auto loadedWords = words;
    auto loadedTexts = texts;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind, value;
        unsigned reg = 0;
        if (!(fields >> kind >> std::hex >> reg >> value))
            continue;
        if (kind == "word" && reg >= FirstWord && reg < FirstWord + 48u) {
            char* end = nullptr;
            // Base 0 accepts the decimal that save writes as well as 0x hex. Trailing characters
            // or a value above 0xFFFF reject the whole file.
            const unsigned long v = std::strtoul(value.c_str(), &end, 0);
            if (*end != '\0' || v > 0xFFFF) {
                error = path + ": bad word for register " + std::to_string(reg);
                return false;
            }
            loadedWords[reg - FirstWord] = static_cast<std::uint16_t>(v);
        } else if (kind == "text" && reg >= FirstText && reg < FirstText + 3u) {
            if (!unhex(value, loadedTexts[reg - FirstText])) {
                error = path + ": bad text for register " + std::to_string(reg);
                return false;
            }
        }
    }
    words = loadedWords;
    texts = loadedTexts;
    return true;
}

bool ParameterRegisters::save() const
{
    if (statePath_.empty())
        return true;
    std::ostringstream out;
    out << StateHeader << "\n";
    for (std::size_t i = 0; i < words.size(); ++i)
        out << "word 0x" << std::hex << FirstWord + i << " " << std::dec << words[i] << "\n";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out << "text 0x" << std::hex << FirstText + i << " " << hex(texts[i]) << "\n";
    return writeFileAtomically(statePath_, out.str());
}

void ParameterRegisters::install(Board& board)
{
    const RegisterOptions setupOnly{.setupOnly = true};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto reg = static_cast<std::uint8_t>(FirstWord + i);
        // The lambda captures the index rather than the value, so a read always returns the latest
        // write.
        board.onReadWord(reg, [this, i] { return std::optional<std::uint16_t>(words[i]); }, setupOnly);
        board.onWriteWord(reg, [this, i](std::uint16_t v) {
            words[i] = v;
            save();
            return true;
        }, setupOnly);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto reg = static_cast<std::uint8_t>(FirstText + i);
        board.onRead(reg, [this, i] {
            // The reply is the count byte followed by the text, so "ABCDEF" reads back as 6 and
            // then six bytes.
            Bytes data{static_cast<std::uint8_t>(texts[i].size())};
            data.insert(data.end(), texts[i].begin(), texts[i].end());
            return std::optional<Bytes>(data);
        }, setupOnly);
        // The block is a length byte and that many bytes; the board keeps at most 31.
        board.onWrite(reg, [this, i](std::span<const std::uint8_t> data) {
            // {3, a, b, c} is accepted. {3, a, b}, an empty block or a count above 31 is refused,
            // and the text keeps its old value.
            if (data.empty() || data[0] != data.size() - 1 || data[0] > MaxText)
                return false;
            texts[i].assign(data.begin() + 1, data.end());
            save();
            return true;
        }, setupOnly);
    }
    // The eleven 16-bit counters go out high byte first, 22 bytes in all; no write handler is
    // installed for this register.
    board.onRead(Counters, [this] {
        Bytes data;
        for (auto c : counters) {
            data.push_back(static_cast<std::uint8_t>(c >> 8));
            data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        return std::optional<Bytes>(data);
    }, setupOnly);
}

} // namespace kvtt::sim
