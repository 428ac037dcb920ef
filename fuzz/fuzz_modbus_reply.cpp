// The register test panel's Modbus reply reader.
//
// Input: [address][function: 3 or 6][register 2 bytes][value 2 bytes][shape][the bytes that
// come back...], the shape as for the board's frames (piece size, gap).
//
// Properties: what the reader keeps is what came, in order; "success" only for a read reply
// whose CRC is right and whose length is its byte count, or for a write's exact echo; an
// exception reply is five bytes with a right CRC and gives its code; every outcome but
// success has a message, and what the panel shows follows from the bytes kept.
#include "FuzzSupport.h"

#include "factory/ModbusFrame.h"

#include <algorithm>

using namespace kvtt;
using namespace kvtt::fuzz;

namespace {

bool crcAt(const Bytes& r, std::size_t n) // CRC of the first n bytes in bytes n (low), n + 1 (high)
{
    if (r.size() < n + 2)
        return false;
    const std::uint16_t crc = modbusCrc16(std::span(r).first(n));
    return r[n] == (crc & 0xFF) && r[n + 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 7)
        return 0;
    const std::uint8_t code = (data[1] & 1) ? ModbusWriteSingle : ModbusReadHolding;
    const ModbusRequest request = buildModbusRequest(data[0], code, static_cast<std::uint16_t>(data[2] << 8 | data[3]),
                                                     static_cast<std::uint16_t>(data[4] << 8 | data[5]));
    const std::size_t pieceSize = data[6] & 7;
    const std::uint32_t gapMs = (data[6] >> 3) * 15u;
    const Bytes stream(data + 7, data + size);

    test::FakeClock clock;
    FuzzLine line(clock);
    line.onWrite = [&](const Bytes&) { line.arrive(stream, 0, pieceSize, gapMs); };
    line.open(1, 9600, OneStopBit);
    const ModbusReply reply = exchangeModbus(line, request, clock);

    FUZZ_CHECK(line.written.size() == 1 && std::equal(request.begin(), request.end(), line.written[0].begin()) &&
               line.written[0].size() == request.size());
    const Bytes& r = reply.received;
    FUZZ_CHECK(r.size() <= stream.size() && std::equal(r.begin(), r.end(), stream.begin()));
    switch (reply.result) {
    case ModbusResult::Ok:
        FUZZ_CHECK(!reply.exception);
        if (code == ModbusWriteSingle) {
            FUZZ_CHECK(r.size() == request.size() && std::equal(r.begin(), r.end(), request.begin()));
        } else {
            const std::size_t n = std::min<std::size_t>(r.at(2), ModbusMaxByteCount);
            FUZZ_CHECK(r.size() == n + 5 && crcAt(r, n + 3));
        }
        break;
    case ModbusResult::ErrorCode:
        FUZZ_CHECK(reply.exception && r.size() == 5 && (r[1] & 0x80) && crcAt(r, 3) && reply.exceptionCode == r[2]);
        break;
    case ModbusResult::NoHeader:
        FUZZ_CHECK(r.size() < 4);
        break;
    case ModbusResult::WriteFailed:
        FUZZ_CHECK(false); // the line takes every write
        break;
    default:
        FUZZ_CHECK(r.size() >= 4);
        break;
    }
    std::string text, message;
    FUZZ_CHECK(modbusReceivedText(reply, text) == (r.size() >= 4));
    for (Language language : {Language::SimplifiedChinese, Language::TraditionalChinese, Language::English}) {
        const bool hasMessage = modbusResultMessage(reply, language, message);
        FUZZ_CHECK(hasMessage == (reply.result != ModbusResult::Ok));
        FUZZ_CHECK(!hasMessage || !message.empty());
    }
    return 0;
}
