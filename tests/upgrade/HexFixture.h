#pragma once
#include "support/ScratchDir.h"
#include "support/SimProcess.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace kvtt::test {

using HexBytes = std::vector<std::uint8_t>;

// A scratch folder removed with the fixture.
using TempDir = ScratchDir;

// The 64-bit engine, as in the programs (see AtomicFileWin32.cpp): the 32-bit one is the static
// Qt library's own on Windows.
inline HexBytes randomBytes(std::size_t n, std::uint32_t seed)
{
    std::mt19937_64 gen(seed);
    HexBytes bytes(n);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen() & 0xFF);
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& text)
{
    writeWholeFile(path, text);
}

inline std::string readFile(const std::string& path)
{
    return readWholeFile(path);
}

inline std::string withoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// What `objcopy -O ihex` writes for `data` placed at `address` (CR LF line ends as it
// writes them, or LF alone). Empty when objcopy failed.
inline std::string objcopyHex(const TempDir& dir, const HexBytes& data, std::uint32_t address, bool lfOnly)
{
    const std::string bin = dir.file("image.bin");
    const std::string hex = dir.file("image-objcopy.hex");
    writeFile(bin, std::string(data.begin(), data.end()));
    char addr[32];
    std::snprintf(addr, sizeof addr, "0x%X", address);
    const auto run = runProgram({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", addr, bin, hex});
    if (run.exitCode != 0)
        return {};
    std::string text = readFile(hex);
    if (text.find("\r\n") == std::string::npos) // make sure both forms are what they claim
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
            text.insert(at, "\r");
    return lfOnly ? withoutCarriageReturns(text) : text;
}

// One record with a correct checksum, ending in `lineEnd`.
inline std::string hexRecord(std::uint8_t type, std::uint16_t address, const HexBytes& data,
                             const std::string& lineEnd = "\r\n")
{
    std::string text = ":";
    unsigned sum = 0;
    const auto put = [&](unsigned byte) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", byte & 0xFF);
        text += two;
        sum += byte;
    };
    put(static_cast<unsigned>(data.size()));
    put(address >> 8);
    put(address & 0xFF);
    put(type);
    for (auto b : data)
        put(b);
    put((0x100 - (sum & 0xFF)) & 0xFF);
    return text + lineEnd;
}

inline std::string hexData(std::uint16_t address, const HexBytes& data) { return hexRecord(0x00, address, data); }
inline std::string hexEnd() { return ":00000001FF\r\n"; }

// `data` at `address` as 16-byte data records and the end record, CR LF line ends: the form
// objcopy gives, written here where objcopy cannot be started (a test program on Windows).
// Images within the first 64 kB only (no extended address records); empty beyond.
inline std::string hexImage(const HexBytes& data, std::uint16_t address)
{
    if (address + data.size() > 0x10000)
        return {};
    std::string text;
    for (std::size_t at = 0; at < data.size(); at += 16) {
        const auto end = data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 16, data.size()));
        text += hexData(static_cast<std::uint16_t>(address + at), HexBytes(data.begin() + static_cast<std::ptrdiff_t>(at), end));
    }
    return text + hexEnd();
}

} // namespace kvtt::test
