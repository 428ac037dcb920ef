#include "common/AtomicFile.h"

#include "common/Tri.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

namespace fs = std::filesystem;

const Tri ReadOnlyText{"%1 不可写入（只读），请更改它的权限或另选一个文件。",
                       "%1 不可寫入（只讀），請更改它的權限或另選一個文件。",
                       "%1 is read-only: you may not write it. Change its permissions or choose another file."};
const Tri CannotWriteText{"无法写入%1：%2", "無法寫入%1：%2", "%1 cannot be written: %2"};

// Temporary files are named ".NAME.kvtt-PID-XXXXXX" beside the target: the process id tells
// a save still running from one that was killed.
std::string temporaryPrefix(const fs::path& target)
{
    return "." + target.filename().string() + ".kvtt-";
}

bool processAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void removeStaleTemporaries(const fs::path& folder, const std::string& prefix)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // PID, a dash and six characters, nothing else.
        const std::string rest = name.substr(prefix.size());
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.size() != dash + 7)
            continue;
        if (rest.find_first_not_of("0123456789") != dash)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid() || processAlive(static_cast<pid_t>(pid)))
            continue;
        ::unlink((folder / name).c_str());
    }
    ::closedir(dir);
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
    if (target.filename().empty())
        return fail(problem, Kind::NotAFile, EISDIR, FileKind::Folder);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(problem, Kind::NotAFile, 0, fileKind(target.string()));
    if (exists && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0))
        return fail(problem, Kind::ReadOnly, (old.st_mode & 0222) == 0 ? EACCES : errno);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = temporaryPrefix(target);
    removeStaleTemporaries(folder, prefix);

    std::string temp = (folder / (prefix + std::to_string(::getpid()) + "-XXXXXX")).string();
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
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
        else
            error = n < 0 ? errno : ENOSPC;
    }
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

std::string fileWriteProblemText(const FileWriteProblem& problem, const std::string& path, Language language)
{
    using Kind = FileWriteProblem::Kind;
    switch (problem.kind) {
    case Kind::None: return {};
    case Kind::NotAFile: return notARegularFileText(path, problem.fileKind, language);
    case Kind::ReadOnly: {
        std::string text = ReadOnlyText.text(language);
        text.replace(text.find("%1"), 2, path);
        return text;
    }
    case Kind::CannotWrite: break;
    }
    std::string text = CannotWriteText.text(language);
    text.replace(text.find("%2"), 2, std::strerror(problem.error));
    text.replace(text.find("%1"), 2, path);
    return text;
}

} // namespace kvtt
