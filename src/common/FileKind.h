#pragma once
#include "common/Tri.h"

#include <string>

namespace kvtt {

// What a path names, for the files the tool reads and writes: only regular files are taken.
// A named pipe would block the open until someone writes to it (or for ever), a device would
// be read or written as if it were data, a folder is no file at all.
enum class FileKind { Missing, Regular, Folder, NamedPipe, Device, Socket, Other };

// Follows links; Missing when nothing is there (or it cannot be looked at).
FileKind fileKind(const std::string& path);

// "<path> is a folder, not a file" and the like in `language`; empty for a regular file or
// a path where nothing is yet.
std::string notARegularFileMessage(const std::string& path, Language language);

} // namespace kvtt
