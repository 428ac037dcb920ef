#include "common/AtomicFile.h"

#include <windows.h>

#include <algorithm>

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

// Paths are in the program's ANSI code page, as the C runtime takes them.
bool writeFileAtomically(const std::string& path, std::string_view content)
{
    if (path.empty() || path.back() == '\\' || path.back() == '/')
        return false;
    // A folder of that name is never replaced.
    const DWORD existing = GetFileAttributesA(path.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folderOf(path).c_str(), "kvt", 0, temp))
        return false;
    const HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
        ok = writeAll(h, content) && FlushFileBuffers(h);
        ok = CloseHandle(h) && ok;
    }
    if (ok) {
        // An existing file is replaced keeping its attributes and access rights; a new one
        // takes the folder's.
        const bool exists = existing != INVALID_FILE_ATTRIBUTES;
        ok = (exists && ReplaceFileA(path.c_str(), temp, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) ||
             MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    if (!ok)
        DeleteFileA(temp);
    return ok;
}

} // namespace kvtt
