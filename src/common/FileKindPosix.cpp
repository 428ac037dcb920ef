#include "common/FileKind.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtt {
namespace {

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::NamedPipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

} // namespace

FileKind fileKind(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FileKind::Missing;
    return kindOf(st.st_mode);
}

ReadFile openRegularFile(const std::string& path, FileKind& kind)
{
    // Looked at before opening, since opening a device can act on it; then opened without
    // waiting and looked at again, since the path may have changed in between.
    kind = fileKind(path);
    if (kind != FileKind::Regular)
        return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            kind = FileKind::Missing;
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        kind = kindOf(st.st_mode);
    // Reads of a regular file never wait; the descriptor goes back to ordinary reads.
    if (kind != FileKind::Regular || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return {};
    }
    ReadFile file(::fdopen(fd, "rb"));
    if (!file)
        ::close(fd);
    return file;
}

bool regularFileSize(const std::string& path, std::uintmax_t& size)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<std::uintmax_t>(st.st_size);
    return true;
}

bool identityOf(int fd, FileIdentity& identity, bool& regular)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    unsigned int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0)
        generation = 0; // a file system that keeps none: the number alone
    identity = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), generation};
    regular = S_ISREG(st.st_mode);
    return true;
}

} // namespace kvtt
