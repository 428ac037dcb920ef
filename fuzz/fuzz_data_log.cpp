// The data-log reader of the trend views.
//
// Input: first byte even: a log file's bytes. Odd: the rest makes up a pack reading (the
// three status blocks, [length][bytes...] each) that the data log's own writer records, in a
// log of that header and two rows.
//
// Properties: a file that is refused leaves the caller's readings as they were and names a
// line; a file that is read gives as many readings as it reports, in time order; a log the
// tool wrote reads back to the values of the reading it recorded (to the decimals written).
#include "FuzzSupport.h"

#include "monitor/DataLog.h"
#include "monitor/PackStatus.h"
#include "trend/DataLogReader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

using namespace kvtt;

namespace {

class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("log.xls", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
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

RegisterBlock takeBlock(const std::uint8_t*& data, std::size_t& size)
{
    RegisterBlock block{};
    if (size == 0)
        return block;
    const std::size_t n = std::min<std::size_t>(data[0], MaxReplyData);
    ++data;
    --size;
    block[0] = static_cast<std::uint8_t>(n);
    const std::size_t have = std::min(n, size);
    std::copy_n(data, have, block.begin() + 1);
    data += have;
    size -= have;
    return block;
}

bool sameReadings(const TrendData& a, const TrendData& b)
{
    if (a.times() != b.times())
        return false;
    for (int c = 0; c < TrendChannel::Count; ++c)
        for (std::size_t i = 0; i < a.size(); ++i) {
            const float x = a.value(c, i), y = b.value(c, i);
            if (!(x == y || (std::isnan(x) && std::isnan(y))))
                return false;
        }
    return true;
}

TrendData oneReading()
{
    TrendData d;
    TrendRow row = emptyTrendRow();
    row[TrendChannel::PackVoltage] = 52.1f;
    d.append(1'700'000'000.0, row);
    return d;
}

void readAnyFile(const std::uint8_t* data, std::size_t size)
{
    // Through the whole reader (follow-on files, ordering) with the caller's readings at stake.
    static MemoryFile file;
    TrendData readings = oneReading();
    LogReadReport report;
    if (!readDataLog(file.write(data, size), readings, report)) {
        FUZZ_CHECK(sameReadings(readings, oneReading()));
        FUZZ_CHECK(report.result != LogReadResult::Ok);
        if (report.result == LogReadResult::BadLine)
            FUZZ_CHECK(report.line >= 1 && report.problem != LogLineProblem::None);
        return;
    }
    FUZZ_CHECK(readings.size() == report.rows && report.rows > 0);
    FUZZ_CHECK(readings.sortedByTime());
}

void readOwnLog(const std::uint8_t* data, std::size_t size)
{
    PackStatus status;
    decodeBasicInfo(takeBlock(data, size), status);
    decodeCellVoltages(takeBlock(data, size), status);
    decodeHardwareVersion(takeBlock(data, size), status);
    std::tm first{.tm_sec = 7, .tm_min = 30, .tm_hour = 10, .tm_mday = 14, .tm_mon = 3, .tm_year = 122};
    std::tm second = first;
    second.tm_sec += 1;
    const std::string text =
        DataLog::headerLine(status) + DataLog::dataLine(status, first) + DataLog::dataLine(status, second);
    TrendData readings;
    LogReadReport report;
    FUZZ_CHECK(readDataLogText(text, "log.xls", readings, report));
    FUZZ_CHECK(readings.size() == 2 && readings.time(1) - readings.time(0) == 1.0);
    const TrendRow expected = trendRowFrom(status);
    for (int c = 0; c < TrendChannel::Count; ++c) {
        const float got = readings.value(c, 0), want = expected[c];
        FUZZ_CHECK(std::isnan(got) == std::isnan(want));
        if (std::isnan(want))
            continue;
        const double tolerance = 0.51 * std::pow(10.0, -channelDecimals(c)) + 1e-6 * std::fabs(want);
        FUZZ_CHECK(std::fabs(double(got) - double(want)) <= tolerance);
        FUZZ_CHECK(readings.value(c, 1) == got);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        readAnyFile(data + 1, size - 1);
    else
        readOwnLog(data + 1, size - 1);
    return 0;
}
