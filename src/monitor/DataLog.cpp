#include "monitor/DataLog.h"

#include "common/FileKind.h"
#include "common/Gbk.h"
#include "common/Platform.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string voltage3(unsigned mV) { return format("%0.3f V\t", mV * 0.001); }

// Writes all of `data` at the end of the file; on a short write the file is cut back to
// its old length so that no partial line stays behind. The error number on failure.
int appendAll(int fd, const std::string& data)
{
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (start < 0)
        return errno;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            if (::ftruncate(fd, start) != 0) {
                // Nothing more can be done; the row is reported as not written.
            }
            return error;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace

std::string DataLog::proposedFileName(const std::tm& now)
{
    return format("记录数据%04d%02d%02d.xls", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

std::string DataLog::headerLine(const PackStatus& status)
{
    std::string line = "日期(date)\t时间(time))\t总电压(voltage)\t电流(current)\t";
    for (std::size_t n = 1; n <= shownCellCount(status); ++n)
        line += format("Cell%d\t", static_cast<int>(n));
    line += "平均电压(avg cell))\t最高电压(max_cell))\t最低电压(min_cell)\tRSOC\t";
    line += "剩余容量(remaincap))\t标容量称(fcc))\t循环次数(cycle))\t";
    for (std::size_t n = 1; n <= shownTemperatureCount(status); ++n)
        line += format("温度(temp)%d\t", static_cast<int>(n));
    line += "充电MOS状态(C_FET))\t放电MOS状态(D_FET))\tProtectStatus\tBalanceStatus\t\r\n";
    return Gbk::fromUtf8(line);
}

std::string DataLog::dataLine(const PackStatus& s, const std::tm& now)
{
    // A value the last cycle did not read is an empty cell: the row never repeats an older
    // value as if it had been read now.
    const bool basic = s.fresh(StatusPart::BasicInfo);
    std::string line = format("%04d-%02d-%02d\t%02d:%02d:%02d\t", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                              now.tm_hour, now.tm_min, now.tm_sec);
    if (basic) {
        line += format("%0.2fV\t", s.totalVoltage * 0.01);
        const unsigned current = s.current & 0xFFFFu;
        if (current & 0x8000u)
            line += format("-%0.2fA\t", (65536u - current) * 0.01);
        else
            line += format("%0.2fA\t", current * 0.01);
    } else {
        line += "\t\t";
    }

    const std::size_t cells = shownCellCount(s);
    unsigned sum = 0, highest = 0, lowest = 0;
    std::size_t read = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        if (!cellFresh(s, i)) {
            line += "\t";
            continue;
        }
        const unsigned mV = s.cellVoltages[i];
        line += voltage3(mV);
        sum += mV;
        highest = read ? std::max(highest, mV) : mV;
        lowest = read ? std::min(lowest, mV) : mV;
        ++read;
    }
    if (read == 0) // no cell read: no average, highest or lowest to give
        line += "\t\t\t";
    else
        line += voltage3(sum / static_cast<unsigned>(read)) + voltage3(highest) + voltage3(lowest);
    if (basic) {
        line += format("%d%%\t", int(s.stateOfCharge));
        line += format("%lumAH\t", static_cast<unsigned long>(s.remainingCapacity) * 10ul);
        line += format("%lumAH\t", static_cast<unsigned long>(s.nominalCapacity) * 10ul);
        line += format("%lu\t", static_cast<unsigned long>(s.cycleCount));
    } else {
        line += "\t\t\t\t";
    }
    for (std::size_t i = 0; i < shownTemperatureCount(s); ++i)
        line += temperatureFresh(s, i) ? format("%0.1f\t", (int(s.temperatures[i]) - int(ZeroCelsiusRaw)) * 0.1) : "\t";
    if (basic) {
        line += (s.fetFlags & ChargeFetOn) ? "ON\t" : "OFF\t";
        line += (s.fetFlags & DischargeFetOn) ? "ON\t" : "OFF\t";
        line += format("%x\t", unsigned(s.protectionFlags));
        line += format("%lx\t", static_cast<unsigned long>(s.balanceFlags));
    } else {
        line += "\t\t\t\t";
    }
    line += "\r\n";
    return line;
}

bool DataLog::open(const std::string& path)
{
    on_ = false;
    const auto slash = path.find_last_of(PathSeparators);
    folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
    failedPath_ = path;
    lastError_ = EINVAL;
    if (fileName_.empty())
        return false;
    // Only a regular file (or a new one) becomes the log: opening a named pipe would wait
    // for a reader, and a device or a folder is no log.
    if (const FileKind kind = fileKind(path); kind != FileKind::Missing && kind != FileKind::Regular) {
        lastError_ = kind == FileKind::Folder ? EISDIR : EINVAL;
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | PrivateBinaryFile, 0644);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular)
        return false;
    failedPath_.clear();
    lastError_ = 0;
    on_ = true;
    rowCounter_ = 0;
    fileNumber_ = 0;
    currentPath_ = path;
    return true;
}

std::string DataLog::pathFor(std::uint16_t fileNumber) const
{
    if (fileNumber == 0)
        return folder_ + fileName_;
    return folder_ + std::to_string(fileNumber) + "#-" + fileName_;
}

bool DataLog::appendRow(const PackStatus& status, const std::tm& now)
{
    if (!on_)
        return false;
    if (rowCounter_ > RowsPerFile) {
        rowCounter_ = 0;
        ++fileNumber_;
        currentPath_ = pathFor(fileNumber_);
    }
    const int fd = ::open(currentPath_.c_str(), O_RDWR | O_CREAT | PrivateBinaryFile, 0644);
    if (fd < 0) {
        // Windows refuses a folder as "access denied": say what the path has become.
        const int error = errno;
        return fail(fileKind(currentPath_) == FileKind::Folder ? EISDIR : error);
    }
    const bool withHeader = rowCounter_ == 0;
    std::string text = withHeader ? headerLine(status) : std::string();
    text += dataLine(status, now);
    int error = appendAll(fd, text);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        return fail(error);
    rowCounter_ += withHeader ? 2 : 1;
    return true;
}

bool DataLog::fail(int error)
{
    failedPath_ = currentPath_;
    lastError_ = error;
    on_ = false;
    return false;
}

void DataLog::close()
{
    on_ = false;
}

} // namespace kvtt
