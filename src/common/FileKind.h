#pragma once
#include "common/Language.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kvtt {

// What a path names, following symbolic links. Files the tool reads and writes must be
// regular files: a named pipe would block a reader for ever, and replacing a device or a
// folder is never what the user meant.
enum class FileKind { Missing, Regular, Folder, NamedPipe, Device, Socket, Other };

FileKind fileKind(const std::string& path);

// "PATH is a folder, not a regular file, and cannot be used." in `language` (UTF-8).
std::string notARegularFileText(const std::string& path, FileKind kind, Language language);

// The same for whatever `path` names now; empty for a regular file or a path where nothing
// is yet.
std::string notARegularFileMessage(const std::string& path, Language language);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ReadFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading its bytes as they are. Whatever is no regular file is not
// read and never waited on (a named pipe without a writer, a device): empty then, with `kind`
// saying what the path names. Empty with kind Regular when the file cannot be opened.
ReadFile openRegularFile(const std::string& path, FileKind& kind);

} // namespace kvtt
