/*
 * Resolves a symbolic link to its target and refuses targets that are not regular files or that
 * cannot be written. It then sweeps stale temporaries and creates a temporary with mkostemp,
 * giving it the right mode, and the old owner when run as root. The content is written in full,
 * fsynced, closed and renamed over the target. Any failure after the temporary exists unlinks it
 * and reports CannotWrite with the errno.
 */
#include "common/AtomicFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

namespace fs = std::filesystem;

bool processAlive(unsigned long pid)
{
    // Signal 0 only tests the process; only ESRCH means it is gone, and EPERM (another user's
    // process) counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool fail(FileWriteProblem* problem, FileWriteProblem::Kind kind, int error, FileKind fileKind = FileKind::Regular)
{
    if (problem)
        *problem = {kind, fileKind, error};
    return false;
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, FileWriteProblem* problem)
{
    using Kind = FileWriteProblem::Kind;
    if (problem)
        *problem = {};
    std::error_code ec;
    fs::path target = path;
    // A path ending in a slash has no file name and is refused as a folder.
    if (target.filename().empty())
        return fail(problem, Kind::NotAFile, EISDIR, FileKind::Folder);
    if (fs::is_symlink(target, ec)) {
        // If resolving fails, the link's own path is used.
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(problem, Kind::NotAFile, 0, fileKind(target.string()));
    // No write bit at all counts as read-only even for root, whom `access` would let through; that
    // case reports EACCES.
    if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return fail(problem, Kind::ReadOnly, (old.st_mode & 0222) == 0 ? EACCES : errno);

    // A bare "data.xls" works in ".".
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = atomicfile::temporaryPrefix(target.filename().string());
    atomicfile::removeStaleTemporaries(folder.string(), prefix, static_cast<unsigned long>(::getpid()), processAlive);

    std::string temp = (folder / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkostemp fills in the six X's and creates the file with mode 0600, which is why fchmod
    // follows.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(problem, Kind::CannotWrite, errno);
    mode_t mode;
    if (exists) {
        mode = old.st_mode & 07777;
        // Root saving someone's file leaves it theirs; failing that is no reason to lose the save.
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    } else {
        // The umask can only be read by setting it, so it is put back at once; with 022, a new
        // file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    bool ok = ::fchmod(fd, mode) == 0;
    if (!ok)
        error = errno;
    std::size_t done = 0;
    while (ok && done < content.size()) {
        // Short writes loop on, EINTR retries, and a write of zero bytes is reported as ENOSPC.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
        else
            error = n < 0 ? errno : ENOSPC;
    }
    // The data reaches the disk before the rename makes it the target, so a crash cannot leave an
    // empty file under the old name.
    if (ok && ::fsync(fd) != 0)
        ok = false, error = errno;
    if (::close(fd) != 0 && ok)
        ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(problem, Kind::CannotWrite, error);
    }
    return true;
}

} // namespace kvtt
