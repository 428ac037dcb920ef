/*
 * Classifies refusals to read a file and reads small regular files whole, with each outcome put in
 * words in the chosen language. readSmallFile opens through openRegularFile and records any
 * refusal in a FileReadProblem; fileReadProblemText later turns that record back into a message by
 * choosing a Tri and filling it with fillText.
 */
#include "common/FileKind.h"

#include "common/Tri.h"

#include <cerrno>
#include <cstring>

namespace kvtt {
namespace {

// Indexed by the FileKind value, so the rows must stay in the enum's order with one row per kind:
// Missing first, Other last.
const Tri KindNames[] = {
    {"不存在的文件", "不存在的文件", "missing"},
    {"普通文件", "普通文件", "a regular file"},
    {"文件夹", "文件夾", "a folder"},
    {"命名管道", "命名管道", "a named pipe (FIFO)"},
    {"设备文件", "設備文件", "a device"},
    {"套接字", "套接字", "a socket"},
    {"特殊文件", "特殊文件", "a special file"},
};

const Tri MissingText{"%1 不存在", "%1 不存在", "%1 does not exist"};
const Tri TooLargeText{"%1 太大，无法读取（最多 %2 字节）", "%1 太大，無法讀取（最多 %2 位元組）",
                       "%1 is too large to be read (at most %2 bytes)"};
const Tri CannotReadText{"无法读取%1：%2", "無法讀取%1：%2", "%1 cannot be read: %2"};

const Tri NotRegular{"%1 是%2，不是普通文件，无法使用。", "%1 是%2，不是普通文件，無法使用。",
                     "%1 is %2, not a regular file, and cannot be used."};

} // namespace

std::string notARegularFileText(const std::string& path, FileKind kind, Language language)
{
    return fillText(NotRegular, language, path, KindNames[static_cast<int>(kind)].text(language));
}

std::string notARegularFileMessage(const std::string& path, Language language)
{
    if (path.empty())
        return {};
    const FileKind kind = fileKind(path);
    if (kind == FileKind::Missing || kind == FileKind::Regular)
        return {};
    return notARegularFileText(path, kind, language);
}

bool readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, FileReadProblem* problem)
{
    using Kind = FileReadProblem::Kind;
    FileReadProblem found;
    // Each refusal records its kind in the local record and copies it out only when the caller
    // passed a place for it; `text` is left as it was.
    const auto fail = [&](Kind kind) {
        found.kind = kind;
        if (problem)
            *problem = found;
        return false;
    };
    FileKind kind = FileKind::Regular;
    const ReadFile file = openRegularFile(path, kind);
    if (kind == FileKind::Missing)
        return fail(Kind::Missing);
    if (kind != FileKind::Regular) {
        found.fileKind = kind;
        return fail(Kind::NotAFile);
    }
    if (!file) {
        // A failed open that left errno at zero still reports a reason, as a permission error, so
        // the message never carries error number zero.
        found.error = errno ? errno : EACCES;
        return fail(Kind::CannotRead);
    }
    // One byte more than allowed tells a file that is too large, without reading the rest.
    std::string read(maxBytes + 1, '\0');
    std::size_t n = 0;
    while (n < read.size()) {
        // fread may return fewer bytes than asked for before the end; the loop goes on until the
        // buffer is full or a read gives nothing.
        const std::size_t got = std::fread(read.data() + n, 1, read.size() - n, file.get());
        if (got == 0)
            break;
        n += got;
    }
    if (std::ferror(file.get())) {
        found.error = EIO;
        return fail(Kind::CannotRead);
    }
    if (n > maxBytes) {
        found.limit = maxBytes;
        return fail(Kind::TooLarge);
    }
    read.resize(n);
    text = std::move(read);
    // Success clears any problem left in the caller's record by an earlier call.
    if (problem)
        *problem = {};
    return true;
}

std::string fileReadProblemText(const FileReadProblem& problem, const std::string& path, Language language)
{
    using Kind = FileReadProblem::Kind;
    switch (problem.kind) {
    case Kind::None: return {};
    case Kind::Missing: return fillText(MissingText, language, path);
    case Kind::NotAFile: return notARegularFileText(path, problem.fileKind, language);
    case Kind::TooLarge: return fillText(TooLargeText, language, path, std::to_string(problem.limit));
    // CannotRead leaves the switch for the shared return below, which names the saved errno
    // through strerror.
    case Kind::CannotRead: break;
    }
    return fillText(CannotReadText, language, path, std::strerror(problem.error));
}

} // namespace kvtt
