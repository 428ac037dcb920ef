#pragma once
#include "common/Language.h"

#include <cstdint>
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

// The size of the regular file at `path`; false when there is none or it cannot be looked at.
// (Paths are in the program's code page on Windows, as the C runtime takes them.)
bool regularFileSize(const std::string& path, std::uintmax_t& size);

// Which file an open descriptor refers to, whatever its name: two descriptors with the same
// identity are the same file. Tells a file that was replaced under its name from the one
// opened before.
struct FileIdentity {
    unsigned long long volume = 0;
    unsigned long long file = 0;
    // Tells a new file from a deleted one whose number the system gave it again (Linux reuses
    // a freed inode at once): the file system's generation number, where it keeps one.
    unsigned long long generation = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the open descriptor `fd` and whether it is a regular file; false when the
// system cannot say.
bool identityOf(int fd, FileIdentity& identity, bool& regular);

// Why a file could not be read whole.
struct FileReadProblem {
    enum class Kind {
        None,
        Missing,    // nothing at the path
        NotAFile,   // a folder, named pipe, device or socket: not read, never waited on
        TooLarge,   // more than the reader takes: not read
        CannotRead, // opening or reading failed
    };
    Kind kind = Kind::None;
    FileKind fileKind = FileKind::Regular; // with NotAFile
    int error = 0;                         // errno, with CannotRead
    std::size_t limit = 0;                 // with TooLarge: the most bytes the reader takes
};

// Reads a regular file of at most `maxBytes` whole into `text` (its bytes as they are).
// Anything else is refused at once, never waited on and never read past the limit.
bool readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text, FileReadProblem* problem = nullptr);

// The problem in words, naming the file, in `language` (UTF-8).
std::string fileReadProblemText(const FileReadProblem& problem, const std::string& path, Language language);

} // namespace kvtt
