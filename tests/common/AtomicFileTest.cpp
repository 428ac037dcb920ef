#include "common/AtomicFile.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kvtt;
using kvtt::test::ScratchDir;
using kvtt::test::readWholeFile;
using kvtt::test::writeWholeFile;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::size_t entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

// The id of a process that has ended and been reaped.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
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
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, RefusesWhatItMustNotReplace)
{
    ScratchDir dir;
    // Marked read-only: refused for everyone, root included, and left as it was.
    const std::string readOnly = dir.file("ro.fig");
    writeWholeFile(readOnly, "keep");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    FileWriteProblem problem;
    EXPECT_FALSE(writeFileAtomically(readOnly, "new", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::ReadOnly);
    EXPECT_EQ(readWholeFile(readOnly), "keep");
    EXPECT_EQ(fileWriteProblemText(problem, readOnly, Language::English),
              readOnly + " is read-only: you may not write it. Change its permissions or choose another file.");

    // A named pipe, a folder and a device stay what they are.
    const std::string pipe = dir.file("pipe.fig");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.fig");
    const std::pair<std::string, FileKind> targets[] = {
        {pipe, FileKind::NamedPipe}, {dir.file("folder.fig"), FileKind::Folder}, {"/dev/null", FileKind::Device}};
    for (const auto& [target, kind] : targets) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(writeFileAtomically(target, "new", &problem));
        EXPECT_EQ(problem.kind, FileWriteProblem::Kind::NotAFile);
        EXPECT_EQ(problem.fileKind, kind);
        EXPECT_EQ(fileKind(target), kind);
    }
    EXPECT_EQ(fileWriteProblemText({FileWriteProblem::Kind::NotAFile, FileKind::NamedPipe, 0}, pipe,
                                   Language::SimplifiedChinese),
              pipe + " 是命名管道，不是普通文件，无法使用。");
    EXPECT_EQ(entries(dir.path()), 3u) << "no temporary left behind";

    // A folder that does not exist: the reason comes from the system.
    EXPECT_FALSE(writeFileAtomically(dir.file("no-such-folder/a.fig"), "x", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::CannotWrite);
    EXPECT_EQ(problem.error, ENOENT);
}

TEST(AtomicFile, ASaveRemovesTheTemporaryAKilledSaveLeftButNotALiveOne)
{
    ScratchDir dir;
    const std::string path = dir.file("board.fig");
    writeWholeFile(path, "old");
    const std::string stale = dir.file(".board.fig.kvtt-" + std::to_string(endedProcess()) + "-Ab12Cd");
    const std::string live = dir.file(".board.fig.kvtt-" + std::to_string(::getppid()) + "-Ef34Gh");
    const std::string otherFile = dir.file(".other.fig.kvtt-" + std::to_string(endedProcess()) + "-Ij56Kl");
    const std::string lookAlike = dir.file(".board.fig.kvtt-backup");
    for (const auto& p : {stale, live, otherFile, lookAlike})
        writeWholeFile(p, "half");
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a save still running elsewhere keeps its file";
    EXPECT_TRUE(fs::exists(otherFile)) << "only temporaries of the file being saved are looked at";
    EXPECT_TRUE(fs::exists(lookAlike));
}
