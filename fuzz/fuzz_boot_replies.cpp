// The firmware download against a boot loader whose replies the input shapes: each answer of
// the simulated board (the entry word's, every status query's) comes at once, late, in
// pieces, cut short or not at all, and the board may refuse blocks.
//
// Input (read front to back, ints from the back as FuzzedDataProvider does): the chip, the
// boot baud rate, the number of blocks, the image's seed, refused blocks, then one shape per
// answer. An input that runs out lets every further answer through at once.
//
// Property: "success" only when every block of the image is in the board's flash, byte for
// byte; the port is closed at the end whatever happened. Answers are at most 1.5 s late
// (answers later than that are taken as lost by design: nothing in a reply says which query
// it answers).
#include "FuzzSupport.h"

#include "BootLoader.h"
#include "upgrade/FirmwareDownload.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <random>

using namespace kvtt;
using namespace kvtt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const ChipType chip = in.ConsumeBool() ? ChipType::STM8 : ChipType::AVR;
    const int bootBaudIndex = in.ConsumeIntegralInRange(0, 3);
    const unsigned blockCount = in.ConsumeIntegralInRange(0u, 4u);
    const auto seed = in.ConsumeIntegral<std::uint32_t>();

    sim::BootLoaderOptions options;
    options.chip = chip;
    const int refusals = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < refusals; ++i)
        ++options.refuseBlock[in.ConsumeIntegralInRange(0u, 4u)];

    ChipLayout layout{};
    chipLayout(chip, layout);
    FirmwareImage image;
    image.blocks.resize(layout.maxBlocks);
    image.checksums.resize(layout.maxBlocks);
    std::minstd_rand random(seed);
    for (unsigned i = 0; i < layout.maxBlocks; ++i) {
        if (i < blockCount)
            for (auto& b : image.blocks[i])
                b = static_cast<std::uint8_t>(random() & 0xFF);
        else
            image.blocks[i].fill(layout.fillByte);
        image.checksums[i] = blockChecksum(image.blocks[i]);
    }
    image.blockCount = blockCount;

    sim::Board board;
    sim::BootLoader boot(options);
    boot.install(board);
    Bytes boardInput;

    test::FakeClock clock;
    FuzzLine line(clock);
    line.onWrite = [&](const Bytes& written) {
        boardInput.insert(boardInput.end(), written.begin(), written.end());
        Bytes answer;
        board.consume(boardInput, answer);
        if (answer.empty())
            return;
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: // at once
            line.arrive(answer, 0);
            break;
        case 1: // late
            line.arrive(answer, in.ConsumeIntegralInRange(0u, 1500u));
            break;
        case 2: // lost
            break;
        case 3: { // cut short, perhaps late
            const std::size_t keep = in.ConsumeIntegralInRange<std::size_t>(1, answer.size() - 1);
            line.arrive(std::span(answer).first(keep), in.ConsumeIntegralInRange(0u, 1500u));
            break;
        }
        default: { // in pieces
            const auto piece = in.ConsumeIntegralInRange<std::size_t>(1, 3);
            const auto gap = in.ConsumeIntegralInRange(0u, 40u);
            line.arrive(answer, in.ConsumeIntegralInRange(0u, 1200u), piece, gap);
            break;
        }
        }
    };

    const CommSettings settings{.portIndex = 0, .baudRate = 9600, .stopBitIndex = 0};
    std::vector<int> positions;
    const DownloadResult result = downloadFirmware(
        line, settings, image, bootBaudIndex, chip, [&](int p) { positions.push_back(p); }, clock, seed);

    FUZZ_CHECK(!line.isOpen());
    FUZZ_CHECK(std::is_sorted(positions.begin(), positions.end()));
    if (result == DownloadResult::Success) {
        FUZZ_CHECK(!positions.empty() && positions.back() == 100);
        for (unsigned j = 0; j < blockCount; ++j)
            FUZZ_CHECK(std::equal(image.blocks[j].begin(), image.blocks[j].end(),
                                  boot.flash().begin() + static_cast<std::ptrdiff_t>(j * FirmwareBlockSize)));
    } else {
        FUZZ_CHECK(result == DownloadResult::Failed);
    }
    return 0;
}
