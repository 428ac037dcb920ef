#include "common/FileKind.h"

#include "common/Tri.h"

namespace kvtt {
namespace {

const Tri KindNames[] = {
    {"不存在的文件", "不存在的文件", "missing"},
    {"普通文件", "普通文件", "a regular file"},
    {"文件夹", "文件夾", "a folder"},
    {"命名管道", "命名管道", "a named pipe (FIFO)"},
    {"设备文件", "設備文件", "a device"},
    {"套接字", "套接字", "a socket"},
    {"特殊文件", "特殊文件", "a special file"},
};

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

} // namespace kvtt
