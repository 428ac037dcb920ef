// Intel-HEX loading, for both chips the tool flashes.
//
// Input: the file's bytes.
//
// Properties: a refused file leaves the image as it was; a loaded image has the chip's number
// of blocks, each with its checksum; and an image that fits the chip, written out again as
// HEX records (data records only, at the chip's addresses), loads back to the same image
// with the same block count.
#include "FuzzSupport.h"

#include "upgrade/HexImage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace kvtt;

namespace {

// The file the loader reads: an in-memory file, reached by its /proc path.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("fuzz.hex", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
    const std::string& write(const void* data, std::size_t size)
    {
        if (::ftruncate(fd_, 0) != 0 || (size && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)))
            std::abort();
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

void record(std::string& out, std::uint16_t address, std::uint8_t type, const std::uint8_t* bytes, std::size_t n)
{
    char field[16];
    std::uint32_t sum = static_cast<std::uint32_t>(n) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(n), address, type);
    out += field;
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(field, sizeof field, "%02X", bytes[i]);
        out += field;
        sum += bytes[i];
    }
    std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += field;
}

// The used blocks as data records at the addresses the chip maps to their offsets.
std::string writeHex(const FirmwareImage& image, ChipType chip)
{
    std::string out;
    const std::size_t end = image.blockCount * FirmwareBlockSize;
    for (std::size_t offset = 0; offset < end; offset += 32) {
        const auto& block = image.blocks[offset / FirmwareBlockSize];
        const std::uint8_t* bytes = block.data() + offset % FirmwareBlockSize;
        const auto address =
            static_cast<std::uint16_t>(chip == ChipType::STM8 ? (offset + 0x8800) & 0xFFFF : offset);
        record(out, address, 0x00, bytes, 32);
    }
    record(out, 0, 0x01, nullptr, 0);
    return out;
}

FirmwareImage sentinelImage()
{
    FirmwareImage image;
    image.blocks.resize(1);
    image.blocks[0].fill(0x5A);
    image.checksums.assign(1, 7);
    image.blockCount = 99;
    return image;
}

bool sameImage(const FirmwareImage& a, const FirmwareImage& b)
{
    return a.blocks == b.blocks && a.checksums == b.checksums && a.blockCount == b.blockCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    for (ChipType chip : {ChipType::AVR, ChipType::STM8}) {
        FirmwareImage image = sentinelImage();
        const HexLoadResult result = loadHexFile(file.write(data, size), chip, image);
        if (result != HexLoadResult::Loaded) {
            FUZZ_CHECK(result == HexLoadResult::BadRecord || result == HexLoadResult::WrongModel);
            FUZZ_CHECK(sameImage(image, sentinelImage()));
            continue;
        }
        ChipLayout layout{};
        chipLayout(chip, layout);
        FUZZ_CHECK(image.blocks.size() == layout.maxBlocks && image.checksums.size() == layout.maxBlocks);
        for (std::size_t i = 0; i < image.blocks.size(); ++i)
            FUZZ_CHECK(image.checksums[i] == blockChecksum(image.blocks[i]));
        // 64 KiB of addresses and a record of at most 64 bytes past them.
        FUZZ_CHECK(image.blockCount <= (0x10000 + 64) / FirmwareBlockSize + 1);
        if (image.blockCount > layout.maxBlocks)
            continue; // refused by the download's check; nothing to write back
        const std::string again = writeHex(image, chip);
        FirmwareImage reloaded;
        FUZZ_CHECK(loadHexFile(file.write(again.data(), again.size()), chip, reloaded) == HexLoadResult::Loaded);
        FUZZ_CHECK(sameImage(reloaded, image));
    }
    return 0;
}
