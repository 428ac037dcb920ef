#include "common/AtomicFile.h"

#include "support/Platform.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

using namespace kvtt;
using kvtt::test::NullDevice;
using kvtt::test::ScratchDir;
using kvtt::test::readWholeFile;
using kvtt::test::writeWholeFile;
namespace fs = std::filesystem;

TEST(AtomicFile, RefusesWhatItMustNotReplace)
{
    ScratchDir dir;
    // Marked read-only: refused for everyone, root included, and left as it was.
    const std::string readOnly = dir.file("ro.fig");
    // The file is given content first, so the unchanged "keep" proves the refused write touched
    // nothing.
    writeWholeFile(readOnly, "keep");
    kvtt::test::markReadOnly(readOnly);
    FileWriteProblem problem;
    EXPECT_FALSE(writeFileAtomically(readOnly, "new", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::ReadOnly);
    EXPECT_EQ(readWholeFile(readOnly), "keep");
    // The English text names the path, the reason and two ways out.
    EXPECT_EQ(fileWriteProblemText(problem, readOnly, Language::English),
              readOnly + " is read-only: you may not write it. Change its permissions or choose another file.");

    // A named pipe, a folder and a device stay what they are.
    const kvtt::test::NamedPipe pipe(dir.path().string(), "pipe.fig");
    ASSERT_FALSE(pipe.path().empty());
    fs::create_directory(dir.path() / "folder.fig");
    // Each target is paired with the FileKind the refusal must report for it.
    const std::pair<std::string, FileKind> targets[] = {
        {pipe.path(), FileKind::NamedPipe}, {dir.file("folder.fig"), FileKind::Folder}, {NullDevice, FileKind::Device}};
    for (const auto& [target, kind] : targets) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(writeFileAtomically(target, "new", &problem));
        EXPECT_EQ(problem.kind, FileWriteProblem::Kind::NotAFile);
        EXPECT_EQ(problem.fileKind, kind);
        // fileKind classifies the path independently, and after the refused write it still reports
        // the same kind.
        EXPECT_EQ(fileKind(target), kind);
    }
    EXPECT_EQ(fileWriteProblemText({FileWriteProblem::Kind::NotAFile, FileKind::NamedPipe, 0}, pipe.path(),
                                   Language::SimplifiedChinese),
              pipe.path() + " 是命名管道，不是普通文件，无法使用。");
    // ro.fig and folder.fig are always entries; on POSIX the pipe is a third. A higher count would
    // mean a refused write left its temporary.
    EXPECT_EQ(dir.entryCount(), kvtt::test::OnWindows ? 2u : 3u) << "no temporary left behind";

    // A folder that does not exist: the reason comes from the system.
    EXPECT_FALSE(writeFileAtomically(dir.file("no-such-folder/a.fig"), "x", &problem));
    EXPECT_EQ(problem.kind, FileWriteProblem::Kind::CannotWrite);
    // The system error is kept in problem.error, here ENOENT for the missing folder.
    EXPECT_EQ(problem.error, ENOENT);
}

TEST(AtomicFile, ASaveRemovesTheTemporaryAKilledSaveLeftButNotALiveOne)
{
    ScratchDir dir;
    const std::string path = dir.file("board.fig");
    writeWholeFile(path, "old");
    const kvtt::test::OtherProcess running;
    ASSERT_NE(running.id(), 0u);
    // Built from the id of a process that has ended: this temporary counts as left by a killed
    // save.
    const std::string stale = dir.file(".board.fig.kvtt-" + std::to_string(kvtt::test::endedProcessId()) + "-Ab12Cd");
    // Built from a running process's id: this temporary belongs to a save that may still be in
    // progress.
    const std::string live = dir.file(".board.fig.kvtt-" + std::to_string(running.id()) + "-Ef34Gh");
    const std::string otherFile = dir.file(".other.fig.kvtt-" + std::to_string(kvtt::test::endedProcessId()) + "-Ij56Kl");
    // Same prefix, but no process id and suffix after "kvtt-", so it is not taken for a temporary.
    const std::string lookAlike = dir.file(".board.fig.kvtt-backup");
    for (const auto& p : {stale, live, otherFile, lookAlike})
        writeWholeFile(p, "half");
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a save still running elsewhere keeps its file";
    EXPECT_TRUE(fs::exists(otherFile)) << "only temporaries of the file being saved are looked at";
    EXPECT_TRUE(fs::exists(lookAlike));
    // Four entries: board.fig, the live temporary, the other file's temporary and the look-alike.
    // The stale temporary and the save's own temporary are gone.
    EXPECT_EQ(dir.entryCount(), 4u);
}
