/*
 * Checks on Windows that replacing a file with writeFileAtomically keeps its hidden attribute and
 * leaves no temporary beside it.
 */
#include "common/AtomicFile.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <windows.h>


using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::readWholeFile;
using kvtt::test::writeWholeFile;

TEST(AtomicFile, ReplacingKeepsTheFilesAttributesAndLeavesNoTemporary)
{
    ScratchDir dir;
    const std::string path = dir.file("a.fig");
    writeWholeFile(path, "old");
    // SetFileAttributesA returns nonzero on success.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    FileWriteProblem problem;
    ASSERT_TRUE(writeFileAtomically(path, "new", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::None);
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // Only a.fig remains in the folder.
    EXPECT_EQ(dir.entryCount(), 1u);
}
