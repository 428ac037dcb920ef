#include "common/FileKind.h"

#include "common/Platform.h"

#include <windows.h>

#include <cctype>
#include <fcntl.h>
#include <io.h>

namespace kvtt {
namespace {

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// What an open handle refers to: a disk file, a character device (NUL, CON, a COM port) or a pipe.
FileKind kindOfHandle(const std::string& path)
{
    // No access asked for: the handle only answers what it is and opens nothing for reading.
    const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return FileKind::Missing;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    switch (type) {
    case FILE_TYPE_DISK: return FileKind::Regular;
    case FILE_TYPE_CHAR: return FileKind::Device;
    case FILE_TYPE_PIPE: return FileKind::NamedPipe;
    default: return FileKind::Other;
    }
}

} // namespace

FileKind fileKind(const std::string& path)
{
    // A pipe is not opened to be looked at: that would take one of its instances.
    if (startsWithNoCase(path, "\\\\.\\pipe\\") || startsWithNoCase(path, "\\\\?\\pipe\\")) {
        if (!WaitNamedPipeA(path.c_str(), 1) && GetLastError() == ERROR_FILE_NOT_FOUND)
            return FileKind::Missing;
        return FileKind::NamedPipe;
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileKind::Folder;
    // Device names (NUL, COM1, ...) may or may not report attributes: the handle tells.
    const FileKind kind = kindOfHandle(path);
    if (kind == FileKind::Missing && attributes != INVALID_FILE_ATTRIBUTES)
        return FileKind::Regular; // there, but held open by someone who shares it with nobody
    return kind;
}

ReadFile openRegularFile(const std::string& path, FileKind& kind)
{
    kind = fileKind(path);
    if (kind != FileKind::Regular)
        return {};
    const int fd = ::_open(path.c_str(), _O_RDONLY | PrivateBinaryFile);
    if (fd < 0)
        return {};
    ReadFile file(::_fdopen(fd, "rb"));
    if (!file)
        ::_close(fd);
    return file;
}

bool regularFileSize(const std::string& path, std::uintmax_t& size)
{
    if (fileKind(path) != FileKind::Regular)
        return false;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool identityOf(int fd, FileIdentity& identity, bool& regular)
{
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE)
        return false;
    regular = GetFileType(h) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return false;
    // The file index carries its own sequence number: a reused record gets a new index.
    identity = {info.dwVolumeSerialNumber,
                (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
    return true;
}

} // namespace kvtt
