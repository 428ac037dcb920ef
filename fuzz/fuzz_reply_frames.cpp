// The board's reply frames as the four primitives collect them: word, register block, and the
// text and counter blocks the parameter read stores from a register block.
//
// Input: [operation][register][shape][the bytes that come back...]. The shape cuts the bytes
// into pieces (low 3 bits: piece size, 0 = all at once) with a gap between them (the rest,
// in steps of 60 ms), so replies arrive whole, in pieces, slowly or too late.
//
// Properties: a primitive succeeds only on a frame in what came that answers the request
// (start byte, the register asked for, an allowed length, a right checksum, no refusal), and
// then delivers exactly its data; when every byte arrives at once, the first answer in the
// stream decides, whatever bytes come before it; a failure leaves the outputs untouched; a
// stored text is a prefix of what came, at most 31 bytes; the counters are the reply's 16-bit
// values.
#include "FuzzSupport.h"

#include "params/ParameterSet.h"
#include "protocol/BmsProtocol.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace kvtt;
using namespace kvtt::fuzz;

namespace {

enum Operation { ReadWord, WriteWord, ReadRegister, WriteRegister };

struct Expected {
    std::uint32_t value = 0; // readWord
    RegisterBlock block{};   // readRegister
};

std::uint16_t sumChecksum(const Bytes& s, std::size_t from, std::size_t to) // over [from, to)
{
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += s[i];
    return static_cast<std::uint16_t>(0x10000u - (sum & 0xFFFF));
}

struct Frame {
    std::size_t at = 0;
    bool refused = false;
    Expected data;
};

// The complete frames in the stream that answer the request, in the order of their start:
// start byte 0xDD, the register asked for, a length the operation allows (a refusal may
// also carry none), a right checksum.
std::vector<Frame> answers(Operation op, std::uint8_t reg, const Bytes& s)
{
    std::vector<Frame> found;
    for (std::size_t k = 0; k + 4 <= s.size(); ++k) {
        if (s[k] != FrameStart || s[k + 1] != reg)
            continue;
        const std::size_t n = s[k + 3];
        const bool refused = (s[k + 2] & 0x80) != 0;
        const std::size_t wanted = op == ReadWord ? 2 : 0;
        const bool allowed = op == ReadRegister ? n <= MaxReplyData : (n == wanted || (refused && n == 0));
        if (!allowed || s.size() - k < n + 7)
            continue;
        const std::uint16_t ck = sumChecksum(s, k + 2, k + 4 + n);
        if (s[k + 4 + n] != (ck >> 8) || s[k + 5 + n] != (ck & 0xFF))
            continue;
        Frame f;
        f.at = k;
        f.refused = refused;
        if (op == ReadWord && !refused)
            f.data.value = static_cast<std::uint32_t>(s[k + 4]) << 8 | s[k + 5];
        if (op == ReadRegister) {
            f.data.block[0] = static_cast<std::uint8_t>(n);
            std::copy_n(s.begin() + static_cast<std::ptrdiff_t>(k + 4), n, f.data.block.begin() + 1);
        }
        found.push_back(f);
    }
    return found;
}

bool wellFormedRequest(const Bytes& w)
{
    if (w.size() < 7 || w[0] != FrameStart || w.back() != FrameEnd || w[3] != w.size() - 7)
        return false;
    const std::uint16_t ck = sumChecksum(w, 2, w.size() - 3);
    return w[w.size() - 3] == (ck >> 8) && w[w.size() - 2] == (ck & 0xFF);
}

void checkStoredBlocks(const RegisterBlock& block)
{
    const std::size_t n = block[0];
    ParameterSet set;
    for (TextField t : AllTextFields) {
        storeTextBlock(set, t, block);
        const std::string text = parameterText(set, t);
        FUZZ_CHECK(text.size() <= MaxParameterTextBytes);
        const std::size_t offered = n == 0 ? 0 : std::min<std::size_t>(block[1], n - 1);
        FUZZ_CHECK(text.size() <= offered);
        FUZZ_CHECK(std::equal(text.begin(), text.end(), block.begin() + 2,
                              [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
        // Cut only to keep a two-byte character whole: at most one byte short of 31.
        FUZZ_CHECK(text.size() + 1 >= std::min<std::size_t>(offered, MaxParameterTextBytes));
        const auto wire = textBlock(set, t);
        FUZZ_CHECK(!wire.empty() && wire[0] == text.size() && wire.size() == text.size() + 1);
    }
    storeCounterBlock(set, block);
    for (std::size_t i = 0; i < ProtectionCountCount; ++i) {
        const std::uint32_t expected =
            2 * i + 1 < n ? static_cast<std::uint32_t>(block[1 + 2 * i]) << 8 | block[2 + 2 * i] : 0;
        FUZZ_CHECK(set.ProtectionCounts[i] == expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const auto op = static_cast<Operation>(data[0] % 4);
    const std::uint8_t reg = data[1];
    const std::size_t pieceSize = data[2] & 7;
    const std::uint32_t gapMs = (data[2] >> 3) * 60u;
    const Bytes stream(data + 3, data + size);

    test::FakeClock clock;
    FuzzLine line(clock);
    line.onWrite = [&](const Bytes&) { line.arrive(stream, 0, pieceSize, gapMs); };
    line.open(1, 9600, OneStopBit);

    constexpr std::uint32_t Untouched = 0xDEADBEEF;
    std::uint32_t value = Untouched;
    RegisterBlock block;
    block.fill(0xA5);
    const RegisterBlock untouchedBlock = block;
    bool ok = false;
    switch (op) {
    case ReadWord: ok = readWord(line, reg, value, clock); break;
    case WriteWord: ok = writeWord(line, reg, static_cast<std::uint16_t>(reg * 257u), clock); break;
    case ReadRegister: ok = readRegister(line, reg, block, clock); break;
    case WriteRegister: {
        Bytes source(1 + reg % 40, reg);
        source[0] = static_cast<std::uint8_t>(reg % 40);
        ok = writeRegister(line, reg, source, clock);
        break;
    }
    }

    FUZZ_CHECK(line.written.size() == 1 && wellFormedRequest(line.written[0]));
    const std::vector<Frame> frames = answers(op, reg, stream);
    const auto delivers = [&](const Frame& f) {
        if (f.refused)
            return false;
        if (op == ReadWord)
            return value == f.data.value;
        if (op == ReadRegister)
            return std::equal(block.begin(), block.begin() + 1 + static_cast<std::ptrdiff_t>(block[0]), f.data.block.begin());
        return true;
    };
    if (ok) {
        // Success only on an answer that came, and exactly its data.
        FUZZ_CHECK(std::any_of(frames.begin(), frames.end(), delivers));
        if (op == ReadRegister)
            checkStoredBlocks(block);
    } else {
        FUZZ_CHECK(value == Untouched);
        FUZZ_CHECK(block == untouchedBlock);
    }
    // Everything at once: the first answer in the stream decides, whatever came before it.
    if (gapMs == 0 && !frames.empty())
        FUZZ_CHECK(ok == !frames.front().refused && (!ok || delivers(frames.front())));
    return 0;
}
