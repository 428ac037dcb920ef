#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtt {

// The chip combo's items, in order.
enum class ChipType : std::uint8_t { AVR = 0, STM8 = 1, STM32 = 2 };

inline constexpr std::size_t FirmwareBlockSize = 128;

// What a chip's application area looks like to the loader and the download.
struct ChipLayout {
    std::size_t imageSize;  // bytes of application area (maxBlocks x 128)
    unsigned maxBlocks;
    std::uint8_t fillByte;  // what bytes no record touches hold
};

// The layout of AVR and STM8; false for a chip the tool cannot flash.
bool chipLayout(ChipType chip, ChipLayout& layout);

// Item text of the chip combo ("AVR", "STM8", "STM32").
const char* chipName(ChipType chip);

// The application area cut into 128-byte blocks, with one checksum per block and the number
// of blocks the firmware uses.
struct FirmwareImage {
    std::vector<std::array<std::uint8_t, FirmwareBlockSize>> blocks; // the chip's maximum count
    std::vector<std::uint32_t> checksums; // 0x10000 - (block byte sum mod 0x10000); low 16 bits travel
    unsigned blockCount = 0;              // blocks 0..blockCount-1 are sent
};

// 0x10000 minus the 16-bit sum of the block's bytes (a zero block gives 0x10000).
std::uint32_t blockChecksum(const std::array<std::uint8_t, FirmwareBlockSize>& block);

enum class HexLoadResult : std::uint8_t {
    Loaded = 0,
    CannotOpen = 1,
    BadRecord = 2,     // not a record, a bad digit or checksum, a stray line end, a truncated file
    WrongModel = 4,    // AVR and an address at 0x8800 or above
};

// Reads an Intel-HEX file into `image` for `chip` (AVR or STM8; STM32 gives WrongModel without
// reading). `image` changes only when the result is Loaded. Records are read with fixed
// widths; each must carry hexadecimal digits only, at most 64 data bytes and a correct
// checksum, and end in CR LF or LF. AVR: image offset = address; any record address of
// 0x8800 or more, or data placed there by an extended address, is WrongModel. STM8: image
// offset = (address - 0x8800) modulo 0x10000 for 16-bit addresses; once an extended address
// record sets a base, the full address must lie in 0x8800..0x187FF (else WrongModel). Start
// address records carry nothing; a data record without bytes is skipped. The block count
// covers the furthest byte any data record placed; an end record before any data gives 0.
HexLoadResult loadHexFile(const std::string& path, ChipType chip, FirmwareImage& image);

} // namespace kvtt
