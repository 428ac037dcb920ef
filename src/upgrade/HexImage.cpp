#include "upgrade/HexImage.h"

#include "common/FileKind.h"

#include <algorithm>
#include <cstdio>

namespace kvtt {
namespace {

constexpr std::size_t WorkingBufferSize = 0x10000;
constexpr std::uint32_t AvrAddressLimit = 0x8800;
constexpr std::uint32_t Stm8FlashStart = 0x8800;
constexpr unsigned MaxRecordData = 64; // the record buffer holds 128 data characters

enum RecordType : std::uint32_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

// Fixed-width reads from the file: every field is a known number of characters.
// The HEX text of the largest image is a few hundred kilobytes; a file is never read past
// this, whatever it holds: what lies beyond counts as a file cut short.
constexpr std::size_t MaxHexFileBytes = 16u << 20;

class RecordReader {
public:
    explicit RecordReader(std::FILE* file) : file_(file) {}

    bool readChar(int& c)
    {
        if (read_ == MaxHexFileBytes) {
            c = EOF;
            return false;
        }
        c = std::getc(file_);
        read_ += c != EOF;
        return c != EOF;
    }

    // `digits` hexadecimal characters into `value`; false on a short read or a non-digit.
    bool readHex(unsigned digits, std::uint32_t& value)
    {
        value = 0;
        for (unsigned i = 0; i < digits; ++i) {
            int c = 0;
            if (!readChar(c))
                return false;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // One byte as two characters, added to the record's running sum.
    bool readByte(std::uint32_t& value, std::uint32_t& sum)
    {
        if (!readHex(2, value))
            return false;
        sum += value;
        return true;
    }

    // CR LF or LF alone.
    bool readLineEnd()
    {
        int c = 0;
        if (!readChar(c))
            return false;
        if (c == '\n')
            return true;
        return c == '\r' && readChar(c) && c == '\n';
    }

private:
    std::size_t read_ = 0;
    std::FILE* file_;
};

} // namespace

bool chipLayout(ChipType chip, ChipLayout& layout)
{
    switch (chip) {
    case ChipType::AVR:
        layout = {0x7800, 240, 0xFF};
        return true;
    case ChipType::STM8:
        layout = {0xF800, 496, 0x00};
        return true;
    case ChipType::STM32:
        break;
    }
    return false;
}

const char* chipName(ChipType chip)
{
    switch (chip) {
    case ChipType::AVR: return "AVR";
    case ChipType::STM8: return "STM8";
    case ChipType::STM32: return "STM32";
    }
    return "?";
}

std::uint32_t blockChecksum(const std::array<std::uint8_t, FirmwareBlockSize>& block)
{
    std::uint32_t sum = 0;
    for (std::uint8_t b : block)
        sum += b;
    return 0x10000u - (sum & 0xFFFFu);
}

HexLoadResult loadHexFile(const std::string& path, ChipType chip, FirmwareImage& image)
{
    ChipLayout layout{};
    if (!chipLayout(chip, layout))
        return HexLoadResult::WrongModel;

    // Only a regular file is read: a named pipe would hold the load until someone writes to
    // it, a device would be read as if it were a file.
    FileKind kind = FileKind::Regular;
    const ReadFile file = openRegularFile(path, kind);
    if (!file)
        return HexLoadResult::CannotOpen;

    // Indexed by image offset; the part past the chip's image only catches what a file puts
    // beyond it, so that the block count can tell.
    std::vector<std::uint8_t> buffer(WorkingBufferSize, 0);
    std::fill_n(buffer.begin(), layout.imageSize, layout.fillByte);

    RecordReader reader(file.get());
    std::uint32_t extent = 0;
    std::uint32_t base = 0; // from extended segment / linear address records
    for (;;) {
        int c = 0;
        if (!reader.readChar(c) || c != ':')
            return HexLoadResult::BadRecord;
        std::uint32_t sum = 0, count = 0, addressHigh = 0, addressLow = 0, type = 0;
        if (!reader.readByte(count, sum) || !reader.readByte(addressHigh, sum) || !reader.readByte(addressLow, sum) ||
            !reader.readByte(type, sum))
            return HexLoadResult::BadRecord;
        if (count > MaxRecordData || type > StartLinearAddress)
            return HexLoadResult::BadRecord;
        const std::uint32_t address = addressHigh << 8 | addressLow;

        std::array<std::uint8_t, MaxRecordData> data{};
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t value = 0;
            if (!reader.readByte(value, sum))
                return HexLoadResult::BadRecord;
            data[k] = static_cast<std::uint8_t>(value);
        }
        std::uint32_t checksum = 0;
        if (!reader.readByte(checksum, sum) || (sum & 0xFF) != 0)
            return HexLoadResult::BadRecord;
        if (type == EndOfFile)
            break;
        if (!reader.readLineEnd())
            return HexLoadResult::BadRecord;

        if (chip == ChipType::AVR && address >= AvrAddressLimit)
            return HexLoadResult::WrongModel;

        switch (type) {
        case Data: {
            if (count == 0)
                break; // holds nothing
            std::uint32_t offset = 0;
            if (chip == ChipType::AVR) {
                const std::uint32_t full = base + address;
                if (full >= AvrAddressLimit)
                    return HexLoadResult::WrongModel;
                offset = full;
            } else if (base == 0) {
                offset = (address - Stm8FlashStart) & 0xFFFFu;
            } else {
                // Above 64 KiB the address says where the bytes go; only the flash window
                // 0x8800..0x187FF maps into the image.
                const std::uint32_t full = base + address;
                if (full < Stm8FlashStart || full - Stm8FlashStart >= WorkingBufferSize)
                    return HexLoadResult::WrongModel;
                offset = full - Stm8FlashStart;
            }
            for (std::uint32_t k = 0; k < count && offset + k < WorkingBufferSize; ++k)
                buffer[offset + k] = data[k];
            extent = std::max(extent, offset + count);
            break;
        }
        case ExtendedSegmentAddress:
        case ExtendedLinearAddress: {
            if (count != 2)
                return HexLoadResult::BadRecord;
            const std::uint32_t value = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
            base = type == ExtendedLinearAddress ? value << 16 : value << 4;
            break;
        }
        default: // start addresses: nothing for the image
            break;
        }
    }

    FirmwareImage loaded;
    loaded.blocks.resize(layout.maxBlocks);
    loaded.checksums.resize(layout.maxBlocks);
    for (unsigned i = 0; i < layout.maxBlocks; ++i) {
        std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(i * FirmwareBlockSize), FirmwareBlockSize,
                    loaded.blocks[i].begin());
        loaded.checksums[i] = blockChecksum(loaded.blocks[i]);
    }
    loaded.blockCount = (extent >> 7) + ((extent & 0x7F) ? 1 : 0);
    image = std::move(loaded);
    return HexLoadResult::Loaded;
}

} // namespace kvtt
