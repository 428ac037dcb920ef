// The data log on a full disk: POSIX's file-size limit makes the kernel refuse writes.
#include "monitor/DataLog.h"

#include "monitor/DataLogFixture.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::at;
using kvtt::test::fourCellPack;

namespace {

// The kernel refuses writes past a file-size limit as it refuses them on a full disk: the
// write that crosses the limit is cut short, the next one fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

} // namespace

TEST(DataLog, AFullFileKeepsOnlyWholeLinesAndStopsLogging)
{
    ScratchDir dir;
    const std::string path = dir.file("log.xls");
    DataLog log;
    ASSERT_TRUE(log.open(path));
    const std::size_t header = DataLog::headerLine(fourCellPack()).size();
    const std::size_t row = DataLog::dataLine(fourCellPack(), at(2026, 1, 1, 0, 0, 0)).size();
    int written = 0;
    {
        FileSizeLimit limit(header + 2 * row + row / 2); // room for two rows and half a third
        for (int i = 0; i < 5 && log.appendRow(fourCellPack(), at(2026, 1, 1, 0, 0, i)); ++i)
            ++written;
    }
    EXPECT_EQ(written, 2);
    EXPECT_FALSE(log.isOpen());
    EXPECT_EQ(log.lastError(), EFBIG);
    EXPECT_EQ(log.failedPath(), path);
    EXPECT_EQ(log.dataRowsInFile(), 2);
    EXPECT_EQ(std::filesystem::file_size(path), header + 2 * row) << "no half line stays behind";
}
