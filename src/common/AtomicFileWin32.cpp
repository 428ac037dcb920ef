#include "common/AtomicFile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace kvtt {
namespace {

std::string folderOf(const std::string& path)
{
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return ".";
    if (cut == 0 || (cut == 2 && path[1] == ':'))
        return path.substr(0, cut + 1); // a drive's or the current drive's root
    return path.substr(0, cut);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.back() == '\\' || folder.back() == '/' ? folder + name : folder + "\\" + name;
}

// The system's reasons, as the error numbers the messages know.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    default: return EIO;
    }
}

bool processAlive(unsigned long pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process; anything else: someone's
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

bool fail(FileWriteProblem* problem, FileWriteProblem::Kind kind, int error, FileKind fileKind = FileKind::Regular)
{
    if (problem)
        *problem = {kind, fileKind, error};
    return false;
}

// Creates ".NAME.kvtt-PID-XXXXXX" beside the target for writing, a name nobody has yet.
HANDLE createTemporary(const std::string& folder, const std::string& prefix, std::string& name)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    // Not std::mt19937: the static Qt library of the desktop program carries its own copy of that
    // engine, compiled on the assumption (GCC's inter-procedural register allocation) that its
    // refill leaves certain registers alone; the linker keeps one copy for the whole program, and
    // a copy from this file broke that assumption (Qt's random numbers crashed after 624 draws).
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof Letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char& c : suffix)
            c = Letters[letter(random)];
        name = joined(folder, prefix + std::to_string(GetCurrentProcessId()) + "-" + suffix);
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return h;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE h, std::string_view content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(h, content.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

// Paths are in the program's narrow code page, as the C runtime takes them: UTF-8, which the
// programs' manifest makes it.
bool writeFileAtomically(const std::string& path, std::string_view content, FileWriteProblem* problem)
{
    using Kind = FileWriteProblem::Kind;
    if (problem)
        *problem = {};
    if (path.empty() || path.back() == '\\' || path.back() == '/')
        return fail(problem, Kind::NotAFile, EISDIR, FileKind::Folder);
    const FileKind kind = fileKind(path);
    const bool exists = kind != FileKind::Missing;
    if (exists && kind != FileKind::Regular)
        return fail(problem, Kind::NotAFile, 0, kind);
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (exists) {
        // Marked read-only, or closed to this user by its access list: refused as it stands.
        attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return fail(problem, Kind::ReadOnly, EACCES);
        const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
            return fail(problem, Kind::ReadOnly, EACCES);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }

    const std::string folder = folderOf(path);
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const std::string prefix = atomicfile::temporaryPrefix(name);
    atomicfile::removeStaleTemporaries(folder, prefix, GetCurrentProcessId(), processAlive);

    std::string temp;
    const HANDLE h = createTemporary(folder, prefix, temp);
    if (h == INVALID_HANDLE_VALUE)
        return fail(problem, Kind::CannotWrite, errnoOf(GetLastError()));
    DWORD error = 0;
    bool ok = writeAll(h, content) && FlushFileBuffers(h);
    if (!ok)
        error = GetLastError();
    if (!CloseHandle(h) && ok)
        ok = false, error = GetLastError();
    if (ok) {
        // An existing file is replaced keeping its attributes and access rights; a new one
        // takes the folder's.
        ok = (exists && ReplaceFileA(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                     nullptr)) ||
             MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok)
            error = GetLastError();
        // Not every system's replace carries the old file's attributes (hidden, archive, ...)
        // over, and a plain rename never does: they are set again.
        if (ok && attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(path.c_str(), attributes);
    }
    if (!ok) {
        DeleteFileA(temp.c_str());
        return fail(problem, Kind::CannotWrite, errnoOf(error));
    }
    return true;
}

} // namespace kvtt
