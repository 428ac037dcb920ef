/*
 * Checks on POSIX that replacing an existing file with writeFileAtomically keeps its permission
 * bits and leaves nothing else in the folder.
 */
#include "common/AtomicFile.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::readWholeFile;
using kvtt::test::writeWholeFile;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const std::string& path)
{
    // Zero-initialised, so if stat fails the check is recorded as a failure and the function
    // returns mode 0 instead of garbage.
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the setuid, setgid and sticky bits along with rwx, so any change to
    // them would show.
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacingKeepsPermissionsAndLeavesNoTemporary)
{
    ScratchDir dir;
    const std::string path = dir.file("a.fig");
    writeWholeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    FileWriteProblem problem;
    ASSERT_TRUE(writeFileAtomically(path, "new", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::None);
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_EQ(modeOf(path), 0640u);
    // One entry, the target itself: no temporary is left beside a.fig.
    EXPECT_EQ(dir.entryCount(), 1u);
}
