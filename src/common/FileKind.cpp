#include "common/FileKind.h"

#include <sys/stat.h>

namespace kvtt {
namespace {

constexpr Tri IsFolder{"%1 是文件夹，不是文件", "%1 是文件夾，不是文件", "%1 is a folder, not a file"};
constexpr Tri IsNamedPipe{"%1 是命名管道，不是文件", "%1 是命名管道，不是文件", "%1 is a named pipe, not a file"};
constexpr Tri IsDevice{"%1 是设备，不是文件", "%1 是設備，不是文件", "%1 is a device, not a file"};
constexpr Tri IsSocket{"%1 是套接字，不是文件", "%1 是套接字，不是文件", "%1 is a socket, not a file"};
constexpr Tri IsOther{"%1 不是普通文件", "%1 不是普通文件", "%1 is not a regular file"};

} // namespace

FileKind fileKind(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(info.st_mode))
        return FileKind::Folder;
    if (S_ISFIFO(info.st_mode))
        return FileKind::NamedPipe;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return FileKind::Device;
    if (S_ISSOCK(info.st_mode))
        return FileKind::Socket;
    return FileKind::Other;
}

std::string notARegularFileMessage(const std::string& path, Language language)
{
    const Tri* pattern = nullptr;
    switch (fileKind(path)) {
    case FileKind::Missing:
    case FileKind::Regular: return {};
    case FileKind::Folder: pattern = &IsFolder; break;
    case FileKind::NamedPipe: pattern = &IsNamedPipe; break;
    case FileKind::Device: pattern = &IsDevice; break;
    case FileKind::Socket: pattern = &IsSocket; break;
    case FileKind::Other: pattern = &IsOther; break;
    }
    std::string text = pattern->text(language);
    text.replace(text.find("%1"), 2, path);
    return text;
}

} // namespace kvtt
