#pragma once
#include "common/FileKind.h"
#include "common/Language.h"

#include <string>
#include <string_view>

namespace kvtt {

// Why a save did not happen.
struct FileWriteProblem {
    enum class Kind {
        None,
        NotAFile,   // the target exists and is a folder, pipe, device or socket
        ReadOnly,   // the target exists and the user may not write it
        CannotWrite // the temporary file could not be created, written or renamed
    };
    Kind kind = Kind::None;
    FileKind fileKind = FileKind::Regular; // with NotAFile
    int error = 0;                         // errno, with ReadOnly and CannotWrite
};

// Writes `content` to a temporary file beside `path` (beside the link's target when `path` is a
// symbolic link), flushes it to disk and renames it over `path`, so that a failed save never
// leaves a half-written file or destroys the one that was there. The new file keeps the old
// one's permissions (and, when run as root, its owner), or gets those of any newly created
// file. A target that is not a regular file, or that the user may not write (a file marked
// read-only counts as such even for root), is refused before anything is created. Temporary
// files that an earlier save of the same file left behind when it was killed are removed.
// False when anything failed; `problem` then says why.
bool writeFileAtomically(const std::string& path, std::string_view content, FileWriteProblem* problem = nullptr);

// The problem in words, naming the file, in `language` (UTF-8).
std::string fileWriteProblemText(const FileWriteProblem& problem, const std::string& path, Language language);

// Shared by the platforms' writers. Temporary files are named ".NAME.kvtt-PID-XXXXXX" beside
// the target: the process id tells a save still running from one that was killed.
namespace atomicfile {
std::string temporaryPrefix(const std::string& targetName);
// Removes from `folder` the temporaries named `prefix`PID-XXXXXX whose process has ended:
// neither our own (`self`) nor one that `alive` says still runs. Look-alike names stay.
void removeStaleTemporaries(const std::string& folder, const std::string& prefix, unsigned long self,
                            bool (*alive)(unsigned long pid));
} // namespace atomicfile

} // namespace kvtt
